// VORNNoticeViewInterface: what the channel core asks of the start-up notice
// pop-up (VORNNoticeView), shown when the channel SDK server's "init" reply
// carries a notice. The core obtains one from the installed
// ZELTStoreViewFactory (alloc, init), gives it the four texts of the reply's
// "notice_data" and calls show, on the main queue; the pop-up then lives on
// the key window until the player closes it.
#pragma once

#include <string>

class VORNNoticeViewInterface {
 public:
  virtual ~VORNNoticeViewInterface() = default;

  virtual void setNotice_url(const std::string& noticeURL) = 0;
  virtual void setNotice_type(const std::string& noticeType) = 0;
  virtual void setNotice_content(const std::string& noticeContent) = 0;
  virtual void setNotice_title(const std::string& noticeTitle) = 0;
  // Puts the pop-up on the key window.
  virtual void show() = 0;
};
