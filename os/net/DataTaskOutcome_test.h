// Test helper: runs a data task with a completion handler on a session whose
// delegate queue is the main queue, and keeps what the handler received.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "os/dispatch/Testing.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLSession.h"

namespace os::net {

// The outcome of a task run with a completion handler.
struct DataTaskOutcome {
  std::optional<os::Data> data;
  URLResponsePtr response;
  os::ErrorPtr error;
  bool done = false;

  std::string body() const { return data ? os::stringFromData(*data) : "<nil>"; }
  int status() const {
    auto http = asHTTPResponse(response);
    return http ? http->statusCode() : 0;
  }
  std::int64_t code() const { return error ? error->code() : 0; }
};

// Resumes a data task for the request and runs the main queue until its
// handler has run (a test failure after 20 s of waiting). The session must
// deliver on the main queue: the handler writes the outcome unlocked.
inline DataTaskOutcome runDataTask(const URLSessionPtr& session, const URLRequest& request) {
  auto outcome = std::make_shared<DataTaskOutcome>();
  auto task = session->dataTaskWithRequest_completionHandler(
      request,
      [outcome](std::optional<os::Data> data, URLResponsePtr response, os::ErrorPtr error) {
        outcome->data = std::move(data);
        outcome->response = std::move(response);
        outcome->error = std::move(error);
        outcome->done = true;
      });
  task->resume();
  EXPECT_TRUE(os::testing::runMainUntil([&] { return outcome->done; }));
  return *outcome;
}

}  // namespace os::net
