// The enumerations of the progress HUDs (MVProgressHUD and the older
// sd_LGProgressHUD use the same values).
#pragma once

#include <cstdint>

// MVProgressHUDMode: what the bezel shows above the texts.
using MVProgressHUDMode = std::int64_t;
inline constexpr MVProgressHUDMode MVProgressHUDModeSpinner = 0;
inline constexpr MVProgressHUDMode MVProgressHUDModeRoundProgress = 1;
inline constexpr MVProgressHUDMode MVProgressHUDModeBarProgress = 2;
inline constexpr MVProgressHUDMode MVProgressHUDModeAnnularProgress = 3;
inline constexpr MVProgressHUDMode MVProgressHUDModeCustom = 4;
inline constexpr MVProgressHUDMode MVProgressHUDModeTextOnly = 5;

// MVProgressHUDAnimation: fade (alpha only), zoom (grow in, shrink out),
// shrink (from 1.5 in, to 0.5 out), grow (from 0.5 in, to 1.5 out).
using MVProgressHUDAnimation = std::int64_t;
inline constexpr MVProgressHUDAnimation MVProgressHUDAnimationFade = 0;
inline constexpr MVProgressHUDAnimation MVProgressHUDAnimationZoom = 1;
inline constexpr MVProgressHUDAnimation MVProgressHUDAnimationShrink = 2;
inline constexpr MVProgressHUDAnimation MVProgressHUDAnimationGrow = 3;

// MVProgressHUDBackgroundStyle.
using MVProgressHUDBackgroundStyle = std::int64_t;
inline constexpr MVProgressHUDBackgroundStyle MVProgressHUDBackgroundStyleSolid = 0;
inline constexpr MVProgressHUDBackgroundStyle MVProgressHUDBackgroundStyleBlur = 1;
