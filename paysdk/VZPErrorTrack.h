// VZPErrorTrack: one error entry of a transaction's track record: its kind
// ("ex" business, "ne" network, "cs" crash, "wr" warning), code and detail.
// Its text is "type,code,detail,-" with every value made safe
// (VZPTrackUtil::safeString), so it never holds the record's separators.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Kinds of error entries.
inline constexpr std::int32_t kVZPErrorKindBiz = 1;
inline constexpr std::int32_t kVZPErrorKindNet = 2;
inline constexpr std::int32_t kVZPErrorKindCrash = 3;
inline constexpr std::int32_t kVZPErrorKindWarn = 4;

class VZPErrorTrack {
 public:
  // initWithError:code:description: the type by the kind (nil for an
  // unknown kind), then code and detail.
  VZPErrorTrack(std::int32_t kind, std::optional<std::string> code,
                std::optional<std::string> detail);

  // "ex", "ne", "cs", "wr" for kinds 1 to 4, nil for any other.
  static std::optional<std::string> typeForKind(std::int32_t kind);

  const std::optional<std::string>& errorType() const { return errorType_; }
  const std::optional<std::string>& errorCode() const { return errorCode_; }
  const std::optional<std::string>& errorDetail() const { return errorDetail_; }

  // "%@,%@,%@,-" of the safe texts of type, code and detail.
  std::string description() const;

 private:
  std::optional<std::string> errorType_;
  std::optional<std::string> errorCode_;
  std::optional<std::string> errorDetail_;
};
