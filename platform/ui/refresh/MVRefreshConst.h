// The refresh controls' shared vocabulary: the state codes every control and
// its callers use, the observed keys, the default user-defaults key of the
// headers' last refresh time, and the localisation keys of their titles
// (whose texts live in MVRefresh.bundle inside ZURAR.bundle).
#pragma once

#include <cstdint>

// MVRefreshState: a control starts at 0 and is set to idle while it is
// made, so 0 is never seen afterwards.
using MVRefreshState = std::int64_t;
inline constexpr MVRefreshState MVRefreshStateIdle = 1;     // at rest
inline constexpr MVRefreshState MVRefreshStatePulling = 2;  // letting go starts a refresh
inline constexpr MVRefreshState MVRefreshStateRefreshing = 3;
// Asked for while in no window: becomes refreshing at the next draw.
inline constexpr MVRefreshState MVRefreshStatePending = 4;
inline constexpr MVRefreshState MVRefreshStateNoMoreData = 5;  // footers only

// Heights of the controls (points).
inline constexpr double MVRefreshHeaderHeight = 54.0;
inline constexpr double MVRefreshFooterHeight = 44.0;
inline constexpr double MVRefreshLabelLeftInset = 25.0;
// Animation lengths (seconds).
inline constexpr double MVRefreshFastAnimationDuration = 0.25;
inline constexpr double MVRefreshSlowAnimationDuration = 0.4;

inline constexpr const char* MVRefreshKeyPathContentOffset = "contentOffset";
inline constexpr const char* MVRefreshKeyPathContentSize = "contentSize";
inline constexpr const char* MVRefreshKeyPathPanState = "state";

inline constexpr const char* MVRefreshHeaderLastUpdatedTimeKey =
    "MVRefreshHeaderLastUpdatedTimeKey";

inline constexpr const char* MVRefreshHeaderIdleText = "MVRefreshHeaderIdleText";
inline constexpr const char* MVRefreshHeaderPullingText = "MVRefreshHeaderPullingText";
inline constexpr const char* MVRefreshHeaderRefreshingText = "MVRefreshHeaderRefreshingText";
inline constexpr const char* MVRefreshAutoFooterIdleText = "MVRefreshAutoFooterIdleText";
inline constexpr const char* MVRefreshAutoFooterRefreshingText =
    "MVRefreshAutoFooterRefreshingText";
inline constexpr const char* MVRefreshAutoFooterNoMoreDataText =
    "MVRefreshAutoFooterNoMoreDataText";
inline constexpr const char* MVRefreshBackFooterIdleText = "MVRefreshBackFooterIdleText";
inline constexpr const char* MVRefreshBackFooterPullingText = "MVRefreshBackFooterPullingText";
inline constexpr const char* MVRefreshBackFooterRefreshingText =
    "MVRefreshBackFooterRefreshingText";
inline constexpr const char* MVRefreshBackFooterNoMoreDataText =
    "MVRefreshBackFooterNoMoreDataText";
inline constexpr const char* MVRefreshHeaderLastTimeText = "MVRefreshHeaderLastTimeText";
inline constexpr const char* MVRefreshHeaderDateTodayText = "MVRefreshHeaderDateTodayText";
inline constexpr const char* MVRefreshHeaderNoneLastDateText = "MVRefreshHeaderNoneLastDateText";
