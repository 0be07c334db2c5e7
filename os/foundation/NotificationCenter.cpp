/*
 * Delivers posted notifications to registered blocks, either directly on the posting thread or
 * through an observation's queue. Each registration is a shared Observation, owned by the center's
 * list and also by any token or pending delivery that refers to it. Posting picks the targets
 * under the center's mutex and runs them after releasing it, so a block may post, add or remove in
 * turn. Removal takes the record off the list first and then cancels it, which waits for other
 * threads to leave the block. The center's mutex and an observation's mutex are never held
 * together.
 */
#include "os/foundation/NotificationCenter.h"

#include <algorithm>
#include <thread>

#include "os/base/NoDestructor.h"
#include "os/dispatch/Semaphore.h"

namespace os::foundation {

// The fields down to block are set before the record joins the list and do not change afterwards,
// so they are read without a lock. The mutex guards removed, callers and waiters.
struct Observation {
  std::string name;
  const void* sender = nullptr;
  // Identity used by removeObserver; it is only compared, never dereferenced.
  const void* key = nullptr;
  bool weakObserver = false;
  std::weak_ptr<os::Object> observer;
  dispatch::QueuePtr queue;
  NotificationBlock block;

  std::mutex mutex;
  bool removed = false;
  std::vector<std::thread::id> callers;  // threads inside the block now
  std::vector<dispatch::Semaphore> waiters;

  bool matches(const std::string& postedName, const void* postedSender) {
    // An empty name accepts any posted name, and a null sender below accepts any sender.
    if (!name.empty() && name != postedName) return false;
    return !sender || sender == postedSender;
  }

  bool isRemoved() {
    std::lock_guard lock(mutex);
    return removed;
  }

  void deliver(const Notification& notification) {
    // Keeps a weakly held observer alive while the block runs. Being declared first, it is
    // released last, after the mutex is free and the waiters are signalled, so an observer that
    // dies here is destroyed with no lock held.
    std::shared_ptr<os::Object> keepAlive;
    {
      std::lock_guard lock(mutex);
      if (removed) return;
      if (weakObserver) {
        keepAlive = observer.lock();
        if (!keepAlive) return;
      }
      // Entered under the same lock as the test of removed: either cancel sees this thread inside,
      // or this thread sees the removal and never enters the block.
      callers.push_back(std::this_thread::get_id());
    }
    block(notification);
    std::vector<dispatch::Semaphore> wake;
    {
      std::lock_guard lock(mutex);
      // Erases a single entry, because a block that posts again can be entered twice by one
      // thread: with [T, T] the inner call leaves [T], and the outer one is still counted.
      auto it = std::find(callers.begin(), callers.end(), std::this_thread::get_id());
      if (it != callers.end()) callers.erase(it);
      // Every waiter is woken on each exit, even if more threads are inside; cancel looks again
      // and waits anew if it must.
      wake.swap(waiters);
    }
    for (auto& s : wake) s.signal();
  }

  // Marks the observation removed and waits until no other thread is inside
  // its block (calls on this thread, further up the stack, are not waited
  // for: that would never end).
  void cancel() {
    auto self = std::this_thread::get_id();
    while (true) {
      // A new semaphore for each round, since deliver empties the waiters list when it signals.
      dispatch::Semaphore done(0);
      {
        std::lock_guard lock(mutex);
        removed = true;
        // With callers [A, B] and cancel called on A, B counts as another thread and is waited
        // for; once only [A] is left, cancel returns although A is still in the block.
        bool othersInside =
            std::any_of(callers.begin(), callers.end(), [&](auto id) { return id != self; });
        if (!othersInside) return;
        // Queued under the same lock as the check, so a thread leaving before the wait begins
        // still signals this semaphore and the wake-up is not lost.
        waiters.push_back(done);
      }
      done.wait();
    }
  }
};

namespace {

// Kinds without shared storage yield nullptr, so a notification about a string, say, reaches only
// observations that name no sender.
const void* identityOf(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Object:
      return v.object().get();
    case Value::Kind::Array:
      return v.arrayStorage().get();
    case Value::Kind::Dict:
      return v.dictStorage().get();
    default:
      return nullptr;
  }
}

}  // namespace

// --- ObservationToken ---------------------------------------------------------

ObservationToken::ObservationToken(std::weak_ptr<NotificationCenter*> center,
                                   std::shared_ptr<Observation> observation)
    : center_(std::move(center)), observation_(std::move(observation)) {}

ObservationToken::ObservationToken(ObservationToken&& other) noexcept
    : center_(std::move(other.center_)), observation_(std::move(other.observation_)) {}

ObservationToken& ObservationToken::operator=(ObservationToken&& other) noexcept {
  // Without this test, assigning a token to itself would cancel its own observation.
  if (this != &other) {
    reset();
    center_ = std::move(other.center_);
    observation_ = std::move(other.observation_);
  }
  return *this;
}

ObservationToken::~ObservationToken() { reset(); }

void ObservationToken::reset() {
  if (!observation_) return;
  // Moved to a local first, so the token is already empty while the removal waits, and a second
  // reset does nothing.
  std::shared_ptr<Observation> observation = std::move(observation_);
  observation_.reset();
  // center_ watches a small handle owned by the center, which expires with it; a token that
  // outlives its center then cancels the observation directly.
  if (auto center = center_.lock()) {
    (*center)->remove(observation);
  } else {
    observation->cancel();
  }
}

