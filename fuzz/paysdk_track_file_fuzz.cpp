// The track file reader on any bytes. Nothing crashes, and a file it accepts
// is exactly the file form of the record it reads (written again, the same
// bytes), whose record text stays one bracketed line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "paysdk/VZPTrackModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto track = VZPTrackModel::unarchive(bytes);
  if (!track) return 0;
  FUZZ_CHECK(track->archive() == bytes);
  const std::string prefix = track->archivePrefix();
  FUZZ_CHECK(bytes.compare(0, prefix.size(), prefix) == 0);
  auto again = VZPTrackModel::unarchive(track->archive());
  FUZZ_CHECK(again && again->archive() == bytes);
  (void)track->shouldUpload();
  return 0;
}
