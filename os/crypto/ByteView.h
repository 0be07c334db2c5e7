// os::crypto::ByteView: a read-only view of bytes that every crypto call takes,
// so data, byte spans and texts (their UTF-8 bytes) can be passed alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "os/base/Data.h"

namespace os::crypto {

class ByteView {
 public:
  ByteView() = default;
  ByteView(const Data& d) : data_(d.data()), size_(d.size()) {}
  ByteView(std::span<const std::uint8_t> s) : data_(s.data()), size_(s.size()) {}
  ByteView(const std::uint8_t* p, std::size_t n) : data_(p), size_(n) {}
  ByteView(std::string_view s)
      : data_(reinterpret_cast<const std::uint8_t*>(s.data())), size_(s.size()) {}
  ByteView(const std::string& s) : ByteView(std::string_view(s)) {}
  ByteView(const char* s) : ByteView(s ? std::string_view(s) : std::string_view()) {}

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }
  Data toData() const { return Data(begin(), end()); }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace os::crypto
