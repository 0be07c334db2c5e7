/*
 * Feeds the held bytes to expat and turns its C callbacks into delegate calls. parse() builds an
 * Impl on its own stack, gives expat its address as user data and publishes it through active_, so
 * the static handlers, abortParsing() and the position getters all reach the same parse. Once the
 * feeding loop ends, the delegate gets either the end of the document or the error.
 */
#include "os/foundation/XMLParser.h"

#include <expat.h>

#include <algorithm>

namespace os::foundation {

namespace {

// XML 1.0 forbids this character, even as a character reference, so it cannot occur inside a name
// or a namespace URI and the split stays unambiguous.
constexpr char kNamespaceSeparator = '\x01';

struct Name {
  std::string local, uri, qualified;
};

// Splits expat's "uri\x01local\x01prefix" (namespace processing) name.
Name splitName(const XML_Char* raw, bool namespaces) {
  std::string text(raw);
  if (!namespaces) return {text, "", text};
  Name name;
  // "urn:x\x01a\x01p" gives uri "urn:x", local "a" and qualified "p:a". Under a default namespace
  // the prefix part is absent, so qualified falls back to "a"; with no separator the name has no
  // namespace and uri stays empty.
  std::size_t first = text.find(kNamespaceSeparator);
  if (first == std::string::npos) {
    name.local = text;
  } else {
    name.uri = text.substr(0, first);
    std::size_t second = text.find(kNamespaceSeparator, first + 1);
    name.local = text.substr(first + 1,
                             second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) {
      name.qualified = text.substr(second + 1) + ":" + name.local;
    }
  }
  if (name.qualified.empty()) name.qualified = name.local;
  return name;
}

}  // namespace

struct XMLParser::Impl {
  XMLParser* owner = nullptr;
  XML_Parser parser = nullptr;
  std::shared_ptr<XMLParserDelegate> delegate;
  bool aborted = false;
  bool inCDATA = false;
  os::Data cdata;

  static Impl& of(void* userData) { return *static_cast<Impl*>(userData); }

