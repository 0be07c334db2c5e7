#include "os/base/Log.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace os {

namespace {
struct Sink {
  bool quiet;
  std::vector<std::string> lines;
};

std::mutex& logMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
std::vector<Sink*>& captures() {
  static auto* v = new std::vector<Sink*>();
  return *v;
}
}  // namespace

void logLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(logMutex());
  bool quiet = false;
  for (auto* c : captures()) {
    c->lines.emplace_back(line);
    quiet = quiet || c->quiet;
  }
  if (quiet) return;
  std::string out(line);
  out.push_back('\n');
  // One write per line, so lines from several threads do not interleave.
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

namespace testing {

struct LogCapture::State : Sink {};

LogCapture::LogCapture(bool quiet) : state_(new State{{quiet, {}}}) {
  std::lock_guard<std::mutex> lock(logMutex());
  captures().push_back(state_);
}

LogCapture::~LogCapture() {
  {
    std::lock_guard<std::mutex> lock(logMutex());
    auto& v = captures();
    v.erase(std::remove(v.begin(), v.end(), static_cast<Sink*>(state_)), v.end());
  }
  delete state_;
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(logMutex());
  return state_->lines;
}

bool LogCapture::contains(std::string_view fragment) const {
  std::lock_guard<std::mutex> lock(logMutex());
  for (const auto& l : state_->lines) {
    if (l.find(fragment) != std::string::npos) return true;
  }
  return false;
}

}  // namespace testing
}  // namespace os
