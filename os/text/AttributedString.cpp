/*
 * Keeps the text as UTF-16 beside a list of attribute runs whose lengths add up to the text's
 * length. Between calls no run is empty, neighbouring runs differ and no nil value is stored;
 * lookups and isEqual rely on this. Attribute edits go through modify(), which clips the range,
 * splits runs at its two ends, changes the runs between and merges equal neighbours again.
 * Replacing and inserting split and merge in the same way, and must change text_ and runs_
 * together.
 */
#include "os/text/AttributedString.h"

#include <algorithm>

namespace os::text {

FontPtr AttributeValue::font() const {
  const FontPtr* f = std::get_if<FontPtr>(&v_);
  return f ? *f : nullptr;
}
// The pointer leads into this value's own storage, so it is good only while the value lives and is
// not assigned to. The same holds for paragraphStyle() and shadow().
const graphics::Color* AttributeValue::color() const { return std::get_if<graphics::Color>(&v_); }
const ParagraphStyle* AttributeValue::paragraphStyle() const {
  return std::get_if<ParagraphStyle>(&v_);
}
const Shadow* AttributeValue::shadow() const { return std::get_if<Shadow>(&v_); }
os::Value AttributeValue::value() const {
  const os::Value* v = std::get_if<os::Value>(&v_);
  return v ? *v : os::Value();
}
bool AttributeValue::isEqual(const AttributeValue& o) const {
  // Values of different kinds are unequal; past this line both hold the same alternative, so the
  // dereferences below do not meet a null pointer.
  if (v_.index() != o.v_.index()) return false;
  // The case numbers follow the order of the alternatives in v_'s variant, the default being
  // os::Value. Reordering the variant means changing them too.
  switch (v_.index()) {
    case 0:
      return true;
    case 1: {
      // Two font objects with equal contents count as equal, and so do two null pointers.
      FontPtr a = font(), b = o.font();
      return a == b || (a && b && *a == *b);
    }
    case 2:
      return *color() == *o.color();
    case 3:
      return *paragraphStyle() == *o.paragraphStyle();
    case 4:
      return *shadow() == *o.shadow();
    default:
      return value().isEqual(o.value());
  }
}

bool attributesEqual(const Attributes& a, const Attributes& b) {
  if (a.size() != b.size()) return false;
  // Both maps are sorted by key, so equal maps line up entry by entry; the size check keeps ib
  // from running off the end.
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || !(ia->second == ib->second)) return false;
  }
  return true;
}

AttributedString::AttributedString(const std::string& text, const Attributes& attributes)
    : text_(os::toUTF16(text)) {
  // Empty text gets no run, so attributes given with it are dropped.
  if (!text_.empty()) runs_.push_back({text_.size(), attributes});
  for (auto& r : runs_)
    std::erase_if(r.attributes, [](const auto& kv) { return kv.second.isNil(); });
}

std::string AttributedString::string() const { return os::fromUTF16(text_); }

// With 10 units of text, {7, 5} becomes {7, 3} and {12, 1} becomes {10, 0}. The length is compared
// with what is left after the location, so a huge length cannot overflow a sum.
os::Range16 AttributedString::clip(os::Range16 r) const {
  if (r.location == os::kNotFound || r.location > text_.size()) return {text_.size(), 0};
  r.length = std::min(r.length, text_.size() - r.location);
  return r;
}

Attributes AttributedString::attributesAtIndex(std::size_t index, os::Range16* eff) const {
  if (index >= text_.size()) {
    if (eff) *eff = {os::kNotFound, 0};
    return {};
  }
  std::size_t start = 0, i = 0;
  // With runs of 3 and 4 units, index 5 passes the first and stops in the second, giving the range
  // {3, 4}. As the lengths add up to the text's, a valid index stops before the end.
  for (; i < runs_.size(); ++i) {
    if (index < start + runs_[i].length) break;
    start += runs_[i].length;
  }
  if (eff) *eff = {start, runs_[i].length};  // runs are coalesced: this is the longest
  return runs_[i].attributes;
}

