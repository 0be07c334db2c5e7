// APayProcessorInterface: what the facade asks of the cashier gateway client
// (APayProcessor): a pay request for an order and the SDK configuration.
// Each block is called once, on the main queue, with the reply's route
// command or configuration, or with a dictionary holding only "error".
//
// The facade's init makes its processor with the installed factory (the
// real processor at launch, a recording double in tests); without one the
// facade has no processor and its requests reach no gateway.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "os/base/Value.h"

class APayProcessorInterface {
 public:
  using ResultBlock = std::function<void(const os::Value&)>;
  using Factory = std::function<std::shared_ptr<APayProcessorInterface>()>;

  virtual ~APayProcessorInterface() = default;

  // processOrder:callback: sends the order string as a pay request's
  // external information.
  virtual void processOrder(const std::string& orderStr, ResultBlock callback) = 0;
  // processGetConfigInfo: asks for the SDK configuration.
  virtual void processGetConfigInfo(ResultBlock callback) = 0;
  // processGenTid: asks the gateway for a tid (stored when it comes), then
  // calls the block. A processor that cannot ask answers {"error": ""}.
  virtual void processGenTid(ResultBlock callback) {
    if (callback) callback(os::Value::dict({{"error", os::Value("")}}));
  }

  // processLog:callback: posts a log upload ({"proto_data": data,
  // "param_data": data}) to the log gateway; the block gets the reply
  // object or {"error": ...}. A processor that cannot send answers
  // {"error": ""}.
  virtual void processLog(const os::Value& /*logDict*/, ResultBlock callback) {
    if (callback) callback(os::Value::dict({{"error", os::Value("")}}));
  }

  static void setFactory(Factory factory) {
    std::lock_guard lock(mutex());
    factory_() = std::move(factory);
  }
  static std::shared_ptr<APayProcessorInterface> make() {
    Factory factory;
    {
      std::lock_guard lock(mutex());
      factory = factory_();
    }
    return factory ? factory() : nullptr;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static Factory& factory_() {
    static Factory f;
    return f;
  }
};
