/*
 * Offers keychain text passwords as single static calls. Each keychain call builds a fresh
 * VadUzuRKCStoreQuery, runs one operation on it and returns the outcome, so nothing carries over
 * between them. The accessibility value is the one piece of shared state, and a mutex guards it.
 */
#include "VUDorUdedovuzIRE/Sources/VadUzuRKCStore.h"

#include <mutex>

#include "VUDorUdedovuzIRE/Sources/VadUzuRKCStoreQuery.h"
#include "os/base/NoDestructor.h"

namespace {

struct Accessibility {
  std::mutex mutex;
  std::optional<std::string> value;
};

// Built on first use and never destroyed, so calls made while the process shuts down still find
// the mutex and the value.
Accessibility& accessibility() {
  static os::NoDestructor<Accessibility> state;
  return *state;
}

VadUzuRKCStoreQuery makeQuery(const std::string& service, const std::string& account) {
  VadUzuRKCStoreQuery query;
  query.service = service;
  query.account = account;
  return query;
}

}  // namespace

std::optional<std::string> VadUzuRKCStore::passwordForService(const std::string& service,
                                                              const std::string& account,
                                                              os::ErrorPtr* error) {
  VadUzuRKCStoreQuery query = makeQuery(service, account);
  // An item that exists but holds no data passes this test and still gives an absent password,
  // with no error reported.
  if (!query.fetch(error)) return std::nullopt;
  return query.password();
}

bool VadUzuRKCStore::deletePasswordForService(const std::string& service,
                                              const std::string& account, os::ErrorPtr* error) {
  return makeQuery(service, account).deleteItem(error);
}

bool VadUzuRKCStore::setPassword(const std::string& password, const std::string& service,
                                 const std::string& account, os::ErrorPtr* error) {
  VadUzuRKCStoreQuery query = makeQuery(service, account);
  query.setPassword(password);
  return query.save(error);
}

os::Value VadUzuRKCStore::accountsForService(const std::string& service, os::ErrorPtr* error) {
  VadUzuRKCStoreQuery query;
  // The account stays unset, so the query matches items of the service under any account.
  query.service = service;
  return query.fetchAll(error);
}

std::optional<std::string> VadUzuRKCStore::accessibilityType() {
  std::lock_guard<std::mutex> lock(accessibility().mutex);
  // The copy for the caller is made while the lock is still held.
  return accessibility().value;
}

void VadUzuRKCStore::setAccessibilityType(std::optional<std::string> type) {
  std::lock_guard<std::mutex> lock(accessibility().mutex);
  accessibility().value = std::move(type);
}
