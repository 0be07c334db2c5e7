/*
 * Checks multipart bodies as the bytes a transport would read from them. Some tests build
 * SDPStreamingMultipartFormData by hand with the fixed boundary "B", so that whole bodies can be
 * compared with literals; others go through SDPHTTPRequestSerializer, where the boundary is random
 * and only its prefix, the length or the content can be checked. The readAll helper drains a
 * stream, and build makes a request through the serializer. File errors, a failing part stream and
 * the writing of a body to disk are covered as well.
 */
#include "platform/net/SDPStreamingMultipartFormData.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/net/URLError.h"
#include "platform/net/SDPHTTPRequestSerializer.h"

namespace {

// Reads a stream to its end in reads of at most `chunk` bytes.
std::string readAll(const std::shared_ptr<os::foundation::InputStream>& stream,
                    std::size_t chunk = 4096, std::size_t* largest = nullptr) {
  // The stream is opened, drained and closed here, so a second pass over the same body needs a
  // copy made with copyStream.
  stream->open();
  std::string out;
  std::vector<std::uint8_t> buffer(chunk);
  // The guard ends the loop after 100000 reads, so a stream that never reports its end gives a
  // wrong body instead of a hanging test.
  for (int guard = 0; guard < 100000; ++guard) {
    long n = stream->read(buffer.data(), buffer.size());
    if (n <= 0) break;
    // The maximum is carried on from the value passed in, so the caller sets it to 0 first.
    if (largest) *largest = std::max(*largest, static_cast<std::size_t>(n));
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
  }
  stream->close();
  return out;
}

os::net::URLRequest build(const os::Value& parameters,
                          const std::function<void(SDPMultipartFormData&)>& block = nullptr) {
  auto serializer = SDPHTTPRequestSerializer::serializer();
  os::ErrorPtr error;
  auto request = serializer->multipartFormRequestWithMethod(
      "POST", "http://h/up", parameters,
      [&](SDPMultipartFormData& form) {
        // The block defaults to null, and calling an empty std::function would throw.
        if (block) block(form);
      },
      &error);
  EXPECT_TRUE(request.has_value());
  return *request;
}

TEST(SDPMultipartTest, LayoutByteForByte) {
  struct Case {
    os::Value parameters;
    std::string body;
  };
  // A later part opens with CRLF before its boundary, the first one does not. For a=1 the body is
  // 5 bytes of boundary line, 40 of header, 4 of line ends, 1 of value and 9 of closing boundary,
  // so the Content-Length must be 59. The binary case gives its string an explicit size of 2, as a
  // plain literal would end at the zero byte.
  const Case cases[] = {
      {os::Value::dict({{"a", "1"}}),
       "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--B--\r\n"},
      {os::Value::dict({{"a", "1"}, {"b", 2}}),
       "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1"
       "\r\n--B\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n--B--\r\n"},
      {os::Value::dict({{"n", os::Value::null()}}),
       "--B\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n\r\n--B--\r\n"},
      {os::Value::dict({{"d", os::Value(os::Data{0, 0xFF})}}),
       std::string("--B\r\nContent-Disposition: form-data; name=\"d\"\r\n\r\n") +
           std::string("\0\xFF", 2) + "\r\n--B--\r\n"},
  };
  for (const Case& c : cases) {
    // The boundary is set before any part is added when parts come from the
    // block; here the parameters come first, so build by hand.
    SDPStreamingMultipartFormData form(os::net::URLRequest(os::URL::parse("http://h/")), 4);
    form.setBoundary("B");
    // Data goes in as it is, null becomes an empty part, and other values go in as their
    // description, so the number 2 is sent as the text "2".
    for (const auto& [k, v] : c.parameters.entries()) {
      os::Data data = v.isData()   ? v.data()
                      : v.isNull() ? os::Data()
                                   : os::dataFromString(os::describe(v));
      form.appendPartWithFormData(data, k);
    }
    os::net::URLRequest request = form.requestByFinalizingMultipartFormData();
    EXPECT_EQ(readAll(request.HTTPBodyStream()), c.body);
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "multipart/form-data; boundary=B");
  }
}

