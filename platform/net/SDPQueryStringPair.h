// SDPQueryStringPair and the query-text functions of the HTTP client: a
// parameters object (dictionaries, arrays, sets, any other value) flattened
// into key/value pairs and written as "a=1&b%5Bc%5D=2".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

class SDPQueryStringPair {
 public:
  SDPQueryStringPair(os::Value field, os::Value value)
      : field_(std::move(field)), value_(std::move(value)) {}

  const os::Value& field() const { return field_; }
  const os::Value& value() const { return value_; }

  // "field=value", both escaped from their "%@" text; the escaped field
  // alone when the value is nil or the null object.
  std::string URLEncodedStringValue() const;

 private:
  os::Value field_;
  os::Value value_;
};

// Percent-escapes every character but A–Z, a–z, 0–9 and "-._~/?" as its
// UTF-8 bytes with upper-case hex digits. Whole characters are escaped, so a
// surrogate pair or a combined sequence is never split; bytes that are not
// UTF-8 (a lone surrogate among them) are escaped as U+FFFD, "%EF%BF%BD".
std::string SDPEscapedQueryComponent(std::string_view text);

// The pairs of a value under a key (nil at the top): a dictionary's entries
// by ascending "%@" text of their keys (plain UTF-16 order, upper case before
// lower case) under "key[inner]"; an array's elements in order under
// "key[]"; a set's elements by ascending "%@" text under the key; any other
// value as one pair.
std::vector<SDPQueryStringPair> SDPQueryPairsForValue(const os::Value& key, const os::Value& value);

// The pairs of (nil, parameters), each as text, joined with "&".
std::string SDPQueryStringForParameters(const os::Value& parameters);
