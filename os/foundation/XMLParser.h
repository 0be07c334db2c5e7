// os::foundation::XMLParser: an event-driven XML parser (NSXMLParser) over
// expat. parse() reads the whole document and tells the delegate of each
// event as it comes: document start and end, element start (with its
// attributes) and end, characters, CDATA blocks, comments, processing
// instructions, and the first error, after which parsing stops.
//
// Safety: no external entity or DTD is ever fetched; expat's guard against
// entity expansion (billion laughs) stays on, so a small document cannot make
// the parser use unbounded memory.
//
// parse() runs on the caller's thread and calls the delegate there. The
// parser holds its delegate weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"

namespace os::foundation {

// Error domain of parse errors; the code is expat's error code (XML_Error)
// and the description its text.
inline constexpr const char* kXMLParserErrorDomain = "NSXMLParserErrorDomain";
// Code for a parse stopped by abortParsing (NSXMLParserDelegateAbortedParseError).
inline constexpr std::int64_t kXMLParserDelegateAbortedParseError = 512;

class XMLParser;

class XMLParserDelegate {
 public:
  virtual ~XMLParserDelegate() = default;
  virtual void parserDidStartDocument(XMLParser& /*parser*/) {}
  virtual void parserDidEndDocument(XMLParser& /*parser*/) {}
  // With namespace processing on, elementName is the local name and
  // namespaceURI the element's namespace ("" for none), qualifiedName the
  // name as written; off, all three carry what was written and the URI is "".
  // attributes: a dictionary of name to value, in document order.
  virtual void parser_didStartElement(XMLParser& /*parser*/, const std::string& /*elementName*/,
                                      const std::string& /*namespaceURI*/,
                                      const std::string& /*qualifiedName*/,
                                      const os::Value& /*attributes*/) {}
  virtual void parser_didEndElement(XMLParser& /*parser*/, const std::string& /*elementName*/,
                                    const std::string& /*namespaceURI*/,
                                    const std::string& /*qualifiedName*/) {}
  // Text may come in several pieces.
  virtual void parser_foundCharacters(XMLParser& /*parser*/, const std::string& /*text*/) {}
  virtual void parser_foundCDATA(XMLParser& /*parser*/, const os::Data& /*block*/) {}
  virtual void parser_foundComment(XMLParser& /*parser*/, const std::string& /*comment*/) {}
  virtual void parser_foundProcessingInstructionWithTarget(XMLParser& /*parser*/,
                                                           const std::string& /*target*/,
                                                           const std::string& /*data*/) {}
  virtual void parser_parseErrorOccurred(XMLParser& /*parser*/, const os::ErrorPtr& /*error*/) {}
};

class XMLParser : public os::Object {
 public:
  explicit XMLParser(os::Data data);
  ~XMLParser() override;

  void setDelegate(std::weak_ptr<XMLParserDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<XMLParserDelegate> delegate() const { return delegate_.lock(); }
  bool shouldProcessNamespaces() const { return processNamespaces_; }
  void setShouldProcessNamespaces(bool value) { processNamespaces_ = value; }

  // Parses the document once: true when it was well-formed and not aborted.
  // A second call answers false without parsing.
  bool parse();
  // From a delegate call: stops the parse; parse() answers false with the
  // error kXMLParserDelegateAbortedParseError.
  void abortParsing();
  os::ErrorPtr parserError() const { return error_; }
  // Where the parser is (1-based line, 0-based column) during a delegate call.
  long lineNumber() const;
  long columnNumber() const;

  const os::Data& data() const { return data_; }

  std::string className() const override { return "NSXMLParser"; }

  struct Impl;

 private:
  Impl*& implRef() { return active_; }

  os::Data data_;
  std::weak_ptr<XMLParserDelegate> delegate_;
  bool processNamespaces_ = false;
  bool parsed_ = false;
  os::ErrorPtr error_;
  Impl* active_ = nullptr;  // the parse under way, during parse()
};

using XMLParserPtr = std::shared_ptr<XMLParser>;

}  // namespace os::foundation