TEST(SDPMultipartTest, EntryPointParametersPacketSizeAndCopies) {
  os::net::URLRequest request =
      build(os::Value::dict({{"x", "abcdefghijklmnopqrstuvwxyz"}}),
            [](SDPMultipartFormData& form) { form.throttleBandwidthWithPacketSize(10, 0); });
  auto stream = request.HTTPBodyStream();
  std::size_t largest = 0;
  // The value has 26 letters and a packet holds 10 bytes, so it spans at least three reads and
  // must come out joined without a gap.
  std::string whole = readAll(stream, 4096, &largest);
  // The caller offers 4096 bytes per read, so only the packet size can keep the reads this small.
  EXPECT_LE(largest, 10u);
  EXPECT_NE(whole.find("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_EQ(std::to_string(whole.size()), request.valueForHTTPHeaderField("Content-Length"));
  // A copy reads the same bytes again.
  auto copy = stream->copyStream();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(readAll(copy), whole);

  // No parts: the plain request.
  auto serializer = SDPHTTPRequestSerializer::serializer();
  auto plain = serializer->multipartFormRequestWithMethod("POST", "http://h/", os::Value(), nullptr,
                                                          nullptr);
  EXPECT_EQ(plain->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(plain->HTTPBodyStream(), nullptr);
  // The header must be absent, not "0"; the next check wants a body that is present but empty.
  EXPECT_FALSE(plain->valueForHTTPHeaderField("Content-Length"));
  EXPECT_TRUE(plain->HTTPBody() && plain->HTTPBody()->empty());
}

TEST(SDPMultipartTest, FilePartsAndTheirErrors) {
  std::string dir = os::foundation::FileManager::temporaryDirectory();
  os::foundation::FileManager::defaultManager().createDirectoryAtPath(dir);
  std::string path = dir + "/photo.png";
  os::foundation::FileManager::writeData(os::dataFromString("PNGDATA"), path);
  SDPStreamingMultipartFormData form(os::net::URLRequest(os::URL::parse("http://h/")), 4);
  form.setBoundary("B");
  os::ErrorPtr error;
  // This overload is given neither file name nor type; the expected body shows both matching the
  // path, photo.png and image/png.
  ASSERT_TRUE(form.appendPartWithFileURL(os::URL::fileURL(path), "f", &error));
  EXPECT_EQ(readAll(form.requestByFinalizingMultipartFormData().HTTPBodyStream()),
            "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"photo.png\"\r\n"
            "Content-Type: image/png\r\n\r\nPNGDATA\r\n--B--\r\n");

  struct Case {
    os::URLPtr url;
    std::string reason;
  };
  // Both failures share domain and code, so only the reason tells a missing file from a URL that
  // is not a file URL.
  for (const Case& c : {Case{os::URL::fileURL(dir + "/missing.bin"), "File URL not reachable."},
                        Case{os::URL::parse("http://h/x.png"), "Expected URL to be a file URL"}}) {
    // Each case gets a fresh form, so the isEmpty check below proves that a refused file leaves no
    // half-added part behind.
    SDPStreamingMultipartFormData other(os::net::URLRequest(os::URL::parse("http://h/")), 4);
    os::ErrorPtr e;
    EXPECT_FALSE(other.appendPartWithFileURL(c.url, "f", &e));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->domain(), SDPURLRequestSerializationErrorDomain);
    EXPECT_EQ(e->code(), os::net::kURLErrorBadURL);
    EXPECT_EQ(e->localizedFailureReason(), c.reason);
    EXPECT_TRUE(other.bodyStream()->isEmpty());
  }
}

// A stream that fails at once.
class FailingStream : public os::foundation::InputStream {
 public:
  void open() override { setStreamStatus(os::foundation::StreamStatus::Open); }
  // Status and error are set before −1 is returned, so a reader that sees the −1 can fetch the
  // error at once.
  long read(std::uint8_t*, std::size_t) override {
    setStreamStatus(os::foundation::StreamStatus::Error);
    setStreamError(os::Error::make("test", 9));
    return -1;
  }
};

TEST(SDPMultipartTest, AFailedPartReadIsReportedNeverReadAsTheEnd) {
  SDPStreamingMultipartFormData form(os::net::URLRequest(os::URL::parse("http://h/")), 4);
  form.setBoundary("B");
  form.appendPartWithInputStream(std::make_shared<FailingStream>(), "s", "s.bin", 5,
                                 "application/octet-stream");
  auto stream = form.requestByFinalizingMultipartFormData().HTTPBodyStream();
  stream->open();
  std::uint8_t buffer[4096];
  // The part fails within this read before the read has handed back any
  // byte: −1, not 0 (which the transport would take for a complete body).
  EXPECT_EQ(stream->read(buffer, sizeof buffer), -1);
  // The failure has to stick: a second read must not go on to the closing boundary or report the
  // end.
  EXPECT_EQ(stream->read(buffer, sizeof buffer), -1);
  ASSERT_NE(stream->streamError(), nullptr);
  // The code 9 comes from FailingStream, so the part's own error must reach the outer stream.
  EXPECT_EQ(stream->streamError()->code(), 9);
}

TEST(SDPMultipartTest, WritingTheBodyToAFileReportsOnTheMainQueue) {
  os::net::URLRequest request = build(os::Value::dict({{"a", "1"}}));
  std::string path = os::foundation::FileManager::temporaryDirectory() + "/body.txt";
  bool done = false;
  // The error starts out non-null, so the later check for null also proves that the handler stored
  // its own result.
  os::ErrorPtr error = os::Error::make("unset", 0);
  auto serializer = SDPHTTPRequestSerializer::serializer();
  auto stripped = serializer->requestWithMultipartFormRequest(request, os::URL::fileURL(path),
                                                              [&](os::ErrorPtr e) {
                                                                error = e;
                                                                done = true;
                                                              });
  EXPECT_EQ(stripped.HTTPBodyStream(), nullptr);
  // The handler is delivered on the main queue, which has to be run here until the handler sets
  // the flag.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done; }));
  EXPECT_EQ(error, nullptr);
  auto written = os::foundation::FileManager::dataWithContentsOfFile(path);
  ASSERT_TRUE(written);
  // The boundary ends in random digits, so only the start of "--Boundary+" is compared.
  EXPECT_EQ(os::stringFromData(*written).substr(0, 5), "--Bou");
}

}  // namespace
