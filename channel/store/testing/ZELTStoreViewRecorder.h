// Recording doubles of the store windows and pop-ups, for tests: a factory
// that makes recording views and keeps every view it made, in order. Each
// view keeps what it was given and counts its show calls; tests run the
// blocks a view was given as the real view would (close, recharge).
//
// Use on the main queue (as the channel core does).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/store/ZELTStoreViewFactory.h"
#include "os/base/Value.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

// Each setter overwrites its field, so a test sees the last value given. The fields start as empty
// strings, so a setter that was never called looks the same as one called with "".
struct ZELTRecordingNoticeView : VORNNoticeViewInterface {
  std::string notice_url, notice_type, notice_content, notice_title;
  int shows = 0;
  void setNotice_url(const std::string& v) override { notice_url = v; }
  void setNotice_type(const std::string& v) override { notice_type = v; }
  void setNotice_content(const std::string& v) override { notice_content = v; }
  void setNotice_title(const std::string& v) override { notice_title = v; }
  void show() override { ++shows; }
};

// The pop-up has no show counter. Its user works on the objects that view() and lastTimeLabel()
// return, and these are the same two objects on every call, so a test can read the changes made to
// them through banner and label.
struct ZELTRecordingTimePopView : ZELTTimePopViewInterface {
  // The interface's own size constants give the banner a real frame, so code that positions it
  // computes with non-zero sizes.
  std::shared_ptr<os::ui::View> banner = std::make_shared<os::ui::View>(
      os::ui::Rect(0, 0, ZELTTimePopViewInterface::kWidth, ZELTTimePopViewInterface::kHeight));
  // The lambda is called on the spot, because a member initializer can only be one expression.
  // Each view therefore gets its own label, already holding the five-second countdown text before
  // anyone changes it.
  std::shared_ptr<os::ui::Label> label = [] {
    auto l = std::make_shared<os::ui::Label>();
    l->setText("5秒后自动关闭");
    return l;
  }();
  std::function<void()> closeBlock;
  std::shared_ptr<os::ui::View> view() override { return banner; }
  std::shared_ptr<os::ui::Label> lastTimeLabel() override { return label; }
  void setCloseBlock(std::function<void()> block) override { closeBlock = std::move(block); }
  // The close image was tapped.
  void tapClose() {
    // Calling an empty std::function throws, so a tap with no block set does nothing. The block
    // stays stored, and a second tap runs it again.
    if (closeBlock) closeBlock();
  }
};

// The setters only store. Nothing checks that a value was given before show(), so a test of the
// order of calls has to look at the fields itself.
struct ZELTRecordingGMShopView : ZELTGMShopViewInterface {
  // The factory writes this after construction, as no setter exists for it. A view made without
  // the factory reads Landscape.
  ZELTStoreLayout layout = ZELTStoreLayout::Landscape;
  std::string shop_type, token, super_user_id, gmdesc, vipdesc, gmtotal_money, viptotal_money,
      userInfo, roleid;
  os::Value playerDic, responseArray, vipArray, menuBtnArray;
  // Receives the recharge request as JSON text, not as a parsed value.
  std::function<void(const std::string&)> rechargeBlock;
  std::function<void()> closeBlock;
  int shows = 0;
  void setShop_type(const std::string& v) override { shop_type = v; }
  void setPlayerDic(const os::Value& v) override { playerDic = v; }
  void setResponseArray(const os::Value& v) override { responseArray = v; }
  void setVIPArray(const os::Value& v) override { vipArray = v; }
  void setMenuBtnArray(const os::Value& v) override { menuBtnArray = v; }
  void setToken(const std::string& v) override { token = v; }
  void setSuper_user_id(const std::string& v) override { super_user_id = v; }
  void setGmdesc(const std::string& v) override { gmdesc = v; }
  void setVipdesc(const std::string& v) override { vipdesc = v; }
  void setGmtotal_money(const std::string& v) override { gmtotal_money = v; }
  void setViptotal_money(const std::string& v) override { viptotal_money = v; }
  void setUserInfo(const std::string& v) override { userInfo = v; }
  void setRoleid(const std::string& v) override { roleid = v; }
  void setRechargeBlock(std::function<void(const std::string&)> block) override {
    rechargeBlock = std::move(block);
  }
  void setCloseBlock(std::function<void()> block) override { closeBlock = std::move(block); }
  void show() override { ++shows; }
  // The window closes (close button, order notification ...).
  void close() {
    if (closeBlock) closeBlock();
  }
  // The recharge button: the window closes itself, then asks for the recharge.
  void recharge() {
    // The close block runs first, so by the time the recharge block is called the owner has
    // already handled the closing. The recharge block is tested only afterwards, so a close block
    // that replaces or clears it decides what runs next.
    close();
    // The text is passed exactly as written, with line breaks, two-space indents and a space
    // before each colon. A test that compares strings must match that spacing, while one that
    // parses the JSON sees event "open_shop" and two empty extras.
    if (rechargeBlock)
      rechargeBlock("{\n  \"event\" : \"open_shop\",\n  \"ext1\" : \"\",\n  \"ext2\" : \"\"\n}");
  }
};

