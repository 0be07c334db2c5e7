// ZELTVerLevelStoreController: the portrait twin of the level store's table.
#pragma once

#include "channel/store/ZELTLevelStoreController.h"

class ZELTVerLevelStoreController : public ZELTLevelStoreController {
 public:
  ZELTVerLevelStoreController() : ZELTLevelStoreController(ZELTStoreLayout::Portrait) {}
  std::string className() const override { return "ZELTVerLevelStoreController"; }
};
