// Shared vocabulary of os/ui: geometry and colour names from os/graphics, and
// the platform's enumerations and option sets (values as the platform has them).
#pragma once

#include <cstdint>
#include <memory>

#include "os/graphics/Color.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"
#include "os/text/ParagraphStyle.h"

namespace os::ui {

using graphics::AffineTransform;
using graphics::Color;
using graphics::EdgeInsets;
using graphics::Image;
using graphics::ImagePtr;
using graphics::Point;
using graphics::Rect;
using graphics::Size;

// UIViewContentMode.
enum class ContentMode : int {
  ScaleToFill = 0,
  ScaleAspectFit = 1,
  ScaleAspectFill = 2,
  // Redraw sits between the scaling modes (0 to 2) and the placement modes (4 to 12), so a range
  // check on either group must leave out 3.
  Redraw = 3,
  Center = 4,
  Top = 5,
  Bottom = 6,
  Left = 7,
  Right = 8,
  TopLeft = 9,
  TopRight = 10,
  BottomLeft = 11,
  BottomRight = 12,
};

// UIViewAutoresizing (bit set).
using AutoresizingMask = unsigned;
inline constexpr AutoresizingMask kAutoresizingNone = 0;
// Each flag owns one bit, so flags combine with OR: flexible width and height together are 2 | 16
// = 18. Bits 0 to 2 are the horizontal flags, and bits 3 to 5 repeat the same margin, size, margin
// order vertically.
inline constexpr AutoresizingMask kAutoresizingFlexibleLeftMargin = 1 << 0;
inline constexpr AutoresizingMask kAutoresizingFlexibleWidth = 1 << 1;
inline constexpr AutoresizingMask kAutoresizingFlexibleRightMargin = 1 << 2;
inline constexpr AutoresizingMask kAutoresizingFlexibleTopMargin = 1 << 3;
inline constexpr AutoresizingMask kAutoresizingFlexibleHeight = 1 << 4;
inline constexpr AutoresizingMask kAutoresizingFlexibleBottomMargin = 1 << 5;

// UIControlState (bit set; normal is 0).
using ControlState = unsigned;
// Zero has no bit to test: state & kControlStateNormal is 0 for every state, so recognise the
// normal state with == instead.
inline constexpr ControlState kControlStateNormal = 0;
// States combine: highlighted and selected together are 1 | 4 = 5, which equals neither flag
// alone, so test for one state with &.
inline constexpr ControlState kControlStateHighlighted = 1 << 0;
inline constexpr ControlState kControlStateDisabled = 1 << 1;
inline constexpr ControlState kControlStateSelected = 1 << 2;

// UIControlEvents (bit set).
using ControlEvents = unsigned;
inline constexpr ControlEvents kControlEventTouchDown = 1 << 0;
inline constexpr ControlEvents kControlEventTouchDownRepeat = 1 << 1;
inline constexpr ControlEvents kControlEventTouchDragInside = 1 << 2;
inline constexpr ControlEvents kControlEventTouchDragOutside = 1 << 3;
inline constexpr ControlEvents kControlEventTouchDragEnter = 1 << 4;
inline constexpr ControlEvents kControlEventTouchDragExit = 1 << 5;
inline constexpr ControlEvents kControlEventTouchUpInside = 1 << 6;
inline constexpr ControlEvents kControlEventTouchUpOutside = 1 << 7;
inline constexpr ControlEvents kControlEventTouchCancel = 1 << 8;
// Bits 12 and 13 lie between the touch range and the editing range, so neither group mask below
// includes these two events; kControlEventAllEvents does.
inline constexpr ControlEvents kControlEventValueChanged = 1 << 12;
inline constexpr ControlEvents kControlEventPrimaryActionTriggered = 1 << 13;
inline constexpr ControlEvents kControlEventEditingDidBegin = 1 << 16;
inline constexpr ControlEvents kControlEventEditingChanged = 1 << 17;
inline constexpr ControlEvents kControlEventEditingDidEnd = 1 << 18;
inline constexpr ControlEvents kControlEventEditingDidEndOnExit = 1 << 19;
// Covers bits 0 to 11. The touch events named above use bits 0 to 8, so the mask also matches
// three bits that have no name here.
inline constexpr ControlEvents kControlEventAllTouchEvents = 0x00000FFF;
// Covers exactly bits 16 to 19, the four editing events; an editing event added at bit 20 would
// fall outside it.
inline constexpr ControlEvents kControlEventAllEditingEvents = 0x000F0000;
// Sets all 32 bits, including those without a name here, so compare against it with & and not with
// ==.
inline constexpr ControlEvents kControlEventAllEvents = 0xFFFFFFFF;

// Center is 0 on both axes, so a zero-initialised alignment is centred.
enum class ControlContentHorizontalAlignment : int { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ControlContentVerticalAlignment : int { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

// NSTextAlignment and NSLineBreakMode (from os/text).
using text::LineBreakMode;
using text::TextAlignment;

// UIInterfaceOrientation (0 unknown, 1 portrait, 2 upside down, 3 landscape
// right, 4 landscape left) and its mask.
using InterfaceOrientation = int;
inline constexpr InterfaceOrientation kInterfaceOrientationUnknown = 0;
inline constexpr InterfaceOrientation kInterfaceOrientationPortrait = 1;
inline constexpr InterfaceOrientation kInterfaceOrientationPortraitUpsideDown = 2;
inline constexpr InterfaceOrientation kInterfaceOrientationLandscapeRight = 3;
inline constexpr InterfaceOrientation kInterfaceOrientationLandscapeLeft = 4;
// Unknown (0) is neither portrait nor landscape, so a false result here does not mean the
// orientation is landscape.
inline bool isPortrait(InterfaceOrientation o) { return o == 1 || o == 2; }
inline bool isLandscape(InterfaceOrientation o) { return o == 3 || o == 4; }

using InterfaceOrientationMask = unsigned;
// Each mask bit is 1 shifted by the orientation's own number: portrait (1) gives 2 and landscape
// left (4) gives 16. Code may therefore build a mask as 1 << orientation, and the two lists have
// to keep their numbers in step.
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskPortrait = 1 << 1;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskPortraitUpsideDown = 1 << 2;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskLandscapeRight = 1 << 3;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskLandscapeLeft = 1 << 4;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4);
// The four orientation bits together: 2 + 4 + 8 + 16 = 30, or 0x1E. Bit 0 stays clear because it
// would stand for the unknown orientation.
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskAll = 0x1E;
// The full mask without the upside-down bit: 30 - 4 = 26, or 0x1A.
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskAllButUpsideDown = 0x1A;

// UIStatusBarStyle.
enum class StatusBarStyle : int { Default = 0, LightContent = 1, DarkContent = 3 };

// UIAccessibilityTraits (bit set, a few of them).
using AccessibilityTraits = std::uint64_t;
inline constexpr AccessibilityTraits kAccessibilityTraitNone = 0;
// Traits combine with OR: a selected button is 1 | 8 = 9. The bit numbers have gaps (4, 5 and 7,
// for instance), so do not renumber them into a run.
inline constexpr AccessibilityTraits kAccessibilityTraitButton = 1 << 0;
inline constexpr AccessibilityTraits kAccessibilityTraitLink = 1 << 1;
inline constexpr AccessibilityTraits kAccessibilityTraitImage = 1 << 2;
inline constexpr AccessibilityTraits kAccessibilityTraitSelected = 1 << 3;
inline constexpr AccessibilityTraits kAccessibilityTraitStaticText = 1 << 6;
inline constexpr AccessibilityTraits kAccessibilityTraitNotEnabled = 1 << 8;
inline constexpr AccessibilityTraits kAccessibilityTraitUpdatesFrequently = 1 << 9;
inline constexpr AccessibilityTraits kAccessibilityTraitHeader = 1 << 16;

// UIViewAnimationOptions (bit set).
using ViewAnimationOptions = unsigned;
// Bits 0 to 8 are independent flags; the curve and transition values further down are small
// numbers packed into higher bits.
inline constexpr ViewAnimationOptions kAnimationOptionLayoutSubviews = 1 << 0;
inline constexpr ViewAnimationOptions kAnimationOptionAllowUserInteraction = 1 << 1;
inline constexpr ViewAnimationOptions kAnimationOptionBeginFromCurrentState = 1 << 2;
inline constexpr ViewAnimationOptions kAnimationOptionRepeat = 1 << 3;
inline constexpr ViewAnimationOptions kAnimationOptionAutoreverse = 1 << 4;
inline constexpr ViewAnimationOptions kAnimationOptionOverrideInheritedDuration = 1 << 5;
inline constexpr ViewAnimationOptions kAnimationOptionOverrideInheritedCurve = 1 << 6;
inline constexpr ViewAnimationOptions kAnimationOptionAllowAnimatedContent = 1 << 7;
inline constexpr ViewAnimationOptions kAnimationOptionShowHideTransitionViews = 1 << 8;
// The curve is a two-bit number starting at bit 16, not a set of flags. Read it with (options >>
// 16) & 3, which gives the numbers of ViewAnimationCurve. Testing with & alone misleads, since
// linear (3) contains the bits of both ease-in (1) and ease-out (2).
inline constexpr ViewAnimationOptions kAnimationOptionCurveEaseInOut = 0 << 16;
inline constexpr ViewAnimationOptions kAnimationOptionCurveEaseIn = 1 << 16;
inline constexpr ViewAnimationOptions kAnimationOptionCurveEaseOut = 2 << 16;
inline constexpr ViewAnimationOptions kAnimationOptionCurveLinear = 3 << 16;
// The transition is likewise a number, starting at bit 20: curl up (3) has the bits of both flips
// (1 and 2), so extract the field and compare it whole.
inline constexpr ViewAnimationOptions kAnimationOptionTransitionNone = 0 << 20;
inline constexpr ViewAnimationOptions kAnimationOptionTransitionFlipFromLeft = 1 << 20;
inline constexpr ViewAnimationOptions kAnimationOptionTransitionFlipFromRight = 2 << 20;
inline constexpr ViewAnimationOptions kAnimationOptionTransitionCurlUp = 3 << 20;
inline constexpr ViewAnimationOptions kAnimationOptionTransitionCurlDown = 4 << 20;
inline constexpr ViewAnimationOptions kAnimationOptionTransitionCrossDissolve = 5 << 20;

// UIViewAnimationCurve.
enum class ViewAnimationCurve : int { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

// Window levels (UIWindowLevel).
using WindowLevel = double;
// Levels are doubles spaced 1000 apart, which leaves room for windows between two named levels,
// such as 1500 between status bar and alert.
inline constexpr WindowLevel kWindowLevelNormal = 0;
inline constexpr WindowLevel kWindowLevelStatusBar = 1000;
inline constexpr WindowLevel kWindowLevelAlert = 2000;

// Values of geometry and colours in os::Value form (animation records, key
// paths): points [x, y], sizes [w, h], rectangles [x, y, w, h], transforms
// [a, b, c, d, tx, ty], colours [r, g, b, a].
Value toValue(Point p);
Value toValue(Size s);
Value toValue(const Rect& r);
Value toValue(const AffineTransform& t);
Value toValue(const Color& c);
// The point, size and rectangle readers also accept dictionaries, with the keys x, y, width and
// height.
Point pointFromValue(const Value& v);
Size sizeFromValue(const Value& v);
Rect rectFromValue(const Value& v);
// Gives the identity unless the value is an array of at least six entries.
AffineTransform transformFromValue(const Value& v);
// Also reads dictionaries (red, green, blue or white, with optional alpha) and hex strings of six
// or eight digits; a value of another kind gives the clear colour.
Color colorFromValue(const Value& v);

}  // namespace os::ui
