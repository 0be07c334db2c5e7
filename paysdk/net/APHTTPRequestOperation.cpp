/*
 * Decides whether a finished HTTP exchange counts as a success, and reports the outcome through a
 * success or failure block. The rules sit in one process-wide registry keyed by class name, where
 * a lookup climbs from a class to its superclasses and merges in additions on the way back.
 * Validation happens when error() is asked for: it checks the response against the rules for
 * className() and keeps the first error it builds. The completion block calls error() and picks
 * the callback from the result. Per-operation state is guarded by lock_ and the registry by its
 * own mutex; where both are held, lock_ is taken first.
 */
#include "paysdk/net/APHTTPRequestOperation.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/foundation/Bundle.h"
#include "os/net/URLError.h"

namespace {

// Must stay equal to the base className() and to the literal used by the header's shorthand
// methods, or they would address different entries.
constexpr const char* kHTTPClass = "APHTTPRequestOperation";

// One class's configuration. A class without a definition of its own answers
// its superclass's; what was added is united with either.
struct ClassEntry {
  // An empty name ends the climb; the base entry is seeded that way.
  std::string superclass;
  // When unset, the codes come from the superclass. Only the base entry is given a set of its own,
  // so other classes differ from it just by additions.
  std::optional<std::set<long>> ownCodes;
  // Needed beside ownTypes because an unset ownTypes has a meaning of its own: with the flag true
  // it says every type is accepted, with the flag false it says to ask the superclass.
  bool definesTypes = false;
  std::optional<std::set<std::string>> ownTypes;
  // Additions are kept apart from the definition, so redefining a class's types doesn't discard
  // them.
  std::set<long> addedCodes;
  std::set<std::string> addedTypes;
};

// Seeds the base class and the JSON class. The JSON entry names no codes, so it answers 200-299
// plus whatever has been added to the base class or to itself.
struct Registry {
  std::mutex mutex;
  std::map<std::string, ClassEntry> classes;
  Registry() {
    ClassEntry http;
    std::set<long> codes;
    for (long code = 200; code < 300; ++code) codes.insert(code);
    http.ownCodes = codes;
    http.definesTypes = true;  // every type
    classes[kHTTPClass] = http;
    ClassEntry json;
    json.superclass = kHTTPClass;
    json.definesTypes = true;
    json.ownTypes = std::set<std::string>{"application/json",         "text/json",
                                          "text/javascript",          "text/html",
                                          "application/octet-stream", "text/plain"};
    classes["APJSONRequestOperation"] = json;
  }
};

// The local static is built on the first call, and only once even when several threads arrive
// together.
Registry& registry() {
  static os::NoDestructor<Registry> instance;
  return *instance;
}

// Called with the registry's mutex held. An unknown class is a subclass of
// this one.
ClassEntry& entryLocked(Registry& r, const std::string& name) {
  // A plain query also inserts the entry it doesn't find. Callers hold the returned reference
  // while the climb may insert more entries, which works because inserting into a std::map leaves
  // references to its elements valid.
  auto it = r.classes.find(name);
  if (it != r.classes.end()) return it->second;
  ClassEntry entry;
  entry.superclass = kHTTPClass;
  return r.classes[name] = entry;
}

// Starts from the class's own codes or the superclass's answer, then adds its own additions. With
// 304 added to the base class, the JSON class answers 200-299 and 304.
std::set<long> codesLocked(Registry& r, const std::string& name, int depth = 0) {
  ClassEntry& entry = entryLocked(r, name);
  std::set<long> codes;
  if (entry.ownCodes) {
    codes = *entry.ownCodes;
  } else if (!entry.superclass.empty() && depth < 32) {
    // The depth limit ends the climb if registrations form a loop, such as two classes naming each
    // other. The mutex is already held and isn't recursive, so this must call the locked variant,
    // not the public method.
    codes = codesLocked(r, entry.superclass, depth + 1);
  }
  codes.insert(entry.addedCodes.begin(), entry.addedCodes.end());
  return codes;
}

// Climbs like codesLocked, but the answer may be nullopt, which callers must tell apart from an
// empty set: the first accepts every type, the second none.
std::optional<std::set<std::string>> typesLocked(Registry& r, const std::string& name,
                                                 int depth = 0) {
  ClassEntry& entry = entryLocked(r, name);
  std::optional<std::set<std::string>> types;
  if (entry.definesTypes) {
    types = entry.ownTypes;
  } else if (!entry.superclass.empty() && depth < 32) {
    types = typesLocked(r, entry.superclass, depth + 1);
  }
  // Additions can't narrow "every type" to a list, so they are left out of a nullopt answer. They
  // stay stored and count as soon as the class is defined with a real set.
  if (types) types->insert(entry.addedTypes.begin(), entry.addedTypes.end());
  return types;
}

}  // namespace