AttributeValue AttributedString::attributeAtIndex(const std::string& name, std::size_t index,
                                                  os::Range16* eff) const {
  if (index >= text_.size()) {
    if (eff) *eff = {os::kNotFound, 0};
    return {};
  }
  AttributeValue found;
  bool stopAt = false;
  // Enumerates the whole text, not just one run, because a value may continue over several runs
  // that differ in other attributes.
  enumerateAttribute(name, {0, text_.size()},
                     [&](const AttributeValue& v, os::Range16 r, bool* stop) {
                       if (index >= r.location && index < r.location + r.length) {
                         found = v;
                         if (eff) *eff = r;
                         *stop = true;
                         stopAt = true;
                       }
                     });
  (void)stopAt;
  return found;
}

void AttributedString::enumerateAttribute(const std::string& name, os::Range16 range,
                                          const AttributeBlock& block, bool reverse) const {
  if (!block) return;
  range = clip(range);
  if (range.length == 0) return;
  // Runs of equal values of this attribute, clipped to the range.
  std::vector<std::pair<AttributeValue, os::Range16>> pieces;
  std::size_t start = 0;
  for (const Run& run : runs_) {
    std::size_t end = start + run.length;
    std::size_t a = std::max(start, range.location),
                b = std::min(end, range.location + range.length);
    if (a < b) {
      auto it = run.attributes.find(name);
      AttributeValue v = it == run.attributes.end() ? AttributeValue() : it->second;
      // Neighbouring runs that differ only in other attributes join here: if "ab" is red and "cd"
      // is not but both have the same font, the font gives one piece {0, 4}. Absent values join
      // the same way.
      if (!pieces.empty() && pieces.back().first == v &&
          pieces.back().second.location + pieces.back().second.length == a) {
        pieces.back().second.length += b - a;
      } else {
        pieces.push_back({v, {a, b - a}});
      }
    }
    start = end;
  }
  bool stop = false;
  // Reverse changes only the order of the calls; the pieces and their ranges are the same.
  if (reverse) {
    for (auto it = pieces.rbegin(); it != pieces.rend() && !stop; ++it)
      block(it->first, it->second, &stop);
  } else {
    for (auto it = pieces.begin(); it != pieces.end() && !stop; ++it)
      block(it->first, it->second, &stop);
  }
}

void AttributedString::enumerateAttributes(os::Range16 range, const AttributesBlock& block) const {
  if (!block) return;
  range = clip(range);
  std::size_t start = 0;
  bool stop = false;
  for (const Run& run : runs_) {
    std::size_t end = start + run.length;
    std::size_t a = std::max(start, range.location),
                b = std::min(end, range.location + range.length);
    if (a < b) {
      // The block gets a reference into runs_ while the loop is walking it, so it must not edit
      // this string. enumerateAttribute hands out copies instead.
      block(run.attributes, {a, b - a}, &stop);
      if (stop) return;
    }
    start = end;
  }
}

// With runs of 5 and 3 units, position 2 gives runs of 2, 3 and 3 and returns 1; the end of the
// text returns the run count. The two halves have equal attributes, so callers must finish with
// coalesce().
std::size_t AttributedString::splitAt(std::size_t pos) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    if (pos == start) return i;
    if (pos < start + runs_[i].length) {
      Run tail{start + runs_[i].length - pos, runs_[i].attributes};
      runs_[i].length = pos - start;
      runs_.insert(runs_.begin() + static_cast<long>(i) + 1, tail);
      return i + 1;
    }
    start += runs_[i].length;
  }
  return runs_.size();
}

void AttributedString::coalesce() {
  std::vector<Run> out;
  for (Run& r : runs_) {
    if (r.length == 0) continue;
    if (!out.empty() && attributesEqual(out.back().attributes, r.attributes)) {
      out.back().length += r.length;
    } else {
      out.push_back(std::move(r));
    }
  }
  runs_ = std::move(out);
}

