/*
 * Runs small documents through XMLParser and compares what a recording delegate saw, as a list of
 * strings, with the expected events or error code. One further test covers the lookup of MIME
 * types by file extension.
 */
#include "os/foundation/XMLParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/foundation/MIMEType.h"

namespace os::foundation {
namespace {

// Records every event as one line.
class Recorder : public XMLParserDelegate {
 public:
  std::vector<std::string> events;
  // Goes by the name b, not by a count; in the abort case below, the first b is the second element
  // of the document.
  bool abortAtSecond = false;

  void parserDidStartDocument(XMLParser&) override { events.push_back("start"); }
  void parserDidEndDocument(XMLParser&) override { events.push_back("end"); }
  void parser_didStartElement(XMLParser& parser, const std::string& name, const std::string& uri,
                              const std::string& qName, const os::Value& attributes) override {
    // Only the id attribute is recorded; an element without one shows "(null)", as the namespace
    // test expects.
    events.push_back("<" + name + "|" + uri + "|" + qName + " " + os::describe(attributes["id"]) +
                     ">");
    if (abortAtSecond && name == "b") parser.abortParsing();
  }
  void parser_didEndElement(XMLParser&, const std::string& name, const std::string&,
                            const std::string&) override {
    events.push_back("</" + name + ">");
  }
  void parser_foundCharacters(XMLParser&, const std::string& text) override {
    // Joins neighbouring pieces, since expat may split text around an entity: "x &amp; y" must
    // read as one "text:x & y" however it was delivered.
    if (!events.empty() && events.back().rfind("text:", 0) == 0) {
      events.back() += text;
    } else {
      events.push_back("text:" + text);
    }
  }
  void parser_foundCDATA(XMLParser&, const os::Data& block) override {
    events.push_back("cdata:" + os::stringFromData(block));
  }
  void parser_parseErrorOccurred(XMLParser&, const os::ErrorPtr& error) override {
    events.push_back("error:" + std::to_string(error->code()));
  }
};

TEST(XMLParserTest, EventsComeInDocumentOrderWithAttributesTextAndCDATA) {
  // The parser holds its delegate weakly, so this pointer is what keeps the recorder alive through
  // the parse.
  auto recorder = std::make_shared<Recorder>();
  XMLParser parser(os::dataFromString(
      "<?xml version=\"1.0\"?><a id=\"1\">x &amp; y<b id=\"2\"/><![CDATA[<raw>]]></a>"));
  parser.setDelegate(recorder);
  EXPECT_TRUE(parser.parse());
  EXPECT_EQ(recorder->events,
            (std::vector<std::string>{"start", "<a||a 1>", "text:x & y", "<b||b 2>", "</b>",
                                      "cdata:<raw>", "</a>", "end"}));
  EXPECT_FALSE(parser.parse());  // once only
}

TEST(XMLParserTest, NamespacesSplitTheNames) {
  auto recorder = std::make_shared<Recorder>();
  // The unprefixed b has no default namespace to fall into, so its URI stays empty although its
  // parent is in urn:x.
  XMLParser parser(os::dataFromString("<p:a xmlns:p=\"urn:x\"><b/></p:a>"));
  parser.setShouldProcessNamespaces(true);
  parser.setDelegate(recorder);
  ASSERT_TRUE(parser.parse());
  EXPECT_EQ(recorder->events[1], "<a|urn:x|p:a (null)>");
  EXPECT_EQ(recorder->events[2], "<b||b (null)>");
}

TEST(XMLParserTest, MalformedDocumentsAndAbortsFailWithAnError) {
  struct Case {
    std::string xml;
    bool abort;
    std::int64_t code;
  };
  const Case cases[] = {
      {"<a><b></a>", false, 7},  // XML_ERROR_TAG_MISMATCH
      {"", false, 3},            // XML_ERROR_NO_ELEMENTS
      {"<a>", false, 3},         // the document ends inside an element
      {"<a><b/><b/></a>", true, kXMLParserDelegateAbortedParseError},
  };
  // Each case needs its own parser, because one parses only once, and a new recorder, so that no
  // earlier events remain.
  for (const Case& c : cases) {
    auto recorder = std::make_shared<Recorder>();
    recorder->abortAtSecond = c.abort;
    XMLParser parser(os::dataFromString(c.xml));
    parser.setDelegate(recorder);
    EXPECT_FALSE(parser.parse()) << c.xml;
    ASSERT_NE(parser.parserError(), nullptr) << c.xml;
    EXPECT_EQ(parser.parserError()->domain(), kXMLParserErrorDomain);
    EXPECT_EQ(parser.parserError()->code(), c.code) << c.xml;
    // The error must be the last event: a failed parse is not followed by the end of the document.
    EXPECT_EQ(recorder->events.back(), "error:" + std::to_string(c.code)) << c.xml;
  }
}

TEST(XMLParserTest, EntityExpansionIsBounded) {
  // A "billion laughs" document: refused, not expanded.
  std::string xml = "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">";
  // Each entity names the one before it ten times: a is 10 characters, b 100, and j would be 10 to
  // the power of 10, from a document of under a kilobyte.
  std::string previous = "a";
  for (char c = 'b'; c <= 'j'; ++c) {
    xml += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) xml += "&" + previous + ";";
    xml += "\">";
    previous = std::string(1, c);
  }
  xml += "]><l>&j;</l>";
  // No delegate is set, so this also covers a parse whose failure is seen only through the result
  // and parserError(). The exact error code is left open.
  XMLParser parser(os::dataFromString(xml));
  EXPECT_FALSE(parser.parse());
  EXPECT_NE(parser.parserError(), nullptr);
}

// An unknown or empty extension must give no value at all, not a general fallback type.
TEST(MIMETypeTest, CommonExtensionsInAnyCaseAndUnknownOnes) {
  EXPECT_EQ(preferredMIMETypeForExtension("png"), "image/png");
  EXPECT_EQ(preferredMIMETypeForExtension("JPG"), "image/jpeg");
  EXPECT_EQ(preferredMIMETypeForExtension("json"), "application/json");
  EXPECT_EQ(preferredMIMETypeForExtension("txt"), "text/plain");
  EXPECT_EQ(preferredMIMETypeForExtension("nosuch"), std::nullopt);
  EXPECT_EQ(preferredMIMETypeForExtension(""), std::nullopt);
}

}  // namespace
}  // namespace os::foundation
