// os::foundation::JSONFastReader: the quick path of JSONSerialization's
// reading (private to os/foundation; everyone else reads through
// JSONSerialization::JSONObjectWithData).
//
// Most texts the system reads are UTF-8 objects or arrays of plain members.
// Handing them through RapidJSON's events (a frame per container, every text
// and key copied twice and checked for UTF-8 twice, each member compared with
// the ones before it) costs several times what building the values does.
// This reader builds the very values the full reader (JSONFullReader) builds
// for the same text and options — immutable containers, or mutable ones with
// kJSONReadingMutableContainers; key order kept, a repeated key keeping its
// first place and its last value; numbers by the same readings; scalars at
// the top only with kJSONReadingFragmentsAllowed — straight from the bytes,
// for text that is:
//   - one value with nothing but JSON white space around it (a UTF-8
//     byte-order mark before it is skipped; no NUL after it);
//   - well-formed UTF-8 in its texts and keys, with \u escapes that are not
//     lone surrogates;
//   - at most kMaxDepth containers deep;
//   - free of numbers near or beyond a double's range.
// Anything else, every malformed text included, answers nullopt and is left
// to the full reader, which answers the value or the error. So what a caller
// gets never depends on which of the two read the text.
//
// The texts of one read are kept together in one store that their values
// share (one allocation per block of texts rather than one per text), so a
// text value kept after the rest of its document is dropped keeps that
// document's texts (not its containers) in memory with it. Its containers
// are made one after the other in blocks of a few kilobytes
// (StorageBlocks), each with its elements beside it: a container kept keeps
// the block it was made in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "os/base/Value.h"

namespace os::foundation {

class JSONFastReader {
 public:
  // Deeper texts go to the full reader (it reads, without recursion, up to
  // its own limit); this one recurses once per container.
  static constexpr int kMaxDepth = 64;

  // The value for the text under the reading options (JSONReadingOptions),
  // or nullopt: read it with the full reader.
  static std::optional<Value> read(const std::uint8_t* bytes, std::size_t size,
                                   std::uint32_t options);
};

}  // namespace os::foundation
