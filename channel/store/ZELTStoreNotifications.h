// The notifications the store windows post when a purchase in them has been
// accepted by the channel game server, and the keys of the store order
// notice they carry as their object. The channel core turns a notice into
// the same channel order as the page's "pay".
#pragma once

// Posted by the time-store gift-pack cells ("charge/order" answered "200").
inline constexpr const char* ZELTGIFTPAYNotification = "ZELTGIFTPAYNotification";
// Posted by the level-store cells ("charge/levelorder" answered "200").
inline constexpr const char* ZELTLEVELPAYNotification = "ZELTLEVELPAYNotification";
// Posted by the resource hall's goods cards ("charge/resorder" answered "200").
inline constexpr const char* ZELTResourcePAYNotification = "ZELTResourcePAYNotification";

// Keys of the store order notice (a dictionary of texts).
inline constexpr const char* kZELTStoreOrderGoodName = "good_name";
inline constexpr const char* kZELTStoreOrderGoodId = "good_id";
inline constexpr const char* kZELTStoreOrderOrderId = "order_id";  // the game server's order number
inline constexpr const char* kZELTStoreOrderRemark = "remark";
inline constexpr const char* kZELTStoreOrderMoney = "money";
