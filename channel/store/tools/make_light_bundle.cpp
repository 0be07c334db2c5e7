// Draws the channel's resource bundle ZELTLight.bundle: every picture the
// store screens and the channel core ask for by name, each in colours of its
// own with its name or caption written on it, and the animated reminder
// background "timepopbg.gif".
//
//   make_light_bundle OUTPUT_DIR      (OUTPUT_DIR is made; usually .../ZELTLight.bundle)
//
// The application bundle is assembled at build time with these pictures, so
// the bundle carries no binary made elsewhere.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/graphics/Color.h"
#include "os/graphics/Context.h"
#include "os/graphics/Image.h"
#include "os/graphics/ImageContext.h"
#include "os/graphics/ImageDestination.h"
#include "os/graphics/ImageProperties.h"
#include "os/text/AttributedString.h"
#include "os/text/Font.h"
#include "os/text/ParagraphStyle.h"
#include "os/text/StringDrawing.h"

namespace {

namespace g = os::graphics;

struct Picture {
  const char* name;  // path inside the bundle, without ".png"
  double width, height;
  g::Color fill, edge, ink;
  const char* caption;  // "" for none
};

g::Color rgb(int r, int g, int b) {
  return g::Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1);
}

// A filled, framed rectangle with the caption centred on it.
g::ImagePtr draw(double width, double height, const g::Color& fill, const g::Color& edge,
                 const g::Color& ink, const std::string& caption) {
  g::beginImageContextWithOptions(g::Size{width, height}, false, 1.0);
  auto context = g::getCurrentContext();
  context->setFillColor(edge);
  context->fillRect(g::Rect{0, 0, width, height});
  const double inset = width > 12 && height > 12 ? 2 : 1;
  context->setFillColor(fill);
  context->fillRect(g::Rect{inset, inset, width - 2 * inset, height - 2 * inset});
  if (!caption.empty()) {
    os::text::ParagraphStyle centred;
    centred.alignment = os::text::TextAlignment::Center;
    const double size = std::max(6.0, std::min(height * 0.45, 28.0));
    os::text::AttributedString text(
        caption, {{os::text::kFontAttributeName, os::text::Font::boldSystemFontOfSize(size)},
                  {os::text::kForegroundColorAttributeName, ink},
                  {os::text::kParagraphStyleAttributeName, centred}});
    os::text::drawInRect(*context, text, g::Rect{0, (height - size * 1.3) / 2, width, size * 1.4});
  }
  auto image = g::getImageFromCurrentImageContext();
  g::endImageContext();
  return image;
}

bool writeFile(const std::filesystem::path& path, const os::Data& bytes) {
  std::filesystem::create_directories(path.parent_path());
  const std::string temporary = path.string() + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path output = argv[1];
  const g::Color teal = rgb(17, 204, 177), white = rgb(255, 255, 255), ink = rgb(40, 40, 60);
  const std::vector<Picture> pictures = {
      // Level-up offer.
      {"levelpopbg", 300, 230, rgb(255, 244, 214), rgb(214, 150, 60), ink, ""},
      {"levelpoplogo", 220, 50, rgb(255, 120, 60), rgb(170, 60, 20), white, "等级礼包"},
      {"levelpopimg", 260, 136, rgb(255, 226, 160), rgb(214, 150, 60), ink, ""},
      {"levelpopclose", 30, 30, rgb(120, 120, 130), rgb(70, 70, 80), white, "×"},
      {"levelpopbtn", 100, 30, rgb(255, 150, 40), rgb(190, 90, 10), white, ""},
      {"levelpopitembg", 46, 46, rgb(250, 200, 120), rgb(200, 140, 60), ink, ""},
      // Gift chips, packs and rows.
      {"fixbtnbg", 45, 45, rgb(236, 236, 236), rgb(200, 200, 200), rgb(150, 150, 150), "+"},
      {"arrow", 8, 15, teal, rgb(10, 140, 120), white, ""},
      {"timestorebg", 587, 290, rgb(232, 250, 246), teal, teal, ""},
      {"timestorebgver", 295, 527, rgb(232, 250, 246), teal, teal, ""},
      {"tobuy", 70, 25, teal, rgb(10, 140, 120), white, "购买"},
      {"giftget", 70, 25, rgb(181, 181, 181), rgb(140, 140, 140), white, "已购买"},
      {"fixbg", 40, 12, rgb(255, 110, 90), rgb(200, 60, 50), white, ""},
      {"plusimg", 20, 20, rgb(255, 255, 255), teal, teal, "+"},
      // The reminder banner's close image.
      {"close", 25, 25, rgb(90, 90, 100), rgb(50, 50, 60), white, "×"},
      // The channel core's gift pictures.
      {"luck/luckygifttw", 575, 310, rgb(255, 236, 200), rgb(230, 90, 60), rgb(200, 50, 30),
       "幸运礼包"},
      {"luck/luckygifttwver", 330, 540, rgb(255, 236, 200), rgb(230, 90, 60), rgb(200, 50, 30),
       "幸运礼包"},
      {"luck/luckygifttwbtn", 92, 32, rgb(240, 80, 50), rgb(180, 40, 20), white, "领取"},
      {"luck/luckygiftverbtn", 110, 35, rgb(240, 80, 50), rgb(180, 40, 20), white, "领取"},
  };
  for (const Picture& p : pictures) {
    auto image = draw(p.width, p.height, p.fill, p.edge, p.ink, p.caption);
    const os::Data png = image ? g::PNGRepresentation(*image) : os::Data();
    if (png.empty() || !writeFile(output / (std::string(p.name) + ".png"), png)) {
      std::fprintf(stderr, "make_light_bundle: cannot write %s.png\n", p.name);
      return 1;
    }
  }

  // The reminder banner: three frames of a dark band (its teal label stays
  // legible), looping.
  const char* captions[] = {"限时礼包上新", "限时礼包上新 >", "限时礼包上新 >>"};
  auto gif = g::ImageDestination::createWithData(g::kUTTypeGIF, 3);
  gif->setProperties(os::Value::dict(
      {{g::kImagePropertyGIFDictionary, os::Value::dict({{g::kImagePropertyGIFLoopCount, 0}})}}));
  for (int i = 0; i < 3; ++i) {
    auto frame =
        draw(300, 75, rgb(40 + 15 * i, 50 + 10 * i, 90), rgb(20, 25, 50), white, captions[i]);
    if (!frame) return 1;
    gif->addImage(frame->CGImage(),
                  os::Value::dict({{g::kImagePropertyGIFDictionary,
                                    os::Value::dict({{g::kImagePropertyGIFDelayTime, 0.4}})}}));
  }
  if (!gif->finalize() || !writeFile(output / "timepopbg.gif", gif->data())) {
    std::fprintf(stderr, "make_light_bundle: cannot write timepopbg.gif\n");
    return 1;
  }
  return 0;
}
