// ROZNetTool: the older connection-based scrambled transport. It POSTs the
// scrambled parameters on a run-loop URL connection and hands the reply,
// gunzipped and parsed as JSON (no unscrambling), to its success block once
// the body is complete; a failed connection goes to the failure block. One
// pair of blocks serves every request, so it carries one request at a time.
// Nothing in the system calls it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/net/URLConnection.h"

class ROZNetTool : public os::net::URLConnectionDelegate,
                   public std::enable_shared_from_this<ROZNetTool> {
 public:
  using Success = std::function<void(const os::Value& responseObject)>;
  using Failure = std::function<void(const os::ErrorPtr& error)>;

  static std::shared_ptr<ROZNetTool> sharedInstance();
  static void distroyInstance();

  // Starts the request on the calling thread's run loop; a second request
  // before the first answers takes over the blocks.
  void POST(const std::string& URLString, const os::Value& parameters, Success success,
            Failure failure);

  Success successBlock;
  Failure failureBlock;

  void connection_didReceiveResponse(const os::net::URLConnectionPtr& connection,
                                     const os::net::URLResponsePtr& response) override;
  void connection_didReceiveData(const os::net::URLConnectionPtr& connection,
                                 const os::Data& data) override;
  void connectionDidFinishLoading(const os::net::URLConnectionPtr& connection) override;
  void connection_didFailWithError(const os::net::URLConnectionPtr& connection,
                                   const os::ErrorPtr& error) override;

 private:
  os::Data body_;
};