// Both values arrive as plain text, and items is kept unparsed.
struct ZELTRecordingLevelPopView : ZELTLevelPopViewInterface {
  std::string adPic, items;
  std::function<void()> closeBlock;
  int shows = 0;
  void setAdPic(const std::string& v) override { adPic = v; }
  void setItems(const std::string& v) override { items = v; }
  void setCloseBlock(std::function<void()> block) override { closeBlock = std::move(block); }
  void show() override { ++shows; }
  // The "前往" button.
  void go() {
    // The button has no block of its own: what follows the tap must be in the close block.
    if (closeBlock) closeBlock();
  }
};

// This view takes no close block, so a test can check only its data, its layout and how often it
// was shown.
struct ZELTRecordingResourceHallView : ZELTResourceHallViewInterface {
  ZELTStoreLayout layout = ZELTStoreLayout::Landscape;
  std::string userInfo;
  os::Value responseData;
  int shows = 0;
  void setUserInfo(const std::string& v) override { userInfo = v; }
  void setResponseData(const os::Value& v) override { responseData = v; }
  void show() override { ++shows; }
};

struct ZELTRecordingNotOpenView : ZELTNotOpenViewInterface {
  int shows = 0;
  void show() override { ++shows; }
};

// One instance stands for whichever pop-up the type text selects, so tests should check type as
// well as the count of luckyPlayers.
struct ZELTRecordingLuckyPlayerView : ZELTLuckyPlayerViewInterface {
  ZELTStoreLayout layout = ZELTStoreLayout::Landscape;
  os::Value playerDic;
  std::string type;
  std::function<void()> closeBlock;
  int shows = 0;
  void setPlayerDic(const os::Value& v) override { playerDic = v; }
  void setType(const std::string& v) override { type = v; }
  void setCloseBlock(std::function<void()> block) override { closeBlock = std::move(block); }
  void show() override { ++shows; }
  // The pop-up's only button.
  void tapButton() {
    if (closeBlock) closeBlock();
  }
};

// The make methods return interface pointers to the code under test, while the vectors hold the
// same objects under their recording types. A test can thus read the fields and run the blocks
// without a cast.
class ZELTStoreViewRecorder : public ZELTStoreViewFactory {
 public:
  // Order is kept within one kind of view, not between kinds. The vectors own their views, so a
  // view and the blocks stored in it live at least as long as its entry here, even after the code
  // under test has let go of it.
  std::vector<std::shared_ptr<ZELTRecordingNoticeView>> notices;
  std::vector<std::shared_ptr<ZELTRecordingTimePopView>> timePops;
  std::vector<std::shared_ptr<ZELTRecordingGMShopView>> gmShops;
  std::vector<std::shared_ptr<ZELTRecordingLevelPopView>> levelPops;
  std::vector<std::shared_ptr<ZELTRecordingResourceHallView>> resourceHalls;
  std::vector<std::shared_ptr<ZELTRecordingNotOpenView>> notOpens;
  std::vector<std::shared_ptr<ZELTRecordingLuckyPlayerView>> luckyPlayers;

  std::shared_ptr<VORNNoticeViewInterface> makeNoticeView() override { return add(notices); }
  std::shared_ptr<ZELTTimePopViewInterface> makeTimePopView() override { return add(timePops); }
  std::shared_ptr<ZELTGMShopViewInterface> makeGMShopView(ZELTStoreLayout layout) override {
    // The recording type is needed here because layout is not part of the interface. The view is
    // already in the vector, but both pointers share one object, so the recorded entry gets the
    // layout too.
    auto view = add(gmShops);
    view->layout = layout;
    return view;
  }
  std::shared_ptr<ZELTLevelPopViewInterface> makeLevelPopView() override { return add(levelPops); }
  std::shared_ptr<ZELTResourceHallViewInterface> makeResourceHallView(
      ZELTStoreLayout layout) override {
    auto view = add(resourceHalls);
    view->layout = layout;
    return view;
  }
  std::shared_ptr<ZELTNotOpenViewInterface> makeNotOpenView() override { return add(notOpens); }
  std::shared_ptr<ZELTLuckyPlayerViewInterface> makeLuckyPlayerView(
      ZELTStoreLayout layout) override {
    auto view = add(luckyPlayers);
    view->layout = layout;
    return view;
  }

 private:
  // T follows from the vector passed in, so each make method picks its view type by naming its
  // list. After two makeNoticeView() calls, notices[0] is the first view and notices[1] the
  // second.
  template <typename T>
  static std::shared_ptr<T> add(std::vector<std::shared_ptr<T>>& made) {
    made.push_back(std::make_shared<T>());
    // Returned by value: a reference into the vector would dangle once a later push_back
    // reallocates it.
    return made.back();
  }
};
