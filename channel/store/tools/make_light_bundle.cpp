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

// The sizes are in pixels, as draw() works at scale 1. The name may include a folder, such as
// "day/img_daybg", and writeFile() makes that folder.
struct Picture {
  const char* name;  // path inside the bundle, without ".png"
  double width, height;
  g::Color fill, edge, ink;
  const char* caption;  // "" for none
};

// Takes channels from 0 to 255 and gives an opaque colour. Dividing by 255.0 keeps the fractions,
// so rgb(17, 204, 177) becomes about 0.067, 0.8 and 0.694, where integer division would give 0 for
// each. The parameter g does not hide the namespace in g::Color, since a name before :: is looked
// up only among namespaces and types.
g::Color rgb(int r, int g, int b) {
  return g::Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1);
}

// A filled, framed rectangle with the caption centred on it.
g::ImagePtr draw(double width, double height, const g::Color& fill, const g::Color& edge,
                 const g::Color& ink, const std::string& caption) {
  // Scale 1.0 makes one unit one pixel, so a 100 by 36 entry gives a PNG of exactly that size. The
  // context becomes the current one and must be ended again below, or later drawing would be
  // nested inside it.
  g::beginImageContextWithOptions(g::Size{width, height}, false, 1.0);
  auto context = g::getCurrentContext();
  // The frame is not stroked: the whole area gets the edge colour, then the smaller fill covers
  // all but a border. The order matters, as the edge would otherwise paint over the fill.
  context->setFillColor(edge);
  context->fillRect(g::Rect{0, 0, width, height});
  // Small pictures get a thinner border so that some fill remains. An 8 by 15 picture keeps a 6 by
  // 13 inside, and a 40 by 12 one also uses 1, because its height is not above 12.
  const double inset = width > 12 && height > 12 ? 2 : 1;
  context->setFillColor(fill);
  context->fillRect(g::Rect{inset, inset, width - 2 * inset, height - 2 * inset});
  if (!caption.empty()) {
    os::text::ParagraphStyle centred;
    centred.alignment = os::text::TextAlignment::Center;
    // The font size is 45% of the height, held between 6 and 28. A height of 36 gives 16.2, while
    // 310 would give 139.5 and is cut to 28.
    const double size = std::max(6.0, std::min(height * 0.45, 28.0));
    os::text::AttributedString text(
        caption, {{os::text::kFontAttributeName, os::text::Font::boldSystemFontOfSize(size)},
                  {os::text::kForegroundColorAttributeName, ink},
                  {os::text::kParagraphStyleAttributeName, centred}});
    // Only the horizontal centring comes from the paragraph style; the vertical one is computed,
    // taking a line as 1.3 times the font size. For a height of 36 the text starts at (36 - 21.06)
    // / 2 = 7.47. The box is slightly taller, 1.4 times the size, to leave the line some room.
    os::text::drawInRect(*context, text, g::Rect{0, (height - size * 1.3) / 2, width, size * 1.4});
  }
  // The image must be fetched while the context is still current, so before endImageContext().
  auto image = g::getImageFromCurrentImageContext();
  g::endImageContext();
  return image;
}

