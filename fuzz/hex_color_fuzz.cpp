// UIColor(XTExtention)'s colorWithHexString: on arbitrary text (colour
// texts come in server replies). The answer is the clear colour or an opaque
// colour whose components are whole multiples of 1/255; an accepted text
// answers the same colour with blanks around it, and in lower case.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/ui/UIColor+XTExtention.h"

namespace {

bool isByteMultiple(double component) {
  const double scaled = component * 255.0;
  return component >= 0 && component <= 1 && std::fabs(scaled - std::round(scaled)) < 1e-3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const os::graphics::Color color = UIColor_XTExtention::colorWithHexString(text);
  if (color == os::graphics::Color::clearColor()) return 0;
  FUZZ_CHECK(color.alpha() == 1.0);
  FUZZ_CHECK(isByteMultiple(color.red()));
  FUZZ_CHECK(isByteMultiple(color.green()));
  FUZZ_CHECK(isByteMultiple(color.blue()));
  FUZZ_CHECK(UIColor_XTExtention::colorWithHexString(" \n" + text + "\t ") == color);
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  FUZZ_CHECK(UIColor_XTExtention::colorWithHexString(lower) == color);
  return 0;
}
