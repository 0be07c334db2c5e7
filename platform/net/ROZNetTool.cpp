/*
 * Sends one POST through a URL connection and gathers the reply in delegate callbacks that share
 * body_ and the two stored blocks. POST stores the blocks and empties the buffer, the response
 * callback empties it again, the data callback appends to it, and the finish callback decodes the
 * whole and calls the success block. The shared instance sits in a mutex-guarded slot, so it can
 * be dropped and made anew.
 */
#include "platform/net/ROZNetTool.h"

#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "platform/net/DecodeGzipBase64.h"
#include "platform/net/MVEndpointTable.h"

namespace {

struct NetToolSlot {
  std::mutex lock;
  std::shared_ptr<ROZNetTool> instance;
};

NetToolSlot& netToolSlot() {
  static os::NoDestructor<NetToolSlot> state;
  return *state;
}

}  // namespace

std::shared_ptr<ROZNetTool> ROZNetTool::sharedInstance() {
  auto& state = netToolSlot();
  std::lock_guard<std::mutex> lock(state.lock);
  if (!state.instance) state.instance = std::make_shared<ROZNetTool>();
  return state.instance;
}

// Gives up only the slot's reference: a caller still holding the pointer keeps the old tool alive,
// while the next sharedInstance() builds a new one.
void ROZNetTool::distroyInstance() {
  auto& state = netToolSlot();
  std::lock_guard<std::mutex> lock(state.lock);
  state.instance.reset();
}

void ROZNetTool::POST(const std::string& URLString, const os::Value& parameters, Success success,
                      Failure failure) {
  successBlock = std::move(success);
  failureBlock = std::move(failure);
  body_.clear();
  os::net::URLRequest request(os::URL::parse(URLString),
                              os::net::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 10);
  request.setValue(std::string("text/html"), "Content-Type");
  request.setHTTPBody(DecodeGzipBase64::codingJSON(parameters));
  request.setHTTPMethod("POST");
  if (MVEndpointTable::isRead(URLString)) request.setHTTPShouldSendAtMostOnce(false);
  os::net::URLConnection::connectionWithRequest(request, shared_from_this());
}

void ROZNetTool::connection_didReceiveResponse(const os::net::URLConnectionPtr&,
                                               const os::net::URLResponsePtr&) {
  os::log("*********************请求开始*********************");
  body_.clear();
}

void ROZNetTool::connection_didReceiveData(const os::net::URLConnectionPtr&, const os::Data& data) {
  // A chunk alone is no complete gzip stream: the body is decoded once it
  // has all arrived.
  body_.insert(body_.end(), data.begin(), data.end());
}

void ROZNetTool::connectionDidFinishLoading(const os::net::URLConnectionPtr&) {
  os::Data body;
  // The swap takes the bytes without copying them and leaves body_ empty for the next reply.
  body.swap(body_);
  const os::Value object = DecodeGzipBase64::roz_decodingJSON(body);
  if (successBlock) successBlock(object);
}

void ROZNetTool::connection_didFailWithError(const os::net::URLConnectionPtr&,
                                             const os::ErrorPtr& error) {
  os::log("***********************请求失败**************");
  // A null error is logged as "(null)" and still reaches the failure block as null.
  os::log("失败信息: %@", error ? error->description() : std::string("(null)"));
  if (failureBlock) failureBlock(error);
}
