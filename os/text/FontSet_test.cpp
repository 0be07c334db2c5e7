// Text is measured and drawn with the project's font set only, whatever
// else the machine holds or its user's fontconfig names; and a text laid
// out in windows draws the pixels of one layout of it whatever font draws
// the boxes of characters no font has.
#include "os/text/FontSet.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/graphics/Context.h"
#include "os/text/StringDrawing.h"
#include "os/text/TextSystem.h"

namespace os::text {
namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// The families of the set (those of the files Fonts.conf accepts), and the
// generic ones pango lists besides (each drawn with a font of the set).
const std::set<std::string> kFamilies = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif",
                                         "WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono"};
const std::set<std::string> kGenericFamilies = {"Monospace", "Sans", "Serif", "System-ui"};

std::set<std::string> projectFiles() {
  std::set<std::string> files = {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"};
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf",
                           "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"}) {
    files.insert(std::string(kDejaVu) + name);
  }
  return files;
}

// What text can be drawn with: the families of the shared context's font
// map, and the file of each face of each of them.
struct Drawable {
  std::set<std::string> families, files;
};

Drawable drawableFonts() {
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  PangoContext* context = detail::sharedContext();
  PangoFontMap* map = pango_context_get_font_map(context);
  Drawable out;
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(map, &families, &count);
  for (int i = 0; i < count; ++i) {
    out.families.insert(pango_font_family_get_name(families[i]));
    PangoFontFace** faces = nullptr;
    int faceCount = 0;
    pango_font_family_list_faces(families[i], &faces, &faceCount);
    for (int j = 0; j < faceCount; ++j) {
      PangoFontDescription* d = pango_font_face_describe(faces[j]);
      pango_font_description_set_absolute_size(d, 13 * PANGO_SCALE);
      PangoFont* font = pango_font_map_load_font(map, context, d);
      if (font && PANGO_IS_FC_FONT(font)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(font)), FC_FILE, 0, &file) ==
            FcResultMatch) {
          out.files.insert(reinterpret_cast<const char*>(file));
        }
      }
      if (font) g_object_unref(font);
      pango_font_description_free(d);
    }
    g_free(faces);
  }
  g_free(families);
  return out;
}

// What drawableFonts() finds that is not the project's, in words ("" when
// nothing).
std::string strangers(const Drawable& drawable) {
  std::string out;
  const std::set<std::string> files = projectFiles();
  for (const std::string& family : drawable.families) {
    if (!kFamilies.count(family) && !kGenericFamilies.count(family))
      out += "family " + family + "; ";
  }
  for (const std::string& file : drawable.files) {
    if (!files.count(file)) out += "file " + file + "; ";
  }
  for (const std::string& family : kFamilies) {
    if (!drawable.families.count(family)) out += "missing family " + family + "; ";
  }
  return out;
}

// A monospace font of another family than the set's, with another em square:
// DejaVu Sans Mono as "Extras Sans Mono" with 1000 units to the em (as many
// fonts have; DejaVu's and WenQuanYi's have 2048), written into `folder`.
// Installed, such a font (Noto Sans Mono is one) drew the boxes of
// characters no font has (their digits take the monospace font) at places
// between cairo's steps.
std::string writeOtherMonospaceFont(const std::string& folder) {
  std::ifstream in(std::string(kDejaVu) + "DejaVuSansMono.ttf", std::ios::binary);
  std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (font.size() < 12) return {};
  const auto u16 = [&](std::size_t at) {
    return (static_cast<unsigned char>(font[at]) << 8) | static_cast<unsigned char>(font[at + 1]);
  };
  const auto u32 = [&](std::size_t at) {
    return (static_cast<std::size_t>(u16(at)) << 16) | static_cast<std::size_t>(u16(at + 2));
  };
  const std::size_t tables = u16(4);
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t entry = 12 + 16 * i;
    const std::string tag = font.substr(entry, 4);
    const std::size_t offset = u32(entry + 8), length = u32(entry + 12);
    if (offset + length > font.size()) return {};
    if (tag == "head") {
      font[offset + 18] = static_cast<char>(1000 >> 8);  // unitsPerEm
      font[offset + 19] = static_cast<char>(1000 & 0xFF);
    } else if (tag == "name") {
      // Every name, in one-byte and in UTF-16 strings, of the same length.
      const std::string from = "DejaVu", to = "Extras";
      std::string from16, to16;
      for (std::size_t k = 0; k < from.size(); ++k) {
        from16 += std::string(1, '\0') + from[k];
        to16 += std::string(1, '\0') + to[k];
      }
      std::string table = font.substr(offset, length);
      for (const auto& [a, b] : {std::pair{from16, to16}, std::pair{from, to}}) {
        for (std::size_t at = table.find(a); at != std::string::npos; at = table.find(a, at)) {
          table.replace(at, a.size(), b);
        }
      }
      font.replace(offset, length, table);
    }
  }
  const std::string path = folder + "/ExtrasSansMono.ttf";
  std::ofstream(path, std::ios::binary) << font;
  return path;
}

