// os::foundation::NotificationCenter: named notifications between parts of
// the program (NSNotificationCenter).
//
// An observation matches a name ("" matches every name) and optionally one
// sender (compared by identity with the posted object: the referenced
// os::Object, or the storage of an array or dictionary value). A post calls
// every matching observation's block: on the posting thread, at once, unless
// the observation was made with a queue, in which case the call is queued
// there (queue->async).
//
// Removal is final: once removeObserver (or the destruction of an
// ObservationToken) returns, the block is never called again, even for a post
// already under way on another thread or a call already queued; a call that
// is running on another thread at that moment is waited for (a wait on the
// main thread keeps running main-queue work). A block may remove its own
// observation, or others, and may post. The centre never holds its lock while
// calling out. (Two blocks running on two threads that each remove the
// other's observation would wait for each other: don't.)
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "os/dispatch/Queue.h"

namespace os::foundation {

struct Notification {
  std::string name;
  Value object;
  Value userInfo;
};

using NotificationBlock = std::function<void(const Notification&)>;

class NotificationCenter;
struct Observation;

// Owns one observation: destroying (or reset()) removes it. Move-only.
class ObservationToken {
 public:
  ObservationToken() = default;
  ObservationToken(ObservationToken&& other) noexcept;
  ObservationToken& operator=(ObservationToken&& other) noexcept;
  ObservationToken(const ObservationToken&) = delete;
  ObservationToken& operator=(const ObservationToken&) = delete;
  ~ObservationToken();

  // Removes the observation now (nothing when already removed or empty).
  void reset();
  // True while it holds an observation that was not removed.
  bool isActive() const;

 private:
  friend class NotificationCenter;
  ObservationToken(std::weak_ptr<NotificationCenter*> center,
                   std::shared_ptr<Observation> observation);
  std::weak_ptr<NotificationCenter*> center_;
  std::shared_ptr<Observation> observation_;
};

class NotificationCenter {
 public:
  static NotificationCenter& defaultCenter();

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // A block observation owned by the returned token (addObserverForName:
  // object:queue:usingBlock:). An empty block observes nothing.
  [[nodiscard]] ObservationToken addObserverForName(std::string name, const os::Object* sender,
                                                    dispatch::QueuePtr queue,
                                                    NotificationBlock block);

  // An observation kept for an observer key (addObserver:selector:name:
  // object:) until removeObserver is called with the key. The key is only an identity;
  // the observer must remove itself before it goes away.
  void addObserver(const void* observer, std::string name, const os::Object* sender,
                   NotificationBlock block, dispatch::QueuePtr queue = nullptr);
  // The same for an object held weakly: once the observer is destroyed its
  // blocks are never called (and the observation is dropped), and during a
  // call the observer is kept alive. Keyed by the object's address.
  void addObserver(const std::shared_ptr<os::Object>& observer, std::string name,
                   const os::Object* sender, NotificationBlock block,
                   dispatch::QueuePtr queue = nullptr);

  // Removes every observation of the observer key.
  void removeObserver(const void* observer);
  // Removes the observer's observations of that name ("" = any name) and
  // sender (nullptr = any sender).
  void removeObserver(const void* observer, const std::string& name, const os::Object* sender);

  // Posts to every matching observation (postNotificationName:object:
  // userInfo:). Observations added during the post are not called by it.
  void post(const std::string& name, const Value& object = Value(),
            const Value& userInfo = Value());
  void post(const Notification& notification);

 private:
  friend class ObservationToken;
  void add(std::shared_ptr<Observation> observation);
  void remove(const std::shared_ptr<Observation>& observation);

  std::mutex mutex_;
  std::vector<std::shared_ptr<Observation>> observations_;
  // Tokens reach the centre through this; it expires with the centre.
  std::shared_ptr<NotificationCenter*> self_;
};

}  // namespace os::foundation