APHTTPRequestOperation::APHTTPRequestOperation(os::net::URLRequest request)
    : APURLConnectionOperation(std::move(request)) {}

// The new operation shares the class-level rules through its class name, but the callback queues
// and the completion block aren't copied here.
std::shared_ptr<APURLConnectionOperation> APHTTPRequestOperation::makeSibling(
    os::net::URLRequest request) const {
  return std::make_shared<APHTTPRequestOperation>(std::move(request));
}

// Requires the operation to be owned by a shared_ptr already; shared_from_this() throws otherwise,
// so this can't be used in a constructor.
std::shared_ptr<APHTTPRequestOperation> APHTTPRequestOperation::selfHTTP() {
  return std::static_pointer_cast<APHTTPRequestOperation>(shared_from_this());
}

// --- class-level configuration -----------------------------------------------

void APHTTPRequestOperation::registerClass(const std::string& className,
                                           const std::string& superclassName) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  // The base class keeps its empty superclass, as it is the root of the climb.
  if (className == kHTTPClass) return;
  // Registering a known class again changes only its superclass; its own types and its additions
  // stay.
  entryLocked(r, className).superclass = superclassName;
}

void APHTTPRequestOperation::defineAcceptableContentTypesFor(
    const std::string& className, std::optional<std::set<std::string>> types) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  ClassEntry& entry = entryLocked(r, className);
  // Set even when types is nullopt: this is how a subclass accepts every type although its
  // superclass has a list.
  entry.definesTypes = true;
  entry.ownTypes = std::move(types);
}

std::set<long> APHTTPRequestOperation::acceptableStatusCodesFor(const std::string& className) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  // Returns a merged copy, so the caller can go on using it after the mutex is released, and later
  // additions don't show up in it.
  return codesLocked(r, className);
}

std::optional<std::set<std::string>> APHTTPRequestOperation::acceptableContentTypesFor(
    const std::string& className) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  return typesLocked(r, className);
}

void APHTTPRequestOperation::addAcceptableStatusCodesFor(const std::string& className,
                                                         const std::set<long>& codes) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  // Added to the named class only. Subclasses pick the codes up on their next lookup, because
  // answers are worked out each time and not cached.
  auto& added = entryLocked(r, className).addedCodes;
  added.insert(codes.begin(), codes.end());
}

void APHTTPRequestOperation::addAcceptableContentTypesFor(const std::string& className,
                                                          const std::set<std::string>& types) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  auto& added = entryLocked(r, className).addedTypes;
  added.insert(types.begin(), types.end());
}

bool APHTTPRequestOperation::canProcessRequestFor(const std::string& className,
                                                  const os::net::URLRequest& request) {
  if (className == kHTTPClass) return true;
  // The lookup takes the registry mutex itself, so it must not be held here.
  auto types = acceptableContentTypesFor(className);
  auto accept = request.valueForHTTPHeaderField("Accept");
  // A subclass that accepts every type has no list to match against, so it answers false here, as
  // it does when the request has no "Accept" header.
  if (!types || !accept) return false;
  for (const std::string& item : os::componentsSeparatedByString(*accept, ",")) {
    // Parameters after ";" are cut off before comparing: "text/plain;q=0.5, application/json"
    // yields "text/plain" and then "application/json". An item without ";" is kept whole, because
    // find() then returns npos.
    std::string type = os::trimWhitespaceAndNewlines(item.substr(0, item.find(';')));
    if (!type.empty() && types->count(type)) return true;
  }
  return false;
}