// Writes to a temporary neighbour and renames it when complete, so the final name never holds a
// half-written picture. Returns false on a failed open, write, close or rename.
bool writeFile(const std::filesystem::path& path, const os::Data& bytes) {
  // Makes the output folder itself on the first picture, and subfolders such as "day" and "luck"
  // when their first picture comes. Folders that exist are left as they are.
  std::filesystem::create_directories(path.parent_path());
  // The temporary file sits in the same folder as the target, since a rename cannot move a file
  // between file systems.
  const std::string temporary = path.string() + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose() stands first so that the file is closed even after a short write. Its result counts
  // too, because buffered bytes may reach the disk only now and fail there.
  ok = (std::fclose(f) == 0) && ok;
  // The rename is tried only after a good write. Whichever of the two fails, the temporary file is
  // removed.
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// Writes the picture as NAME.png; false (and a message) when it cannot.
bool writePicture(const std::filesystem::path& output, const std::string& name,
                  const g::ImagePtr& image) {
  // A missing image becomes empty data, so the one test below covers a failed drawing as well as a
  // failed encoding.
  const os::Data png = image ? g::PNGRepresentation(*image) : os::Data();
  if (png.empty() || !writeFile(output / (name + ".png"), png)) {
    std::fprintf(stderr, "make_light_bundle: cannot write %s.png\n", name.c_str());
    return false;
  }
  return true;
}

// The welfare wheel: eight sectors of alternating colours in a golden rim,
// sector 0 starting 22.5 degrees right of straight up (the ring's first
// prize), and a dark hub under the centre prize.
g::ImagePtr drawWheel(double side) {
  // Paints from back to front: the full golden disc, the sectors over it, then the hub over their
  // tips. Nothing is painted outside the disc, so the corners of the square stay clear.
  g::beginImageContextWithOptions(g::Size{side, side}, false, 1.0);
  auto context = g::getCurrentContext();
  // c is both the centre coordinate and the outer radius; for a side of 266 it is 133.
  const double c = side / 2, pi = 3.14159265358979323846;
  context->setFillColor(rgb(214, 160, 50));
  context->beginPath();
  context->addEllipseInRect(g::Rect{0, 0, side, side});
  context->fillPath();
  for (int i = 0; i < 8; ++i) {
    // Angle -pi/2 points straight up and each sector spans 45 degrees. Sector 0 thus runs from -90
    // to -45 degrees, with its middle 22.5 degrees right of the top, and sector 7 ends at the top
    // again.
    const double start = -pi / 2 + i * pi / 4, end = start + pi / 4;
    // Alternating by parity works all the way round because the number of sectors is even: sector
    // 7 differs from its neighbour, sector 0.
    context->setFillColor(i % 2 == 0 ? rgb(255, 226, 150) : rgb(250, 120, 80));
    context->beginPath();
    // Starting at the centre makes the arc join on with a straight side, and closePath() adds the
    // other one. Without this point the shape would be only the sliver between the arc and its
    // chord.
    context->moveToPoint(c, c);
    // The radius stops 8 short of the edge, which leaves the golden rim visible: 125 of 133 for a
    // side of 266. The final 0 sweeps from start up to end, giving the 45-degree wedge and not the
    // remaining 315 degrees.
    context->addArc(c, c, c - 8, start, end, 0);
    context->closePath();
    context->fillPath();
  }
  context->setFillColor(rgb(120, 40, 20));
  context->beginPath();
  // A circle of radius 34 whatever the side; for 266 it spans 99 to 167 in both directions.
  context->addEllipseInRect(g::Rect{c - 34, c - 34, 68, 68});
  context->fillPath();
  auto image = g::getImageFromCurrentImageContext();
  g::endImageContext();
  return image;
}

// The resource hall: window, goods cards, the two turntables with their
// progress bars (the fills at three pixels per point, as the bar's crop
// reads them), the sector highlight and the prize pop-ups.
bool writeResourceHallPictures(const std::filesystem::path& output) {
  const g::Color white = rgb(255, 255, 255), ink = rgb(40, 40, 60);
  const g::Color gold = rgb(250, 200, 90), goldEdge = rgb(180, 120, 30);
  const g::Color plum = rgb(70, 30, 90), plumEdge = rgb(40, 15, 55);
  // The sizes of a bar and its fill belong together: turnprocess at 618 by 120 is three times
  // turnprocessbg at 206 by 40, and veturnprocess is three times veturnprocessbg in the same way.
  // Change one and the other must follow. An empty caption leaves just the framed rectangle.
  const std::vector<Picture> pictures = {
      {"resourcelogo", 675, 74, plum, gold, gold, "无限资源"},
      {"verresourcelogo", 375, 74, plum, gold, gold, "无限资源"},
      {"reclose", 32, 32, rgb(120, 60, 140), plumEdge, white, "×"},
      {"rebtn1", 100, 36, rgb(110, 70, 140), plumEdge, white, "资源商城"},
      {"rebtn2", 100, 36, rgb(110, 70, 140), plumEdge, white, "福利转盘"},
      {"rebtn3", 100, 36, rgb(110, 70, 140), plumEdge, white, "超级转盘"},
      {"rebtn1sel", 100, 36, gold, goldEdge, ink, "资源商城"},
      {"rebtn2sel", 100, 36, gold, goldEdge, ink, "福利转盘"},
      {"rebtn3sel", 100, 36, gold, goldEdge, ink, "超级转盘"},
      {"redesc", 100, 300, rgb(60, 30, 80), gold, white, ""},
      {"verredesc", 365, 75, rgb(60, 30, 80), gold, white, ""},
      {"rehallitembg", 140, 290, rgb(90, 50, 120), gold, white, ""},
      {"verrehallitembg", 162, 244, rgb(90, 50, 120), gold, white, ""},
      {"rehallbtn", 105, 22, gold, goldEdge, ink, ""},
      {"rehallbtnalget", 105, 22, rgb(170, 170, 170), rgb(120, 120, 120), ink, ""},
      {"turntablenum", 78, 32, gold, goldEdge, ink, ""},
      {"turnclickone", 112, 34, rgb(240, 90, 60), rgb(170, 40, 20), white, "抽一次"},
      {"turnclickten", 112, 34, rgb(240, 90, 60), rgb(170, 40, 20), white, "抽五次"},
      {"turnprocessbg", 206, 40, rgb(60, 30, 80), gold, white, ""},
      {"veturnprocessbg", 40, 206, rgb(60, 30, 80), gold, white, ""},
      {"turnprocess", 618, 120, rgb(90, 220, 120), rgb(40, 160, 70), white, ""},
      {"veturnprocess", 120, 618, rgb(90, 220, 120), rgb(40, 160, 70), white, ""},
      {"turnablechoose", 85, 75, rgb(255, 250, 200), rgb(255, 210, 0), ink, ""},
      {"onegiftbg", 228, 200, rgb(120, 50, 140), gold, gold, ""},
      {"onegiftclose", 32, 32, rgb(120, 60, 140), plumEdge, white, "×"},
      {"onegiftget", 156, 52, gold, goldEdge, ink, "领取"},
      {"onegifticonbg", 62, 62, rgb(250, 230, 180), goldEdge, ink, ""},
      {"fivegiftbg", 478, 275, rgb(120, 50, 140), gold, gold, ""},
      {"vefivegiftbg", 326, 316, rgb(120, 50, 140), gold, gold, ""},
  };
  for (const Picture& p : pictures) {
    // Stops at the first failure, whose message writePicture() has already printed. Pictures
    // written before it stay in the folder.
    if (!writePicture(output, p.name, draw(p.width, p.height, p.fill, p.edge, p.ink, p.caption))) {
      return false;
    }
  }
  // The wheel is round, so it cannot be a row of the table, which knows only framed rectangles.
  return writePicture(output, "turntable", drawWheel(266));
}

// The activity hall: its tabs (normal and selected), the privilege pages'
// boxes and buttons, and the claimed stamp of the item tiles.
bool writeActivityHallPictures(const std::filesystem::path& output) {
  const g::Color teal = rgb(17, 204, 177), white = rgb(255, 255, 255), grey = rgb(241, 241, 241);
  const g::Color deep = rgb(10, 140, 120), ink = rgb(40, 40, 60);
  // Holds only what differs between tabs; size and colours are the same for all and stand in the
  // loop.
  struct Tab {
    const char* name;
    const char* caption;
  };
  const Tab tabs[] = {{"gmbtn", "GM特权"},
                      {"vipgiftbtn", "VIP特权"},
                      {"xianshibtn", "限时商城"},
                      {"128btn", "代金券"},
                      {"xggift", "等级礼包"}};
  for (const Tab& tab : tabs) {
    // Each row gives two files, so "gmbtn" also yields "gmbtnsel", and five rows make ten
    // pictures. The normal tab is grey with teal text, the selected one teal with white text. If
    // the first write fails, the second is not tried.
    if (!writePicture(output, tab.name, draw(100, 25, grey, teal, teal, tab.caption)) ||
        !writePicture(output, std::string(tab.name) + "sel",
                      draw(100, 25, teal, deep, white, tab.caption))) {
      return false;
    }
  }
  // These differ in size and colour from one another, so they need full rows, unlike the tabs
  // above.
  const std::vector<Picture> pictures = {
      {"desc", 200, 80, rgb(250, 250, 250), rgb(210, 210, 210), ink, ""},
      {"getbtn", 70, 27, teal, deep, white, "领取"},
      {"chargebtn", 70, 27, rgb(255, 150, 40), rgb(190, 90, 10), white, "充值"},
      {"totalmoneybg", 145, 27, rgb(120, 130, 150), rgb(80, 90, 110), white, ""},
      {"albuy", 45, 28, rgb(255, 235, 235), rgb(220, 60, 60), rgb(220, 60, 60), "已领取"},
  };
  for (const Picture& p : pictures) {
    if (!writePicture(output, p.name, draw(p.width, p.height, p.fill, p.edge, p.ink, p.caption)))
      return false;
  }
  return true;
}

// The gift, daily and activity pop-ups (the daily gift's in the folder
// "day"), the not-open pop-up and the free-video gift.
bool writeGiftPopupPictures(const std::filesystem::path& output) {
  const g::Color white = rgb(255, 255, 255);
  const g::Color red = rgb(240, 80, 50), redEdge = rgb(180, 40, 20);
  const g::Color sky = rgb(120, 190, 250), skyEdge = rgb(40, 110, 200);
  const g::Color green = rgb(90, 200, 120), greenEdge = rgb(30, 140, 70);
  // The large backgrounds come in pairs, a wide one and a tall one with the same colours and
  // caption, for example 575 by 310 and 330 by 540. Keep both when changing either. Names with
  // "day/" end up in a subfolder.
  const std::vector<Picture> pictures = {
      {"img_luckbg", 575, 310, rgb(255, 236, 200), red, redEdge, "幸运玩家"},
      {"img_veluckbg", 330, 540, rgb(255, 236, 200), red, redEdge, "幸运玩家"},
      {"img_luckbtn", 110, 35, red, redEdge, white, "领取"},
      {"day/img_daybg", 575, 310, rgb(225, 240, 255), skyEdge, skyEdge, "每日礼包"},
      {"day/img_vedaybg", 330, 540, rgb(225, 240, 255), skyEdge, skyEdge, "每日礼包"},
      {"day/img_daybtn", 110, 35, sky, skyEdge, white, "去领取"},
      {"img_activebg", 575, 310, rgb(225, 250, 230), greenEdge, greenEdge, "活跃礼包"},
      {"img_veactivebg", 330, 540, rgb(225, 250, 230), greenEdge, greenEdge, "活跃礼包"},
      {"img_activebtn", 110, 35, green, greenEdge, white, "领取"},
      {"noopen", 667, 375, rgb(50, 25, 70), rgb(30, 10, 45), rgb(250, 200, 90), "敬请期待"},
      {"vernoopen", 375, 667, rgb(50, 25, 70), rgb(30, 10, 45), rgb(250, 200, 90), "敬请期待"},
      {"vediobtn", 78, 78, rgb(0, 0, 0), white, white, "▶"},
      {"vedioclose", 28, 28, rgb(90, 90, 100), rgb(50, 50, 60), white, "×"},
  };
  for (const Picture& p : pictures) {
    if (!writePicture(output, p.name, draw(p.width, p.height, p.fill, p.edge, p.ink, p.caption))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Returns 0 when every picture was written, 1 at the first failure and 2 for a wrong number of
// arguments. A run that ends with 1 may leave part of the bundle behind; running again replaces
// the files by name.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path output = argv[1];
  const g::Color teal = rgb(17, 204, 177), white = rgb(255, 255, 255), ink = rgb(40, 40, 60);
  // As in the other tables, the names are what the bundle's users ask for, so renaming a row
  // changes the file they must look up. Rows with "luck/" go to a subfolder.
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
    // Empty data stands for a drawing or encoding that failed, and it is tested first so that no
    // empty PNG gets written.
    if (png.empty() || !writeFile(output / (std::string(p.name) + ".png"), png)) {
      std::fprintf(stderr, "make_light_bundle: cannot write %s.png\n", p.name);
      return 1;
    }
  }

  // Each group reports its own failure by file name, so only the exit code is left to set here.
  if (!writeResourceHallPictures(output)) return 1;
  if (!writeActivityHallPictures(output)) return 1;
  if (!writeGiftPopupPictures(output)) return 1;

  // The reminder banner: three frames of a dark band (its teal label stays
  // legible), looping.
  const char* captions[] = {"限时礼包上新", "限时礼包上新 >", "限时礼包上新 >>"};
  // The 3 announces the number of frames. It must agree with the loop below and with the number of
  // captions, so change all three together.
  auto gif = g::ImageDestination::createWithData(g::kUTTypeGIF, 3);
  // The loop count belongs to the whole file, hence it is set here and not on a frame. In a GIF, 0
  // means repeat without end.
  gif->setProperties(os::Value::dict(
      {{g::kImagePropertyGIFDictionary, os::Value::dict({{g::kImagePropertyGIFLoopCount, 0}})}}));
  for (int i = 0; i < 3; ++i) {
    // The band gets a little lighter with each frame, from (40, 50, 90) through (55, 60, 90) to
    // (70, 70, 90), while the caption gains an arrow. At a height of 75 the font reaches its limit
    // of 28.
    auto frame =
        draw(300, 75, rgb(40 + 15 * i, 50 + 10 * i, 90), rgb(20, 25, 50), white, captions[i]);
    // Checked before the frame is dereferenced for its CGImage().
    if (!frame) return 1;
    // The delay is in seconds and set per frame, so one round of three frames takes 1.2 seconds.
    gif->addImage(frame->CGImage(),
                  os::Value::dict({{g::kImagePropertyGIFDictionary,
                                    os::Value::dict({{g::kImagePropertyGIFDelayTime, 0.4}})}}));
  }
  // finalize() completes the encoded data, so it has to come before data() is read. The || keeps
  // that order and skips the write when finalizing fails.
  if (!gif->finalize() || !writeFile(output / "timepopbg.gif", gif->data())) {
    std::fprintf(stderr, "make_light_bundle: cannot write timepopbg.gif\n");
    return 1;
  }
  return 0;
}
