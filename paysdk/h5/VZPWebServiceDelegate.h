// VZPWebServiceDelegate: what the H5 cashier service (VZPWebService) tells
// its owner, on the main queue: the cashier has closed (once per opening),
// with the page's result dictionary or nil; optionally, a page asked for a
// native action.
#pragma once

#include "os/base/Value.h"

class VZPWebService;

class VZPWebServiceDelegate {
 public:
  virtual ~VZPWebServiceDelegate() = default;

  // webService:closeWithParams: (required).
  virtual void webService_closeWithParams(VZPWebService& service, const os::Value& params) = 0;

  // webService:onJSAction: (optional): whether the delegate answers it, and
  // the call.
  virtual bool respondsToOnJSAction() const { return false; }
  virtual void webService_onJSAction(VZPWebService& /*service*/, const os::Value& /*action*/) {}
};
