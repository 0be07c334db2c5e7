/*
 * Sends reward claims and sorts each result into answered, failed or unknown. The address is
 * reduced to its claim path, which serves only the table lookup and the log lines; the request
 * itself uses the full address. A reply that is no dictionary takes the same route as an outcome
 * the network manager reports as unknown, so callers reload their state in one place.
 */
#include "channel/ZELTClaim.h"

#include "channel/ZELTNetworkManager.h"
#include "os/base/Log.h"
#include "os/base/URL.h"
#include "os/dispatch/Queue.h"

const std::vector<ZELTClaim::Path>& ZELTClaim::paths() {
  static const std::vector<Path> kPaths = {
      // the activity hall's privilege pages
      {"store/getgm", "store/gmgoods"},
      {"store/getvip", "store/vipgoods"},
      // the resource hall's goods cards
      {"infiniteres/getcoin", "infiniteres/goodsnew"},
      {"infiniteres/getwelfare", "infiniteres/goodsnew"},
      {"infiniteres/getsuperwelfare", "infiniteres/goodsnew"},
      // the resource hall's turntables: the spins and the extra prize
      {"infiniteres/getwelfareturntable", "infiniteres/welfareturntable"},
      {"infiniteres/getsuperwelfareturntable", "infiniteres/superwelfareturntable"},
      {"infiniteres/getsuperprop", "infiniteres/superwelfareturntable"},
      // the gift pop-ups and the voucher tab's daily gift
      {"luck/get", "luck/index"},
      // the free-video reward
      {"freevideogift/get", "freevideogift/index"},
  };
  return kPaths;
}

// The result points into the static table, so it stays valid after the call and is not the
// caller's to free.
const ZELTClaim::Path* ZELTClaim::find(std::string_view claimPath) {
  for (const Path& path : paths()) {
    if (claimPath == path.claim) return &path;
  }
  return nullptr;
}

bool ZELTClaim::isAnswer(const os::Value& reply) { return reply.isDict(); }

namespace {

// The last two segments of an address's path ("store/getgm").
std::string claimPathOf(const std::string& url) {
  const os::URLPtr address = os::URL::parse(url);
  const std::string path = address ? address->path() : std::string();
  const std::size_t last = path.rfind('/');
  // A slash at index 0 must stop here, since last - 1 would wrap around. For "/api/store/getgm"
  // last is 10 and before is 4, which leaves "store/getgm".
  if (last == std::string::npos || last == 0) return path;
  const std::size_t before = path.rfind('/', last - 1);
  return path.substr(before == std::string::npos ? 0 : before + 1);
}

}  // namespace

void ZELTClaim::send(Method method, const std::string& url, const os::Value& fields,
                     Answered answered, Failed failed, Unknown unknown) {
  const std::string path = claimPathOf(url);
  // An unlisted path is only logged; the claim is still sent.
  if (!find(path)) os::log("ZELTClaim: %@ is no listed claim", os::Value(path));
  auto ended = [path, unknown](const os::Value& message) {
    os::log("claim %@ ended without an answer (%@): its state is loaded again", os::Value(path),
            message);
    // The screens' state lives on the main queue.
    os::dispatch::mainQueue()->async([unknown] {
      if (unknown) unknown();
    });
  };
  auto replied = [answered = std::move(answered), ended](const os::Value& reply) {
    if (!isAnswer(reply)) {
      // The text for code 0 goes to the log alone, as unknown takes no message.
      ended(ZELTNetworkManager::showErrorInfoWithStatusCode(0));
      return;
    }
    if (answered) answered(reply);
  };
  if (method == Method::GET) {
    ZELTNetworkManager::getWithURL(
        url, os::Value(), std::move(replied),
        [failed = std::move(failed)](const os::Value& message) {
          if (failed) failed(message);
        },
        ended);
    return;
  }
  ZELTNetworkManager::PostWithURL(
      url, fields, std::move(replied),
      [failed = std::move(failed)](const os::Value& message) {
        // The queued block copies failed and message because it runs after this callback may have
        // returned.
        os::dispatch::mainQueue()->async([failed, message] {
          if (failed) failed(message);
        });
      },
      ended);
}
