// _MVWebImageSetter: the per-view record of a view image setter: the URL the
// view was last asked to show, its running operation, and a sentinel that
// tells a current result from a superseded one. Every new URL, cancel,
// stored operation and the record's disposal bump the sentinel.
//
// Thread-safe: the URL and operation are guarded by one lock; the sentinel
// is atomic. Kept on its view as an associated value.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/dispatch/Queue.h"
#include "platform/image/MVWebImageFlags.h"
#include "platform/image/MVWebImageOperation.h"

class MVWebImageManager;

class _MVWebImageSetter : public os::Object {
 public:
  static constexpr const char* kSetterQueueLabel = "com.tovalin.webimage.setter";
  static constexpr const char* kErrorDomain = "com.tovalin.webimage";

  ~_MVWebImageSetter() override;

  os::URLPtr imageURL() const;
  std::int32_t sentinel() const { return sentinel_; }
  // Cancels the running operation, stores the URL, bumps the sentinel;
  // answers the new sentinel.
  std::int32_t cancelWithNewURL(os::URLPtr url);
  void cancel() { cancelWithNewURL(nullptr); }
  // Asks the manager for an operation unless a newer request began since
  // `sentinel`; answers the sentinel the completion must find to be current.
  std::int32_t setOperationWithSentinel(std::int32_t sentinel, const os::URLPtr& url,
                                        MVWebImageFlags options, MVWebImageManager& manager,
                                        MVWebImageProgressBlock progress,
                                        MVWebImageTransformBlock transform,
                                        MVWebImageCompletionBlock completion);

  // The serial queue on which setters talk to the manager.
  static const os::dispatch::QueuePtr& setterQueue();

  std::string className() const override { return "_MVWebImageSetter"; }

 private:
  mutable std::mutex lock_;
  os::URLPtr imageURL_;
  std::shared_ptr<MVWebImageOperation> operation_;
  std::atomic<std::int32_t> sentinel_{0};
};