std::string APHTTPRequestOperation::rangesText(const std::set<long>& codes) {
  std::string text;
  auto it = codes.begin();
  while (it != codes.end()) {
    long first = *it;
    long last = first;
    // Extends the run while the next code is exactly one higher. For 200, 201, 202, 304 it stops
    // at 304 with first 200 and last 202, giving "200-202", and the next round adds ",304". An
    // empty set gives an empty string.
    for (++it; it != codes.end() && *it == last + 1; ++it) last = *it;
    if (!text.empty()) text += ",";
    text += first == last ? os::format("%lu", first) : os::format("%lu-%lu", first, last);
  }
  return text;
}

// --- validation -----------------------------------------------------------------

os::net::HTTPURLResponsePtr APHTTPRequestOperation::HTTPResponse() const {
  return os::net::asHTTPResponse(response());
}

bool APHTTPRequestOperation::hasAcceptableStatusCode() {
  auto response = this->response();
  if (!response) return false;
  auto http = os::net::asHTTPResponse(response);
  // A response that isn't HTTP has no status and is treated as 200.
  long status = http ? http->statusCode() : 200;
  return acceptableStatusCodesFor(className()).count(status) > 0;
}

bool APHTTPRequestOperation::hasAcceptableContentType() {
  auto response = this->response();
  if (!response) return false;
  auto types = acceptableContentTypesFor(className());
  // Checked before the type is looked at, so a class without a list accepts even a response that
  // names no type.
  if (!types) return true;
  // A response without a type is judged as raw bytes, which the JSON class's list includes.
  std::string type =
      response->MIMEType().empty() ? "application/octet-stream" : response->MIMEType();
  return types->count(type) > 0;
}

// Validates on demand. A built error is kept, so later calls return the same object even if the
// class's rules have changed since. The lock is recursive because methods used during validation,
// such as responseStringEncoding(), take it too.
os::ErrorPtr APHTTPRequestOperation::error() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto response = this->response();
    if (!HTTPError_ && response) {
      bool statusOK = hasAcceptableStatusCode();
      bool typeOK = hasAcceptableContentType();
      if (!statusOK || !typeOK) {
        os::MutableDict info;
        if (auto text = responseString())
          info.set(kLocalizedRecoverySuggestionErrorKey, os::Value(*text));
        os::net::URLRequest request = this->request();
        if (request.URL()) info.set(os::kURLErrorFailingURLErrorKey, os::Value(request.URL()));
        info.set(kFailingURLRequestErrorKey, os::Value(std::make_shared<RequestObject>(request)));
        info.set(kFailingURLResponseErrorKey, os::Value(response));
        auto bundle = os::foundation::Bundle::mainBundle();
        // The status is judged first, so a reply that fails both checks reports only the status.
        if (!statusOK) {
          auto http = os::net::asHTTPResponse(response);
          long status = http ? http->statusCode() : 200;
          const char* key = "Expected status code in (%@), got %d";
          // The English text serves as both lookup key and fallback. A 404 under the default rules
          // reads "Expected status code in (200-299), got 404". A translation must keep both
          // placeholders in this order.
          std::string format = bundle->localizedStringForKey(key, key, kStringsTable);
          info.set(os::kLocalizedDescriptionKey,
                   os::Value(os::format(format, rangesText(acceptableStatusCodesFor(className())),
                                        static_cast<std::int64_t>(status))));
          HTTPError_ =
              os::Error::make(kErrorDomain, os::net::kURLErrorBadServerResponse, info.value());
        } else if (auto data = responseData(); data && !data->empty()) {
          std::vector<os::Value> types;
          if (auto acceptable = acceptableContentTypesFor(className()))
            for (const std::string& type : *acceptable) types.emplace_back(type);
          const char* key = "Expected content type %@, got %@";
          std::string format = bundle->localizedStringForKey(key, key, kStringsTable);
          info.set(os::kLocalizedDescriptionKey,
                   os::Value(os::format(format, os::Value::set(types), response->MIMEType())));
          HTTPError_ = os::Error::make(kErrorDomain, os::net::kURLErrorCannotDecodeContentData,
                                       info.value());
        }
      }
    }
    // A validation error wins over a transport error. The base class is asked only after this
    // scope has released the lock.
    if (HTTPError_) return HTTPError_;
  }
  return APURLConnectionOperation::error();
}

