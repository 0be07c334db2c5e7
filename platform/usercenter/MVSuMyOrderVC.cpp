#include "platform/usercenter/MVSuMyOrderVC.h"

#include "platform/net/MVEndpointTable.h"

MVSuMyOrderVC::MVSuMyOrderVC() : MVSuOrderListVC(kMVAPIMyBookingList, "我的预约") {}
