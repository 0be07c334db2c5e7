// Every view that shows a text keeps it cut as os::cutForDisplay cuts, plain
// and attributed, whoever sets it: the table walks every setter through
// which a text reaches the screen.
#include "os/ui/ShownText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/base/DisplayText.h"
#include "os/base/Strings.h"
#include "os/ui/AlertController.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/SegmentedControl.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"

namespace {

using os::text::AttributedString;
using os::ui::kControlStateNormal;

// One way a text reaches the screen: sets the text on a fresh view and
// answers what the view holds (what it draws).
struct Setter {
  const char* name;
  // The answer joins with "|" every place the view keeps the text, so a setter that cuts one copy
  // and leaves another whole is caught. The name only labels failures.
  std::function<std::string(const std::string& text)> show;
};

// Gives the whole text one red attribute, so the attributed setters get a text that carries
// something besides its characters.
AttributedString attributed(const std::string& text) {
  return AttributedString(
      text, {{os::text::kForegroundColorAttributeName, os::graphics::Color::redColor()}});
}

// The table is built on the first call and shared after that. Each entry makes its own view, so no
// text is left over from the case before.
const std::vector<Setter>& setters() {
  static const std::vector<Setter> all = {
      {"label text",
       [](const std::string& t) {
         os::ui::Label l;
         l.setText(t);
         return l.text() + "|" + l.attributedText().string();
       }},
      {"label attributed text",
       [](const std::string& t) {
         os::ui::Label l;
         l.setAttributedText(attributed(t));
         return l.text() + "|" + l.attributedText().string();
       }},
      {"button title",
       [](const std::string& t) {
         auto b = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
         b->setTitle(t, kControlStateNormal);
         // Reads the title both for the normal state and as the one now shown, since the button
         // answers them through separate calls.
         return b->titleForState(kControlStateNormal).value_or("") + "|" + b->currentTitle();
       }},
      {"button attributed title",
       [](const std::string& t) {
         auto b = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
         b->setAttributedTitle(attributed(t), kControlStateNormal);
         auto a = b->attributedTitleForState(kControlStateNormal);
         return a ? a->string() : std::string("none");
       }},
      {"text field text",
       [](const std::string& t) {
         os::ui::TextField f;
         f.setText(t);
         return f.text() + "|" + f.attributedText().string();
       }},
      {"text field attributed text",
       [](const std::string& t) {
         os::ui::TextField f;
         f.setAttributedText(attributed(t));
         return f.text() + "|" + f.attributedText().string();
       }},
      {"text field placeholder",
       [](const std::string& t) {
         os::ui::TextField f;
         f.setPlaceholder(t);
         // The attributed placeholder is optional; when there is none it reads as an empty text,
         // which matches only the empty case.
         return f.placeholder() + "|" + f.attributedPlaceholder().value_or(attributed("")).string();
       }},
      {"text field attributed placeholder",
       [](const std::string& t) {
         os::ui::TextField f;
         f.setAttributedPlaceholder(attributed(t));
         return f.placeholder() + "|" + f.attributedPlaceholder().value_or(attributed("")).string();
       }},
      {"text view text",
       [](const std::string& t) {
         os::ui::TextView v;
         v.setText(t);
         return v.text() + "|" + v.attributedText().string();
       }},
      {"text view attributed text",
       [](const std::string& t) {
         os::ui::TextView v;
         v.setAttributedText(attributed(t));
         return v.text() + "|" + v.attributedText().string();
       }},
      {"segment titles",
       [](const std::string& t) {
         // The three segments take their titles by three routes: the constructor, an insertion,
         // and setTitle on a segment that already exists.
         os::ui::SegmentedControl s(std::vector<std::string>{t});
         s.insertSegmentWithTitle(t, 1, false);
         s.insertSegmentWithTitle("", 2, false);
         s.setTitle(t, 2);
         return s.titleForSegmentAtIndex(0) + "|" + s.titleForSegmentAtIndex(1) + "|" +
                s.titleForSegmentAtIndex(2);
       }},
      {"alert title and message",
       [](const std::string& t) {
         auto a = os::ui::AlertController::alertControllerWithTitle(
             t, t, os::ui::AlertControllerStyle::Alert);
         // What the alert holds is read before its view is loaded, and the labels after, so both
         // the kept texts and the drawn ones are checked.
         std::string held = a->title() + "|" + a->message();
         a->loadViewIfNeeded();
         return held + "|" + a->titleLabel()->text() + "|" + a->messageLabel()->text();
       }},
      {"alert title and message set later",
       [](const std::string& t) {
         auto a = os::ui::AlertController::alertControllerWithTitle(
             "", "", os::ui::AlertControllerStyle::Alert);
         // Loading the view first means the labels already exist, so the later setters have to
         // reach them and not just the stored texts.
         a->loadViewIfNeeded();
         a->setTitle(t);
         a->setMessage(t);
         return a->title() + "|" + a->message() + "|" + a->titleLabel()->text() + "|" +
                a->messageLabel()->text();
       }},
      {"alert action's button",
       [](const std::string& t) {
         auto a = os::ui::AlertController::alertControllerWithTitle(
             "", "", os::ui::AlertControllerStyle::Alert);
         auto action = os::ui::AlertAction::actionWithTitle(t, os::ui::AlertActionStyle::Default);
         a->addAction(action);
         // The title is read from the button the alert made for the action, which is where the
         // action's text is drawn.
         return a->buttonForAction(action.get())->currentTitle();
       }},
  };
  return all;
}

// Each part of what a setter answers ("|"-joined) is the expected text.
void expectEachPart(const std::string& held, const std::string& expected) {
  std::size_t start = 0;
  int parts = 0;
  // The "<=" lets an empty answer, or an empty part after the last "|", still be compared once;
  // with "<" the empty case would check too little.
  while (start <= held.size()) {
    const std::size_t bar = held.find('|', start);
    const std::string part =
        held.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    EXPECT_EQ(os::length16(part), os::length16(expected)) << "part " << parts;
    // Only the first 40 bytes are printed. EXPECT_EQ on the strings would print both whole,
    // megabytes of them if the 3 MB case came back uncut.
    EXPECT_TRUE(part == expected) << "part " << parts << ": '" << part.substr(0, 40) << "…'";
    ++parts;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

// "w " repeated to the given number of UTF-16 units (a word of many, as a
// long text mostly is: the alert lays its texts out).
std::string words(std::size_t units) {
  std::string s;
  s.reserve(units);
  while (s.size() < units) s += s.size() % 2 ? ' ' : 'w';
  return s;
}

TEST(ShownTextTest, EverySetterCutsWhatItIsGiven) {
  const std::size_t max = os::kDisplayTextMaxUnits;
  const std::string fits = words(max);
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two units
  std::string pairs;
  // Each emoji takes two units, so this fills the cut with pairs; one more emoji goes past it and
  // must be dropped whole.
  for (std::size_t i = 0; i < max / 2; ++i) pairs += emoji;
  struct Case {
    const char* name;
    std::string given, shown;
  };
  // The "…" comes on top of the maximum, so a cut text is normally max + 1 units long. A pair that
  // starts at unit max - 1 would be split by the cut, so it goes entirely and max - 1 units stay.
  // In the composed text the three-unit prefix leaves room for max - 3 units of the rest.
  const std::vector<Case> cases = {
      {"short", "金币", "金币"},
      {"empty", "", ""},
      {"as long as the cut", fits, fits},
      {"one unit past the cut", fits + "x", fits + "…"},
      {"3 MB", words(3 << 20), fits + "…"},
      {"100,000 newlines", std::string(100000, '\n'), std::string(max, '\n') + "…"},
      {"a pair across the cut", words(max - 1) + emoji + "tail", words(max - 1) + "…"},
      {"pairs up to the cut", pairs + emoji, pairs + "…"},
      {"a composed text", "账号：" + fits + "…", "账号：" + words(max - 3) + "…"},
  };
  // Runs every case through every setter; the trace names both, as the failure itself only gives
  // the part's number.
  for (const auto& setter : setters()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(setter.name) + ", " + c.name);
      expectEachPart(setter.show(c.given), c.shown);
    }
  }
}

TEST(ShownTextTest, AnAttributedTextKeepsItsAttributesUpToTheCut) {
  // The text is red throughout except for its first two units, which turn blue. The cut falls in
  // the red run, ten units before the end.
  AttributedString text = attributed(std::string(os::kDisplayTextMaxUnits + 10, 'w'));
  text.addAttribute(os::text::kForegroundColorAttributeName, os::graphics::Color::blueColor(),
                    {0, 2});
  // shownText takes its argument by value, so text stays whole here and can be compared with the
  // result.
  const AttributedString shown = os::ui::shownText(text);
  ASSERT_EQ(shown.length(), os::kDisplayTextMaxUnits + 1);
  EXPECT_TRUE(shown.attributedSubstringFromRange({0, os::kDisplayTextMaxUnits})
                  .isEqual(text.attributedSubstringFromRange({0, os::kDisplayTextMaxUnits})));
  // The last unit must be a red "…", the colour at the cut, and not the blue the text starts with.
  EXPECT_TRUE(
      shown.attributedSubstringFromRange({os::kDisplayTextMaxUnits, 1}).isEqual(attributed("…")));
}

}  // namespace
