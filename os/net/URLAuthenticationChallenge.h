// os::net::URLAuthenticationChallenge (NSURLAuthenticationChallenge) and its
// answers: a session delegate answers through a completion block with a
// disposition, a connection delegate through the challenge's sender.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/net/URLCredential.h"
#include "os/net/URLProtectionSpace.h"
#include "os/net/URLResponse.h"

namespace os::net {

// The values match the numbering of NSURLSessionAuthChallengeDisposition, so keep them when adding
// or reordering cases. In the block sender's overrides below only UseCredential carries a
// credential; the others pass a null one.
enum class URLSessionAuthChallengeDisposition {
  UseCredential = 0,
  PerformDefaultHandling = 1,
  CancelAuthenticationChallenge = 2,
  RejectProtectionSpace = 3,
};

using AuthChallengeCompletion =
    std::function<void(URLSessionAuthChallengeDisposition, URLCredentialPtr)>;

// Declared ahead because the two types refer to each other: the sender's methods take a challenge
// by reference, while the challenge holds a shared pointer to its sender.
class URLAuthenticationChallenge;

// The answers of the connection API (NSURLAuthenticationChallengeSender).
class URLAuthenticationChallengeSender {
 public:
  virtual ~URLAuthenticationChallengeSender() = default;
  virtual void useCredential(URLCredentialPtr credential,
                             const URLAuthenticationChallenge& challenge) = 0;
  virtual void continueWithoutCredentialForAuthenticationChallenge(
      const URLAuthenticationChallenge& challenge) = 0;
  virtual void cancelAuthenticationChallenge(const URLAuthenticationChallenge& challenge) = 0;
  virtual void performDefaultHandlingForAuthenticationChallenge(
      const URLAuthenticationChallenge& challenge) = 0;
  virtual void rejectProtectionSpaceAndContinueWithChallenge(
      const URLAuthenticationChallenge& challenge) = 0;
};

// One question put to a delegate. It has only const accessors, so nothing changes after
// construction; a retry with a higher failure count needs a new challenge object.
class URLAuthenticationChallenge : public os::Object {
 public:
  URLAuthenticationChallenge(URLProtectionSpace protectionSpace,
                             URLCredentialPtr proposedCredential, long previousFailureCount,
                             URLResponsePtr failureResponse, os::ErrorPtr error,
                             std::shared_ptr<URLAuthenticationChallengeSender> sender)
      : space_(std::move(protectionSpace)),
        proposed_(std::move(proposedCredential)),
        previousFailureCount_(previousFailureCount),
        failureResponse_(std::move(failureResponse)),
        error_(std::move(error)),
        sender_(std::move(sender)) {}

  // The accessors below that return references point into this object, so their results hold only
  // while the challenge lives; copy a shared pointer to keep what it points to for longer.
  const URLProtectionSpace& protectionSpace() const { return space_; }
  const URLCredentialPtr& proposedCredential() const { return proposed_; }
  long previousFailureCount() const { return previousFailureCount_; }
  const URLResponsePtr& failureResponse() const { return failureResponse_; }
  const os::ErrorPtr& error() const { return error_; }
  const std::shared_ptr<URLAuthenticationChallengeSender>& sender() const { return sender_; }

  std::string className() const override { return "NSURLAuthenticationChallenge"; }

 private:
  URLProtectionSpace space_;
  URLCredentialPtr proposed_;
  long previousFailureCount_;
  URLResponsePtr failureResponse_;
  os::ErrorPtr error_;
  // Shared ownership keeps the sender alive as long as the challenge, so a delegate that holds on
  // to the challenge can still answer later.
  std::shared_ptr<URLAuthenticationChallengeSender> sender_;
};

using URLAuthenticationChallengePtr = std::shared_ptr<URLAuthenticationChallenge>;

// A sender whose answers go to a completion block, as dispositions; the
// first answer counts. continueWithoutCredential is default handling.
class URLAuthenticationChallengeBlockSender : public URLAuthenticationChallengeSender {
 public:
  // An empty completion is accepted: answer() tests for it, and the answer is then just dropped.
  explicit URLAuthenticationChallengeBlockSender(AuthChallengeCompletion completion)
      : completion_(std::move(completion)) {}
  // The challenge argument is ignored in this and the other overrides. The sender answers once in
  // its lifetime, so each challenge needs a sender of its own.
  void useCredential(URLCredentialPtr credential, const URLAuthenticationChallenge&) override {
    answer(URLSessionAuthChallengeDisposition::UseCredential, std::move(credential));
  }
  void continueWithoutCredentialForAuthenticationChallenge(
      const URLAuthenticationChallenge&) override {
    answer(URLSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
  }
  void cancelAuthenticationChallenge(const URLAuthenticationChallenge&) override {
    answer(URLSessionAuthChallengeDisposition::CancelAuthenticationChallenge, nullptr);
  }
  void performDefaultHandlingForAuthenticationChallenge(
      const URLAuthenticationChallenge&) override {
    answer(URLSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
  }
  void rejectProtectionSpaceAndContinueWithChallenge(const URLAuthenticationChallenge&) override {
    answer(URLSessionAuthChallengeDisposition::RejectProtectionSpace, nullptr);
  }
  void answer(URLSessionAuthChallengeDisposition disposition, URLCredentialPtr credential) {
    // exchange() sets the flag and returns its old value in one atomic step, so when two threads
    // answer at once just one sees false and goes on. If a delegate cancels and then calls
    // useCredential, the second call finds true and returns, and the completion has run once, with
    // CancelAuthenticationChallenge.
    if (answered_.exchange(true)) return;
    if (completion_) completion_(disposition, std::move(credential));
  }

 private:
  AuthChallengeCompletion completion_;
  std::atomic<bool> answered_{false};
};

}  // namespace os::net
