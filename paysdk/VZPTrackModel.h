// VZPTrackModel: the track record of one payment transaction: when it began,
// the order, application, SDK, terminal and device groups taken at its start,
// and the chain of error entries added while it runs.
//
// RECORD TEXT (description, what is uploaded), one line:
//   [(-,<logTime>),<order>,<app>,<sdk>,<terminal>,<device>,(-),(-),
//    (<entry>^<entry>...),(-),(<time of writing>)]
//   a missing time or chain shows as "-", a missing group as "(-)"
// FILE FORM (archive / unarchive): the seven named values in order,
//   "VZPTRACK 1\n" then per value "<key> <length>\n<bytes>\n" or
//   "<key> -\n" for nil; errorTrack comes last, so the crash path can write
//   archivePrefix() and then the chain with its length.
//
// Times are "yyyy-MM-dd HH:mm:ss:SSS" of the dispatch clock in the device's
// time zone. A record is guarded by its owner (VZPTrackManager's lock).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"

class VZPErrorTrack;

class VZPTrackModel {
 public:
  // An empty record (every value nil), as a reader fills it.
  VZPTrackModel() = default;
  // initWithOrderInfo: logTime = date(), the five groups; no error chain.
  explicit VZPTrackModel(const std::optional<std::string>& orderInfo);

  // --- properties ---------------------------------------------------------------
  std::optional<std::string> logTime;
  std::optional<std::string> orderInfo;
  std::optional<std::string> appInfo;
  std::optional<std::string> sdkInfo;
  std::optional<std::string> tidInfo;
  std::optional<std::string> devInfo;
  std::optional<std::string> errorTrack;

  // addErrorTrack: appends the entry to the chain.
  void addErrorTrack(const std::shared_ptr<VZPErrorTrack>& track);
  // The chain with the entry appended ("^" between entries); a null entry
  // leaves it unchanged.
  static std::optional<std::string> appendTracks(const std::optional<std::string>& tracks,
                                                 const std::shared_ptr<VZPErrorTrack>& track);
  // The record text, closed with the current time.
  std::string description() const;
  // The record text as UTF-8 data; nil when it is empty.
  std::optional<os::Data> getTrackLogData() const;
  // True when the chain is not empty.
  bool shouldUpload() const;
  // The current time text.
  static std::string date();

  // --- groups (from the state of the moment) ---------------------------------------
  static std::string fetchOrderInfo(const std::optional<std::string>& orderInfo);
  static std::string fetchAppInfo();
  static std::string fetchSdkInfo();
  static std::string fetchTidInfo();
  static std::string fetchDevInfo();

  // --- file form --------------------------------------------------------------------------
  std::string archive() const;
  // Everything archive() writes before the error chain's length.
  std::string archivePrefix() const;
  // The record of archived bytes; nullptr unless the bytes are exactly one
  // record in the file form.
  static std::shared_ptr<VZPTrackModel> unarchive(std::string_view bytes);
};
