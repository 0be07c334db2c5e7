// MVSuOrderModel: one game of the bookings lists ("lists" of
// "Sdkhome/bookinglist" and "Sdkhome/mybookinglist"), filled by the model
// mapping; gid takes the reply key "id". Registered with os/runtime as
// "MVSuOrderModel".
#pragma once

#include "os/base/Value.h"

class MVSuOrderModel : public os::Object {
 public:
  os::Value gid;  // NSNumber
  os::Value pic1;
  os::Value welfare;
  os::Value booking;
  os::Value box_discount;
  os::Value downloadnum;  // NSNumber
  os::Value gamesize;
  os::Value gamename;
  os::Value fuli;  // NSArray of NSString

  // box_discount is a non-empty text (the corner tag shows).
  bool hasDiscount() const;

  std::string className() const override { return "MVSuOrderModel"; }
};