os::foundation::StringEncoding APHTTPRequestOperation::responseStringEncoding() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto http = HTTPResponse();
  auto data = responseData();
  // Applies only when the reply names no charset and has a body. For "text/html" the part before
  // the slash is "text", so Latin 1 is used; "application/json" goes to the base class's choice.
  if (http && http->textEncodingName().empty() && data && !data->empty()) {
    std::string contentType = http->valueForHTTPHeaderField("Content-Type").value_or("");
    std::size_t start = contentType.find_first_not_of(" \t\r\n");
    if (start != std::string::npos) {
      std::size_t slash = contentType.find('/', start);
      if (slash != std::string::npos && contentType.substr(start, slash - start) == "text")
        return os::foundation::StringEncoding::ISOLatin1;
    }
  }
  return APURLConnectionOperation::responseStringEncoding();
}

// --- pause and completion -----------------------------------------------------

void APHTTPRequestOperation::pause() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A second pause must not rewrite the range, and a finished or cancelled operation has nothing
  // to resume.
  if (isPaused() || isFinished() || isCancelled()) return;
  std::uint64_t offset = bytesWrittenToOutputStream();
  os::net::URLRequest request = this->request();
  if (auto http = HTTPResponse()) {
    // With "If-Range" the server sends the remainder only if the entity is unchanged, and
    // otherwise the whole body, so halves of two versions aren't joined.
    if (auto etag = http->valueForHTTPHeaderField("ETag")) request.setValue(*etag, "If-Range");
  }
  // Byte positions count from zero, so with 1024 bytes written "bytes=1024-" starts at the first
  // missing one. A 206 reply to it falls within the default codes.
  request.setValue(os::format("bytes=%llu-", offset), "Range");
  setRequest(std::move(request));
  APURLConnectionOperation::pause();
}

void APHTTPRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
  // Two empty callbacks clear the completion block instead of installing one that does nothing.
  if (!success && !failure) {
    setCompletionBlock(nullptr);
    return;
  }
  // The block holds the operation until it has run (once, when finished).
  auto me = selfHTTP();
  // The error is worked out when the operation completes, before switching queues. The queues are
  // also looked up then, so one set after this call still counts. An error without a failure block
  // calls nothing; it never falls through to success.
  setCompletionBlock([me, success, failure] {
    os::ErrorPtr error = me->error();
    if (error) {
      if (failure) me->failureCallbackQueue()->async([me, failure, error] { failure(me, error); });
    } else if (success) {
      // The body is read on the callback queue when the block runs, and the captured operation
      // keeps it available until then.
      me->successCallbackQueue()->async([me, success] { success(me, me->responseData()); });
    }
  });
}

void APHTTPRequestOperation::setSuccessCallbackQueue(const os::dispatch::QueuePtr& queue) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Only a weak reference is stored, so the caller must keep the queue alive until completion for
  // it to be used.
  successQueue_ = queue;
}

void APHTTPRequestOperation::setFailureCallbackQueue(const os::dispatch::QueuePtr& queue) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  failureQueue_ = queue;
}

os::dispatch::QueuePtr APHTTPRequestOperation::successCallbackQueue() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Turns the weak reference into a strong one, so the queue can't disappear between this check
  // and the caller's async().
  auto queue = successQueue_.lock();
  return queue ? queue : os::dispatch::mainQueue();
}

os::dispatch::QueuePtr APHTTPRequestOperation::failureCallbackQueue() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto queue = failureQueue_.lock();
  return queue ? queue : os::dispatch::mainQueue();
}