bool ObservationToken::isActive() const { return observation_ && !observation_->isRemoved(); }

// --- NotificationCenter -----------------------------------------------------------

NotificationCenter& NotificationCenter::defaultCenter() {
  static os::NoDestructor<NotificationCenter> center;  // lives as long as the process
  return *center;
}

NotificationCenter::NotificationCenter() : self_(std::make_shared<NotificationCenter*>(this)) {}

NotificationCenter::~NotificationCenter() {
  // Dropped first, so that tokens reset from here on no longer reach for the center.
  self_.reset();
  std::vector<std::shared_ptr<Observation>> all;
  {
    std::lock_guard lock(mutex_);
    // Taken out of the list so that cancel can wait without the mutex, which a running block may
    // need before it can finish.
    all.swap(observations_);
  }
  for (auto& o : all) o->cancel();
}

void NotificationCenter::add(std::shared_ptr<Observation> observation) {
  std::lock_guard lock(mutex_);
  observations_.push_back(std::move(observation));
}

void NotificationCenter::remove(const std::shared_ptr<Observation>& observation) {
  {
    std::lock_guard lock(mutex_);
    observations_.erase(std::remove(observations_.begin(), observations_.end(), observation),
                        observations_.end());
  }
  // Runs even if the record was already off the list, so the caller still waits for a delivery in
  // progress.
  observation->cancel();
}

ObservationToken NotificationCenter::addObserverForName(std::string name, const os::Object* sender,
                                                        dispatch::QueuePtr queue,
                                                        NotificationBlock block) {
  if (!block) return ObservationToken();
  auto o = std::make_shared<Observation>();
  o->name = std::move(name);
  o->sender = sender;
  // The record's own address serves as the key, since there is no observer object; removal
  // normally goes through the token.
  o->key = o.get();
  o->queue = std::move(queue);
  o->block = std::move(block);
  add(o);
  return ObservationToken(self_, o);
}

void NotificationCenter::addObserver(const void* observer, std::string name,
                                     const os::Object* sender, NotificationBlock block,
                                     dispatch::QueuePtr queue) {
  if (!block || !observer) return;
  auto o = std::make_shared<Observation>();
  o->name = std::move(name);
  o->sender = sender;
  // Nothing tracks the observer's lifetime here, so the observation stays until it is removed by
  // this address.
  o->key = observer;
  o->queue = std::move(queue);
  o->block = std::move(block);
  add(std::move(o));
}

void NotificationCenter::addObserver(const std::shared_ptr<os::Object>& observer, std::string name,
                                     const os::Object* sender, NotificationBlock block,
                                     dispatch::QueuePtr queue) {
  if (!block || !observer) return;
  auto o = std::make_shared<Observation>();
  o->name = std::move(name);
  o->sender = sender;
  // The raw address is kept beside the weak reference so that removeObserver can find the record
  // by pointer.
  o->key = observer.get();
  o->weakObserver = true;
  o->observer = observer;
  o->queue = std::move(queue);
  o->block = std::move(block);
  add(std::move(o));
}

void NotificationCenter::removeObserver(const void* observer) {
  removeObserver(observer, std::string(), nullptr);
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name,
                                        const os::Object* sender) {
  if (!observer) return;
  std::vector<std::shared_ptr<Observation>> removed;
  {
    std::lock_guard lock(mutex_);
    auto keep =
        std::stable_partition(observations_.begin(), observations_.end(), [&](const auto& o) {
          // An empty name or null sender in the request is a wildcard, but not the other way
          // round: asking to remove "A" leaves an observation registered with an empty name in
          // place.
          bool match = o->key == observer && (name.empty() || o->name == name) &&
                       (!sender || o->sender == sender);
          return !match;
        });
    removed.assign(keep, observations_.end());
    observations_.erase(keep, observations_.end());
  }
  for (auto& o : removed) o->cancel();
}

void NotificationCenter::post(const std::string& name, const Value& object, const Value& userInfo) {
  post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification& notification) {
  const void* sender = identityOf(notification.object);
  std::vector<std::shared_ptr<Observation>> targets;
  std::vector<std::shared_ptr<Observation>> gone;  // released after unlocking
  {
    std::lock_guard lock(mutex_);
    // Drop observations whose weakly held observer is gone.
    auto keep = std::stable_partition(
        observations_.begin(), observations_.end(),
        [](const auto& o) { return !(o->weakObserver && o->observer.expired()); });
    gone.assign(keep, observations_.end());
    observations_.erase(keep, observations_.end());
    // The targets are a snapshot in registration order: an observer added by a block misses this
    // notification, and one removed before its turn is skipped by deliver.
    for (const auto& o : observations_) {
      if (o->matches(notification.name, sender)) targets.push_back(o);
    }
  }
  for (const auto& o : targets) {
    if (o->queue) {
      // The closure owns the record and a copy of the notification, as it may run after post has
      // returned; if the observation is removed before that, deliver does nothing.
      o->queue->async([o, notification] { o->deliver(notification); });
    } else {
      o->deliver(notification);
    }
  }
}

}  // namespace os::foundation