template <typename F>
void AttributedString::modify(os::Range16 range, F&& f) {
  range = clip(range);
  if (range.length == 0) return;
  // The start is split first: the second split is further on and inserts only behind it, so the
  // index in first stays right.
  std::size_t first = splitAt(range.location);
  std::size_t last = splitAt(range.location + range.length);
  for (std::size_t i = first; i < last; ++i) f(runs_[i].attributes);
  coalesce();
}

void AttributedString::addAttribute(const std::string& name, const AttributeValue& value,
                                    os::Range16 range) {
  modify(range, [&](Attributes& a) {
    // Setting nil erases the key, which keeps an absent attribute from having two forms that would
    // compare as different.
    if (value.isNil()) {
      a.erase(name);
    } else {
      a[name] = value;
    }
  });
}

void AttributedString::addAttributes(const Attributes& attributes, os::Range16 range) {
  modify(range, [&](Attributes& a) {
    for (const auto& kv : attributes) {
      if (kv.second.isNil()) {
        a.erase(kv.first);
      } else {
        a[kv.first] = kv.second;
      }
    }
  });
}

void AttributedString::setAttributes(const Attributes& attributes, os::Range16 range) {
  modify(range, [&](Attributes& a) {
    // Keys not given are lost, unlike in addAttributes; an empty map strips the range bare.
    a.clear();
    for (const auto& kv : attributes) {
      if (!kv.second.isNil()) a[kv.first] = kv.second;
    }
  });
}

void AttributedString::removeAttribute(const std::string& name, os::Range16 range) {
  modify(range, [&](Attributes& a) { a.erase(name); });
}

void AttributedString::replaceCharactersInRange(os::Range16 range, const std::string& text) {
  range = clip(range);
  std::u16string repl = os::toUTF16(text);
  Attributes inherit;
  if (!text_.empty()) {
    std::size_t at = range.location < text_.size() ? range.location : text_.size() - 1;
    // A pure insertion takes the attributes of the character before it, except at the start. In
    // "abcd", inserting at 2 copies from "b", inserting at 0 from "a", and replacing {1, 2} from
    // "b".
    if (range.length == 0 && range.location > 0 && range.location <= text_.size()) {
      at = range.location - 1;
    }
    // Copied before the runs are erased, since the run it comes from may be among them. Empty text
    // leaves it without attributes.
    inherit = attributesAtIndex(at);
  }
  std::size_t first = splitAt(range.location);
  std::size_t last = splitAt(range.location + range.length);
  runs_.erase(runs_.begin() + static_cast<long>(first), runs_.begin() + static_cast<long>(last));
  if (!repl.empty())
    runs_.insert(runs_.begin() + static_cast<long>(first), Run{repl.size(), inherit});
  text_.replace(range.location, range.length, repl);
  coalesce();
}

void AttributedString::insertAttributedString(const AttributedString& other, std::size_t location) {
  // A location past the end is ignored here, not clipped as ranges are.
  if (location > text_.size()) return;
  std::size_t at = splitAt(location);
  runs_.insert(runs_.begin() + static_cast<long>(at), other.runs_.begin(), other.runs_.end());
  text_.insert(location, other.text_);
  coalesce();
}

void AttributedString::appendAttributedString(const AttributedString& other) {
  insertAttributedString(other, text_.size());
}

AttributedString AttributedString::attributedSubstringFromRange(os::Range16 range) const {
  range = clip(range);
  AttributedString out;
  out.text_ = text_.substr(range.location, range.length);
  // Only the lengths are kept, as runs carry no position; the new string's runs therefore start at
  // zero by themselves.
  enumerateAttributes(range, [&](const Attributes& a, os::Range16 r, bool*) {
    out.runs_.push_back({r.length, a});
  });
  out.coalesce();
  return out;
}

bool AttributedString::isEqual(const AttributedString& other) const {
  if (text_ != other.text_ || runs_.size() != other.runs_.size()) return false;
  // Comparing run by run is enough because merged runs have one form only: the same text with the
  // same attributes is split at the same places.
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    if (runs_[i].length != other.runs_[i].length ||
        !attributesEqual(runs_[i].attributes, other.runs_[i].attributes)) {
      return false;
    }
  }
  return true;
}

}  // namespace os::text