// Draws `text` (13 points, wrapped at 335 points) with drawInRect and as one
// pango layout of it; the number of rows that differ.
long rowsThatDiffer(const std::string& text) {
  const FontPtr font = Font::systemFontOfSize(13);
  const AttributedString s(text, {{kFontAttributeName, font}});
  const double width = 335;
  const double height =
      boundingRectWithSize(s, {width, 0}, kStringDrawingUsesLineFragmentOrigin).size.height;
  const graphics::Size image{width, height + 20};
  auto ours = graphics::Context::createImageContext(image, false, 1);
  auto theirs = graphics::Context::createImageContext(image, false, 1);
  drawInRect(*ours, s, graphics::Rect(0, 10, width, 0));
  {
    std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
    PangoLayout* whole = pango_layout_new(detail::sharedContext());
    pango_layout_set_text(whole, text.data(), static_cast<int>(text.size()));
    PangoFontDescription* d = pango_font_description_from_string(font->pangoDescription().c_str());
    pango_layout_set_font_description(whole, d);
    pango_font_description_free(d);
    pango_layout_set_width(whole, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(whole, PANGO_WRAP_WORD_CHAR);
    theirs->prepareForDirectDrawing();
    cairo_t* cr = theirs->cairo();
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_move_to(cr, 0, 10);
    pango_cairo_show_layout(cr, whole);
    theirs->finishDirectDrawing();
    g_object_unref(whole);
  }
  const graphics::BitmapPtr a = ours->makeImage(), b = theirs->makeImage();
  long differ = 0;
  for (std::size_t y = 0; y < a->height(); ++y) {
    differ += std::memcmp(a->row(y), b->row(y), a->bytesPerRow()) != 0;
  }
  return differ;
}

// Emoji sequences (no font of the set has them: each character is drawn as
// a box with its code's digits), several windows long.
std::string boxes() {
  std::string s;
  for (int i = 0; i < 300; ++i) s += "👨‍👩‍👧‍👦";
  return s;
}

TEST(FontSet, TextIsDrawnWithTheProjectsFontsOnly) {
  // This machine's fonts and configuration, whatever they hold.
  EXPECT_EQ(strangers(drawableFonts()), "");
  EXPECT_EQ(rowsThatDiffer(boxes()), 0);
}

// With a configuration of the user's (FONTCONFIG_FILE) that adds a folder
// holding another monospace font and prefers it, in a process of its own
// (the font set is loaded once a process).
TEST(FontSetDeathTest, AUsersConfigurationAndFontsChangeNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The test process's temporary folder (its own, removed at its exit).
  std::string folder = (std::filesystem::temp_directory_path() / "extra-fonts-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  ASSERT_NE(writeOtherMonospaceFont(folder), "");
  const std::string config = folder + "/fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                        << "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                        << "  <dir>" << folder << "</dir>\n"
                        << "  <alias binding=\"strong\"><family>monospace</family>"
                        << "<prefer><family>Extras Sans Mono</family></prefer></alias>\n"
                        << "</fontconfig>\n";
  ASSERT_EQ(::setenv("FONTCONFIG_FILE", config.c_str(), 1), 0);
  EXPECT_EXIT(
      {
        const std::string found = strangers(drawableFonts());
        const long rows = rowsThatDiffer(boxes());
        std::cerr << "not the project's: [" << found << "]; rows that differ: " << rows << "\n";
        std::exit(found.empty() && rows == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv("FONTCONFIG_FILE");
}

// The configuration is built into the program, and written for another
// process as it is.
TEST(FontSet, TheConfigurationNamesTheSetAndIsWrittenForOtherProcesses) {
  const std::string_view text = fontConfiguration();
  for (const std::string& file : projectFiles()) {
    EXPECT_NE(text.find("<glob>" + file + "</glob>"), std::string_view::npos) << file;
  }
  const std::string path = fontConfigurationFile();
  ASSERT_NE(path, "");
  EXPECT_EQ(fontConfigurationFile(), path);
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, text);
  // fontconfig reads it alone as the set.
  FcConfig* config = FcConfigCreate();
  ASSERT_TRUE(FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue));
  ASSERT_TRUE(FcConfigBuildFonts(config));
  std::set<std::string> files;
  FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
      files.insert(reinterpret_cast<const char*>(file));
    }
  }
  FcConfigDestroy(config);
  EXPECT_EQ(files, projectFiles());
}

}  // namespace
}  // namespace os::text
