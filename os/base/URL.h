// os::URL: a parsed URL (NSURL).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os {

class URL;
using URLPtr = std::shared_ptr<const URL>;

class URL {
 public:
  // Parses an absolute or relative URL. A text with characters outside the
  // URL set (spaces, non-ASCII, unbalanced '%' escapes...) gives nullptr, as
  // the platform's URLWithString: does; so does a host in brackets that is
  // not an IPv6 address of RFC 3986 ("[]", "[:]", nine groups), and a host
  // whose escapes decode to a control byte ("ho%00st").
  static URLPtr parse(std::string_view text);
  // The same, keeping `text` itself as the URL's text (no copy of an
  // address that may be as long as a whole document: a data: one).
  static URLPtr parseOwned(std::string text);
  // Resolves a relative reference against a base (RFC 3986).
  static URLPtr parse(std::string_view text, const URLPtr& base);
  // A file URL for an absolute path (percent-escaping what needs it).
  static URLPtr fileURL(std::string_view path, bool isDirectory = false);

  const std::string& absoluteString() const { return absolute_; }
  std::string scheme() const;  // "" when none
  std::string host() const;    // "" when none
  std::optional<int> port() const;
  std::string user() const;
  std::string password() const;
  std::string path() const;  // percent-decoded, "" when none
  std::string percentEncodedPath() const;
  std::string query() const;     // "" when none (no "?")
  std::string fragment() const;  // "" when none
  bool hasQuery() const;
  std::string pathExtension() const;
  std::string lastPathComponent() const;
  bool isFileURL() const;
  // For file URLs: the decoded path.
  std::string fileSystemPath() const { return path(); }
  URLPtr appendingPathComponent(std::string_view component) const;

  friend bool operator==(const URL& a, const URL& b) { return a.absolute_ == b.absolute_; }

  explicit URL(std::string absolute);

 private:
  // The parts, as positions in absolute_ (the one copy of the text).
  struct Parts;
  URL(std::string absolute, std::shared_ptr<const Parts> parts);
  std::string absolute_;
  std::shared_ptr<const Parts> parts_;
};

}  // namespace os
