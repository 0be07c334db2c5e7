/*
 * Finds the length of a media file in memory and whether it has a playable stream, by letting
 * libavformat read through two callbacks. probe builds a MemoryReader over the caller's bytes,
 * wraps it in an AVIOContext and hands that to the format context; readPacket and seek then move
 * the shared position. The reader and the bytes must stay alive until the format is closed, and
 * the I/O context is freed after that.
 */
#include "os/media/MediaProbe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace os::media {

namespace {

constexpr int kBufferSize = 4096;

// Borrows the bytes. position stays within 0 and size, so the subtraction in readPacket cannot
// wrap.
struct MemoryReader {
  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t position = 0;
};

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* reader = static_cast<MemoryReader*>(opaque);
  const std::size_t left = reader->size - reader->position;
  if (left == 0) return AVERROR_EOF;
  const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(size));
  std::memcpy(buffer, reader->bytes + reader->position, n);
  reader->position += n;
  return static_cast<int>(n);
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
  auto* reader = static_cast<MemoryReader*>(opaque);
  // libavformat asks for the total size this way; the position must not move.
  if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(reader->size);
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = static_cast<std::int64_t>(reader->position);
      break;
    case SEEK_END:
      base = static_cast<std::int64_t>(reader->size);
      break;
    default:
      return -1;
  }
  // Comparing offset with the room left avoids overflow in base + offset. With size 100 and base
  // 40, an offset of 60 lands on the end, where the next read reports EOF, and 61 is refused.
  if (offset > static_cast<std::int64_t>(reader->size) - base || base + offset < 0) return -1;
  reader->position = static_cast<std::size_t>(base + offset);
  return static_cast<std::int64_t>(reader->position);
}

// The length the streams give when the container gives none.
double streamDuration(const AVFormatContext* format) {
  double longest = 0;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) continue;
    // Stream durations count ticks of the stream's own time base: 441,000 ticks of 1/44100 are 10
    // seconds.
    longest = std::max(longest, stream->duration * av_q2d(stream->time_base));
  }
  return longest;
}

}  // namespace

std::optional<MediaProbeResult> MediaProbe::probe(const os::Data& bytes) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  if (bytes.empty()) return std::nullopt;

  MemoryReader reader{bytes.data(), bytes.size()};
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
  if (!buffer) return std::nullopt;
  AVIOContext* io =
      avio_alloc_context(buffer, kBufferSize, 0, &reader, &readPacket, nullptr, &seek);
  if (!io) {
    av_free(buffer);
    return std::nullopt;
  }
  AVFormatContext* format = avformat_alloc_context();
  if (!format) {
    av_freep(&io->buffer);
    avio_context_free(&io);
    return std::nullopt;
  }
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->probesize = static_cast<std::int64_t>(kProbeSize);
  format->max_analyze_duration = 5 * AV_TIME_BASE;

  std::optional<MediaProbeResult> result;
  // avformat_open_input frees the context itself when it fails.
  if (avformat_open_input(&format, nullptr, nullptr, nullptr) == 0) {
    if (avformat_find_stream_info(format, nullptr) >= 0) {
      MediaProbeResult found;
      if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        // The container's duration is in microseconds, so 2,500,000 gives 2.5 seconds.
        found.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
      } else {
        found.duration = streamDuration(format);
      }
      for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* codec = format->streams[i]->codecpar;
        if ((codec->codec_type == AVMEDIA_TYPE_VIDEO || codec->codec_type == AVMEDIA_TYPE_AUDIO) &&
            codec->codec_id != AV_CODEC_ID_NONE) {
          found.hasPlayableStream = true;
        }
      }
      result = found;
    }
    avformat_close_input(&format);
  }
  // libavformat may have replaced the buffer, so the current io->buffer is freed, not the local
  // pointer. With custom I/O, closing the input leaves both for this function to free.
  av_freep(&io->buffer);
  avio_context_free(&io);
  return result;
}

}  // namespace os::media
