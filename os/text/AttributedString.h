// AttributedString (NSAttributedString / NSMutableAttributedString): text
// with runs of attributes. Indexes and ranges count UTF-16 units, as on the
// platform. Attribute values are fonts, colours, paragraph styles, shadows or any
// os::Value (custom keys, numbers such as the strikethrough style).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "os/base/Strings.h"
#include "os/base/Value.h"
#include "os/graphics/Color.h"
#include "os/text/Font.h"
#include "os/text/ParagraphStyle.h"
#include "os/text/Shadow.h"

namespace os::text {

inline constexpr const char* kFontAttributeName = "NSFont";
inline constexpr const char* kForegroundColorAttributeName = "NSColor";
inline constexpr const char* kBackgroundColorAttributeName = "NSBackgroundColor";
inline constexpr const char* kParagraphStyleAttributeName = "NSParagraphStyle";
inline constexpr const char* kStrikethroughStyleAttributeName = "NSStrikethrough";
inline constexpr const char* kUnderlineStyleAttributeName = "NSUnderline";
inline constexpr const char* kKernAttributeName = "NSKern";
inline constexpr const char* kLinkAttributeName = "NSLink";
// kShadowAttributeName (a Shadow) is declared in Shadow.h.

// One attribute value; monostate means absent.
class AttributeValue {
 public:
  AttributeValue() = default;
  AttributeValue(FontPtr font) : v_(std::move(font)) {}
  AttributeValue(graphics::Color color) : v_(std::move(color)) {}
  AttributeValue(ParagraphStyle style) : v_(style) {}
  AttributeValue(Shadow shadow) : v_(shadow) {}
  AttributeValue(os::Value value) : v_(std::move(value)) {}
  template <typename T, std::enable_if_t<(std::is_arithmetic_v<T> && !std::is_same_v<T, char>) ||
                                             std::is_same_v<T, const char*>,
                                         int> = 0>
  AttributeValue(T v) : v_(os::Value(v)) {}
  AttributeValue(std::string s) : v_(os::Value(std::move(s))) {}

  bool isNil() const { return std::holds_alternative<std::monostate>(v_); }
  explicit operator bool() const { return !isNil(); }
  FontPtr font() const;                  // nullptr unless a font
  const graphics::Color* color() const;  // nullptr unless a colour
  const ParagraphStyle* paragraphStyle() const;
  const Shadow* shadow() const;  // nullptr unless a shadow
  os::Value value() const;       // nil unless a Value
  bool isEqual(const AttributeValue& other) const;
  friend bool operator==(const AttributeValue& a, const AttributeValue& b) { return a.isEqual(b); }

 private:
  std::variant<std::monostate, FontPtr, graphics::Color, ParagraphStyle, Shadow, os::Value> v_;
};

using Attributes = std::map<std::string, AttributeValue>;
bool attributesEqual(const Attributes& a, const Attributes& b);

class AttributedString {
 public:
  AttributedString() = default;
  explicit AttributedString(const std::string& text, const Attributes& attributes = {});

  std::string string() const;  // UTF-8
  const std::u16string& string16() const { return text_; }
  std::size_t length() const { return text_.size(); }

  // Attributes at an index (empty out of range); the effective range is
  // the longest range around it with equal attributes.
  Attributes attributesAtIndex(std::size_t index, os::Range16* effectiveRange = nullptr) const;
  AttributeValue attributeAtIndex(const std::string& name, std::size_t index,
                                  os::Range16* effectiveRange = nullptr) const;

  // Calls the block for each longest run within the range where the
  // attribute's value does not change (absent included); *stop ends it.
  using AttributeBlock = std::function<void(const AttributeValue&, os::Range16, bool* stop)>;
  void enumerateAttribute(const std::string& name, os::Range16 range, const AttributeBlock& block,
                          bool reverse = false) const;
  using AttributesBlock = std::function<void(const Attributes&, os::Range16, bool* stop)>;
  void enumerateAttributes(os::Range16 range, const AttributesBlock& block) const;

  // Mutation (ranges are clipped to the text).
  void addAttribute(const std::string& name, const AttributeValue& value, os::Range16 range);
  void addAttributes(const Attributes& attributes, os::Range16 range);
  void setAttributes(const Attributes& attributes, os::Range16 range);
  void removeAttribute(const std::string& name, os::Range16 range);
  // New characters take the attributes of the character at the location
  // (or before it at the end).
  void replaceCharactersInRange(os::Range16 range, const std::string& text);
  void deleteCharactersInRange(os::Range16 range) { replaceCharactersInRange(range, ""); }
  void appendAttributedString(const AttributedString& other);
  void insertAttributedString(const AttributedString& other, std::size_t location);
  AttributedString attributedSubstringFromRange(os::Range16 range) const;

  bool isEqual(const AttributedString& other) const;

  struct Run {
    std::size_t length = 0;
    Attributes attributes;
  };
  const std::vector<Run>& runs() const { return runs_; }

 private:
  os::Range16 clip(os::Range16 r) const;
  // Splits runs so that position pos starts a run; returns its index.
  std::size_t splitAt(std::size_t pos);
  void coalesce();
  template <typename F>
  void modify(os::Range16 range, F&& f);

  std::u16string text_;
  std::vector<Run> runs_;
};

}  // namespace os::text