  static void onStart(void* userData, const XML_Char* rawName, const XML_Char** attributes) {
    Impl& self = of(userData);
    if (!self.delegate) return;
    Name name = splitName(rawName, self.owner->processNamespaces_);
    std::vector<std::pair<std::string, os::Value>> attrs;
    // expat passes names and values alternately and ends the array with a null name, hence the
    // step of two.
    for (int i = 0; attributes && attributes[i]; i += 2) {
      Name attr = splitName(attributes[i], self.owner->processNamespaces_);
      std::string key = attr.qualified;
      std::string value = attributes[i + 1] ? attributes[i + 1] : "";
      auto same = [&key](const auto& entry) { return entry.first == key; };
      // A key already present keeps its first position and takes the later value, so the
      // dictionary holds one entry per key.
      if (auto it = std::find_if(attrs.begin(), attrs.end(), same); it != attrs.end()) {
        it->second = os::Value(value);
      } else {
        attrs.emplace_back(key, os::Value(value));
      }
    }
    self.delegate->parser_didStartElement(*self.owner, name.local, name.uri, name.qualified,
                                          os::Value::dict(std::move(attrs)));
  }
  static void onEnd(void* userData, const XML_Char* rawName) {
    Impl& self = of(userData);
    if (!self.delegate) return;
    Name name = splitName(rawName, self.owner->processNamespaces_);
    self.delegate->parser_didEndElement(*self.owner, name.local, name.uri, name.qualified);
  }
  static void onCharacters(void* userData, const XML_Char* text, int length) {
    Impl& self = of(userData);
    // expat sends CDATA text through this same handler, possibly in pieces; they are gathered here
    // so that the delegate gets one block from onEndCDATA.
    if (self.inCDATA) {
      self.cdata.insert(self.cdata.end(), text, text + length);
      return;
    }
    // The text is not null-terminated; length alone bounds the copy.
    if (self.delegate)
      self.delegate->parser_foundCharacters(*self.owner, std::string(text, length));
  }
  static void onStartCDATA(void* userData) {
    Impl& self = of(userData);
    self.inCDATA = true;
    self.cdata.clear();
  }
  static void onEndCDATA(void* userData) {
    Impl& self = of(userData);
    self.inCDATA = false;
    if (self.delegate) self.delegate->parser_foundCDATA(*self.owner, self.cdata);
    self.cdata.clear();
  }
  static void onComment(void* userData, const XML_Char* text) {
    Impl& self = of(userData);
    if (self.delegate) self.delegate->parser_foundComment(*self.owner, text);
  }
  static void onProcessingInstruction(void* userData, const XML_Char* target,
                                      const XML_Char* data) {
    Impl& self = of(userData);
    if (self.delegate)
      self.delegate->parser_foundProcessingInstructionWithTarget(*self.owner, target,
                                                                 data ? data : "");
  }
};

XMLParser::XMLParser(os::Data data) : data_(std::move(data)) {}

XMLParser::~XMLParser() = default;

bool XMLParser::parse() {
  if (parsed_) return false;
  // Set before anything can fail, so a failed parse cannot be retried and a parse() made from a
  // delegate call answers false.
  parsed_ = true;
  Impl impl;
  impl.owner = this;
  // The strong reference keeps the delegate alive until parse() returns. A setDelegate() during
  // the parse does not change who gets the events.
  impl.delegate = delegate_.lock();
  impl.parser = processNamespaces_ ? XML_ParserCreateNS(nullptr, kNamespaceSeparator)
                                   : XML_ParserCreate(nullptr);
  // No delegate call has been made and active_ is still null here, so this failure shows only in
  // the result and parserError().
  if (!impl.parser) {
    error_ = os::Error::withDescription(kXMLParserErrorDomain, XML_ERROR_NO_MEMORY,
                                        XML_ErrorString(XML_ERROR_NO_MEMORY));
    return false;
  }
  // Without triplets expat leaves out the prefix, and splitName could not rebuild "p:a".
  if (processNamespaces_) XML_SetReturnNSTriplet(impl.parser, 1);
  // Never read an external DTD or entity.
  XML_SetParamEntityParsing(impl.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetUserData(impl.parser, &impl);
  XML_SetElementHandler(impl.parser, Impl::onStart, Impl::onEnd);
  XML_SetCharacterDataHandler(impl.parser, Impl::onCharacters);
  XML_SetCdataSectionHandler(impl.parser, Impl::onStartCDATA, Impl::onEndCDATA);
  XML_SetCommentHandler(impl.parser, Impl::onComment);
  XML_SetProcessingInstructionHandler(impl.parser, Impl::onProcessingInstruction);

  // Ties active_ and the expat parser to this scope, whichever return is taken. It is declared
  // after impl and so destroyed before it, while impl->parser can still be read.
  struct Active {
    XMLParser* owner;
    Impl* impl;
    Active(XMLParser* o, Impl* i) : owner(o), impl(i) { owner->implRef() = i; }
    ~Active() {
      owner->implRef() = nullptr;
      XML_ParserFree(impl->parser);
    }
  } active(this, &impl);

  if (impl.delegate) impl.delegate->parserDidStartDocument(*this);
  constexpr std::size_t kChunk = 1 << 20;
  std::size_t offset = 0;
  bool ok = true;
  // The body runs at least once, so empty data still reaches expat as a final, empty piece and
  // fails as a document without elements. Pieces of 1 MiB keep n within the int that XML_Parse
  // takes: 2.5 MiB goes in as 1, 1 and 0.5 MiB, with final set only on the last.
  do {
    std::size_t n = std::min(kChunk, data_.size() - offset);
    bool final = offset + n == data_.size();
    if (XML_Parse(impl.parser, reinterpret_cast<const char*>(data_.data() + offset),
                  static_cast<int>(n), final ? 1 : 0) != XML_STATUS_OK) {
      ok = false;
      break;
    }
    offset += n;
  } while (offset < data_.size());

  if (ok) {
    if (impl.delegate) impl.delegate->parserDidEndDocument(*this);
    return true;
  }
  // Checked first, because expat has a code of its own for a stopped parse, which would otherwise
  // be reported.
  if (impl.aborted) {
    error_ = os::Error::make(kXMLParserErrorDomain, kXMLParserDelegateAbortedParseError);
  } else {
    XML_Error code = XML_GetErrorCode(impl.parser);
    error_ = os::Error::make(
        kXMLParserErrorDomain, code,
        os::Value::dict(
            {{kLocalizedDescriptionKey, os::Value(XML_ErrorString(code))},
             {"NSXMLParserErrorLineNumber",
              os::Value(static_cast<std::int64_t>(XML_GetCurrentLineNumber(impl.parser)))},
             {"NSXMLParserErrorColumn",
              os::Value(static_cast<std::int64_t>(XML_GetCurrentColumnNumber(impl.parser)))}}));
  }
  // error_ is set and active_ still valid, so the delegate can ask for parserError() and the
  // position from this call.
  if (impl.delegate) impl.delegate->parser_parseErrorOccurred(*this, error_);
  return false;
}

void XMLParser::abortParsing() {
  Impl* impl = implRef();
  // Outside a parse, or after a first abort, there is nothing to stop.
  if (!impl || impl->aborted) return;
  impl->aborted = true;
  XML_StopParser(impl->parser, XML_FALSE);
}

long XMLParser::lineNumber() const {
  // Reads active_ directly because implRef() is not const. Before and after a parse it is null and
  // the answer is 0.
  Impl* impl = active_;
  return impl ? static_cast<long>(XML_GetCurrentLineNumber(impl->parser)) : 0;
}

long XMLParser::columnNumber() const {
  Impl* impl = active_;
  return impl ? static_cast<long>(XML_GetCurrentColumnNumber(impl->parser)) : 0;
}

}  // namespace os::foundation
