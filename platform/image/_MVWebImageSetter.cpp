/*
 * Keeps one view's load current by counting. A new URL, a stored operation and disposal each raise
 * sentinel_, and a caller compares the number it was given with the present one to learn whether
 * its request still stands. The normal order is cancelWithNewURL, then setOperationWithSentinel
 * with the number it returned. Both swap operations under lock_ and cancel outside it.
 */
#include "platform/image/_MVWebImageSetter.h"

#include <utility>

#include "os/base/NoDestructor.h"
#include "platform/image/MVWebImageManager.h"

_MVWebImageSetter::~_MVWebImageSetter() {
  ++sentinel_;
  if (operation_) operation_->cancel();
}

os::URLPtr _MVWebImageSetter::imageURL() const {
  std::lock_guard<std::mutex> guard(lock_);
  return imageURL_;
}

std::int32_t _MVWebImageSetter::cancelWithNewURL(os::URLPtr url) {
  std::shared_ptr<MVWebImageOperation> previous;
  std::int32_t sentinel;
  {
    std::lock_guard<std::mutex> guard(lock_);
    previous = std::move(operation_);
    operation_.reset();
    imageURL_ = std::move(url);
    sentinel = ++sentinel_;
  }
  // Cancelled after the lock is released: lock_ is not recursive, so a callback that came back
  // into this setter would deadlock.
  if (previous) previous->cancel();
  return sentinel;
}

std::int32_t _MVWebImageSetter::setOperationWithSentinel(
    std::int32_t sentinel, const os::URLPtr& url, MVWebImageFlags options,
    MVWebImageManager& manager, MVWebImageProgressBlock progress,
    MVWebImageTransformBlock transform, MVWebImageCompletionBlock completion) {
  if (sentinel != sentinel_) {
    if (completion) {
      completion(nullptr, url, MVWebImageOriginNone, MVWebImagePhaseCancelled, nullptr);
    }
    return sentinel_;
  }
  auto operation = manager.requestImageWithURL(url, options, std::move(progress),
                                               std::move(transform), completion);
  if (!operation && completion) {
    completion(nullptr, url, MVWebImageOriginNone, MVWebImagePhaseFinished,
               os::Error::withDescription(kErrorDomain, -1, "MVWebImageOperation create failed."));
  }
  std::shared_ptr<MVWebImageOperation> stale;
  std::int32_t result;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Checked again because the manager was called without the lock. If the sentinel was 3 and a
    // new URL made it 4 meanwhile, the new operation is the one cancelled, and the returned 3 no
    // longer matches.
    if (sentinel == sentinel_) {
      stale = std::move(operation_);
      operation_ = operation;
      result = ++sentinel_;
    } else {
      stale = operation;
      result = sentinel;
    }
  }
  if (stale) stale->cancel();
  return result;
}

const os::dispatch::QueuePtr& _MVWebImageSetter::setterQueue() {
  static os::NoDestructor<os::dispatch::QueuePtr> queue(
      os::dispatch::makeSerialQueue(kSetterQueueLabel, os::dispatch::globalQueue()));
  return *queue;
}
