/*
 * Generates silent Matroska audio of a chosen length through libavformat, giving tests real media
 * to probe. writeTrailer() muxes one mono 16-bit PCM stream to a path; trailerBytes() runs it on a
 * temporary file, reads that back and deletes it. The muxing calls depend on their order: stream
 * parameters, open, header, packets, trailer, close, free.
 */
#include "os/media/testing/TrailerMuxer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace os::media::testing {

namespace {
constexpr int kSampleRate = 1000;
// Half a second, 500 samples or 1000 bytes.
constexpr int kPacketSamples = kSampleRate / 2;
}  // namespace

bool writeTrailer(const std::string& path, double seconds) {
  // Written as a negation so that NaN is refused too.
  if (!(seconds > 0) || !std::isfinite(seconds)) return false;
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "matroska", path.c_str()) < 0 || !format) {
    return false;
  }
  bool ok = false;
  AVStream* stream = avformat_new_stream(format, nullptr);
  if (stream) {
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    stream->codecpar->sample_rate = kSampleRate;
    av_channel_layout_default(&stream->codecpar->ch_layout, 1);
    stream->codecpar->bits_per_coded_sample = 16;
    stream->codecpar->block_align = 2;
    stream->codecpar->bit_rate = kSampleRate * 16;
    stream->time_base = AVRational{1, kSampleRate};
    if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0) {
      if (avformat_write_header(format, nullptr) >= 0) {
        const auto total = static_cast<std::int64_t>(std::llround(seconds * kSampleRate));
        ok = true;
        std::vector<std::uint8_t> silence(kPacketSamples * 2, 0);
        for (std::int64_t at = 0; at < total && ok; at += kPacketSamples) {
          // The last packet may be short: 1.2 seconds is 1200 samples, sent as 500, 500 and 200.
          const std::int64_t samples = std::min<std::int64_t>(kPacketSamples, total - at);
          AVPacket* packet = av_packet_alloc();
          if (!packet || av_new_packet(packet, static_cast<int>(samples * 2)) < 0) {
            av_packet_free(&packet);
            ok = false;
            break;
          }
          std::copy_n(silence.begin(), samples * 2, packet->data);
          packet->stream_index = stream->index;
          // Writing the header may replace the stream's time base, so sample positions are
          // rescaled to the one now in force.
          packet->pts = packet->dts =
              av_rescale_q(at, AVRational{1, kSampleRate}, stream->time_base);
          packet->duration = av_rescale_q(samples, AVRational{1, kSampleRate}, stream->time_base);
          ok = av_interleaved_write_frame(format, packet) >= 0;
          // The write took over the packet's data, so this frees only the emptied packet.
          av_packet_free(&packet);
        }
        // Needed after any successful header, even when a packet failed, to release the muxer's
        // private data.
        if (av_write_trailer(format) < 0) ok = false;
      }
      // Freeing the context does not close the file.
      avio_closep(&format->pb);
    }
  }
  avformat_free_context(format);
  return ok;
}

std::optional<os::Data> trailerBytes(double seconds) {
  std::string pattern = (std::filesystem::temp_directory_path() / "trailer-XXXXXX").string();
  // mkstemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return std::nullopt;
  close(fd);
  const std::string path(name.data());
  std::optional<os::Data> bytes;
  if (writeTrailer(path, seconds)) {
    std::ifstream in(path, std::ios::binary);
    bytes = os::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(path);
  return bytes;
}

}  // namespace os::media::testing
