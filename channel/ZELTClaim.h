// ZELTClaim: the claims of the channel's stores and gift pop-ups (a reward
// the player takes with a tap), listed once, and the one rule every claim
// keeps when its outcome is unknown.
//
// A claim is settled only by a well-formed answer of the server: a 2xx
// reply whose body is a JSON dictionary (a "status" "200" accepts, anything
// else, a missing status too, refuses). Every other end but one that
// provably never reached the server leaves the outcome unknown
// (ZELTNetworkManager::outcomeUnknown: the connection lost after the work, a
// time-out, a status outside 2xx, a body cut short or no JSON; and a JSON
// text that is no dictionary): the server may have given the reward. Such an end is no failure and
// shows no failure text: the claim's screen keeps the claim's control held off, loads its claim
// state again with the load it shows that state with (paths()), and only then offers the control
// again, or shows the reward claimed. A claim that never reached the server fails as any request
// does (the client's text in the HUD) and its control is offered again at once.
//
// Every claim goes through send(); a path missing from paths() is logged.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

class ZELTClaim {
 public:
  // A claim path and the load its screen shows the claim's state with.
  struct Path {
    const char* claim;
    const char* stateLoad;
  };
  // Every claim of the channel's screens.
  static const std::vector<Path>& paths();
  // The entry of a claim path (the part of an address after the last "/"
  // but one, e.g. "store/getgm"); nullptr for none.
  static const Path* find(std::string_view claimPath);

  // Whether a reply is a well-formed answer of a claim (above).
  static bool isAnswer(const os::Value& reply);

  using Answered = std::function<void(const os::Value& reply)>;
  // The claim never reached the server: the client's failure text.
  using Failed = std::function<void(const os::Value& message)>;
  // The outcome is unknown: reload the state, then offer the control.
  using Unknown = std::function<void()>;

  enum class Method { GET, POST };
  // Sends the claim (GET: the whole address, fields nil; POST: the fields as
  // a form) through ZELTNetworkManager and calls exactly one block: answered
  // with a well-formed answer, failed for a claim that never reached the
  // server (after the client's HUD for a POST), unknown for everything else.
  // A GET's blocks run on the main queue; a POST's answered runs on the
  // channel session's queue, its failed and unknown on the main queue.
  static void send(Method method, const std::string& url, const os::Value& fields,
                   Answered answered, Failed failed, Unknown unknown);
};
