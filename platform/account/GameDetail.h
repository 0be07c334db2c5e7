// GameDetail: a game's details, all inside "data": "z" icon address, "b"
// description, "e" download address, "f" name. code and mesage are never
// filled.
#pragma once

#include "platform/account/MVBaseResponse.h"

class GameDetail : public MVBaseResponse {
 public:
  os::Value iconURL;
  os::Value desc;
  os::Value downLoadURL;
  os::Value gameName;

  static std::shared_ptr<GameDetail> responseWithDic(const os::Value& dic);

  std::string className() const override { return "GameDetail"; }
};
