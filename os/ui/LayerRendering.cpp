// Drawing a layer tree into a graphics context (renderInContext: and
// snapshots): backgrounds, rounded corners, contents, the views' own drawing,
// shape and gradient layers, sublayers (clipped when masking to bounds),
// masks, borders and opacity. Shadows are not drawn. A view's own drawing is
// clipped to its bounds.
#include <cairo.h>

#include <algorithm>

#include "os/graphics/ImageContext.h"
#include "os/ui/ImageView.h"
#include "os/ui/Layer.h"
#include "os/ui/ReplicatorLayer.h"
#include "os/ui/View.h"

namespace os::ui {

namespace {

// A radius of zero or less gives a plain rectangle. Otherwise the corner bits are translated one
// by one, with minimum Y as the top edge, so a mask of 3 (1 | 2) rounds just the two top corners.
graphics::Path boundsPath(const Layer& layer) {
  Rect b = layer.bounds();
  double r = layer.cornerRadius();
  if (r <= 0) return graphics::Path::bezierPathWithRect(b);
  graphics::RectCorner corners = 0;
  CornerMask m = layer.maskedCorners();
  if (m & kLayerMinXMinYCorner) corners |= graphics::kRectCornerTopLeft;
  if (m & kLayerMaxXMinYCorner) corners |= graphics::kRectCornerTopRight;
  if (m & kLayerMinXMaxYCorner) corners |= graphics::kRectCornerBottomLeft;
  if (m & kLayerMaxXMaxYCorner) corners |= graphics::kRectCornerBottomRight;
  return graphics::Path::bezierPathWithRoundedRect(b, corners, Size{r, r});
}

// Maps the gravity name to the matching content mode. A name not tested here, "resize" included,
// falls through to the full bounds, which stretches the image.
Rect gravityRect(const std::string& gravity, Size s, const Rect& b) {
  if (gravity == "resizeAspect") return contentModeRect(ContentMode::ScaleAspectFit, s, b);
  if (gravity == "resizeAspectFill") return contentModeRect(ContentMode::ScaleAspectFill, s, b);
  if (gravity == "center") return contentModeRect(ContentMode::Center, s, b);
  if (gravity == "top") return contentModeRect(ContentMode::Top, s, b);
  if (gravity == "bottom") return contentModeRect(ContentMode::Bottom, s, b);
  if (gravity == "left") return contentModeRect(ContentMode::Left, s, b);
  if (gravity == "right") return contentModeRect(ContentMode::Right, s, b);
  return b;
}

// Cuts out the part named by contentsRect, then places it by gravity. With a 100 x 40 bitmap and a
// contentsRect of {0.5, 0, 0.5, 1}, x and w are 50 and h is 40; a contentsScale of 2 then gives
// gravityRect a size of 25 x 20.
void drawContents(Layer& layer, graphics::Context& ctx) {
  auto bitmap = layer.contents();
  if (!bitmap) return;
  Rect cr = layer.contentsRect();
  long x = static_cast<long>(cr.origin.x * bitmap->width());
  long y = static_cast<long>(cr.origin.y * bitmap->height());
  long w = static_cast<long>(cr.size.width * bitmap->width());
  long h = static_cast<long>(cr.size.height * bitmap->height());
  graphics::BitmapPtr part = bitmap;
  // The default contentsRect covers the whole bitmap, so the crop is skipped.
  if (x != 0 || y != 0 || w != static_cast<long>(bitmap->width()) ||
      h != static_cast<long>(bitmap->height())) {
    part = bitmap->cropped(x, y, w, h);
  }
  if (!part) return;
  // A scale of zero or less counts as 1, which keeps the division below valid.
  double scale = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
  Size s{part->width() / scale, part->height() / scale};
  ctx.drawImageTopDown(gravityRect(layer.contentsGravity(), s, layer.bounds()), part);
}

// Declared ahead because renderBody and renderTree call each other for each level of the tree.
void renderTree(Layer& layer, graphics::Context& ctx, bool root);

// Expects the context to be in the layer's own coordinates already, as renderTree leaves it. The
// order of the steps is the stacking order: a later step paints over an earlier one.
void renderBody(Layer& layer, graphics::Context& ctx) {
  graphics::Path shape = boundsPath(layer);

  if (auto bg = layer.backgroundColor(); bg && bg->alpha() > 0) {
    ctx.setFillColor(*bg);
    ctx.beginPath();
    ctx.addPath(shape);
    ctx.fillPath();
  }

  // This state holds the masking clip. It is restored before the border is stroked, so the border
  // isn't cut by it; the background needs no clip because it fills the same path.
  ctx.saveGState();
  if (layer.masksToBounds()) {
    ctx.beginPath();
    ctx.addPath(shape);
    ctx.clip();
  }
  drawContents(layer, ctx);
  if (View* view = layer.owningView(); view && view->drawsContent()) {
    // shared_from_this needs the context to be owned by a shared_ptr. Pushing it makes it the
    // current context while drawRect runs, and the pop below must balance the push.
    auto shared = ctx.shared_from_this();
    graphics::pushContext(shared);
    ctx.saveGState();
    // A view draws into a backing store of its bounds' size: nothing it draws
    // shows outside them (a label's long text included).
    ctx.clipToRect(layer.bounds());
    view->drawRect(layer.bounds());
    ctx.restoreGState();
    graphics::popContext();
  }
  ctx.saveGState();
  layer.drawInContext(ctx);
  ctx.restoreGState();

  // Sorts a copy, so the layer's own sublayer order is untouched. The sort is stable: with
  // zPositions 0, 1, 0 the first is drawn, then the third, then the second.
  auto subs = layer.sublayers();
  std::stable_sort(subs.begin(), subs.end(), [](const LayerPtr& a, const LayerPtr& b) {
    return a->zPosition() < b->zPosition();
  });
  auto* replicator = dynamic_cast<ReplicatorLayer*>(&layer);
  // An ordinary layer draws its sublayers once. A replicator with a count of zero or less draws
  // none of them.
  long copies = replicator ? std::max(0L, replicator->instanceCount) : 1;
  for (long i = 0; i < copies; ++i) {
    ctx.saveGState();
    // Copy i gets the transform i times over, starting from the state saved for this pass. A shift
    // of 10 therefore puts three copies at 0, 10 and 20.
    for (long k = 0; k < i; ++k) ctx.concatCTM(replicator->instanceTransform);
    for (auto& sub : subs) renderTree(*sub, ctx, false);
    ctx.restoreGState();
  }
  ctx.restoreGState();

  if (layer.borderWidth() > 0 && layer.borderColor() && layer.borderColor()->alpha() > 0) {
    // The border lies inside the bounds, above the sublayers.
    double w = layer.borderWidth();
    // A stroke is centred on its path, so the path moves in by half the width: a border of 2 runs
    // along a path 1 inside the edge and covers 0 to 2.
    Rect b = graphics::inset(layer.bounds(), w / 2, w / 2);
    if (!graphics::isNull(b)) {
      // Reduced by the same half width so that the stroke's outer edge follows the layer's corner:
      // radius 10 and width 2 give a path radius of 9.
      double r = std::max(0.0, layer.cornerRadius() - w / 2);
      ctx.setStrokeColor(*layer.borderColor());
      ctx.setLineWidth(w);
      ctx.beginPath();
      ctx.addPath(r > 0 ? graphics::Path::bezierPathWithRoundedRect(b, r)
                        : graphics::Path::bezierPathWithRect(b));
      ctx.strokePath();
    }
  }
}

// The root is drawn in its own coordinates and even when hidden, so its position, anchor point and
// transform are ignored. Its mask and opacity still apply.
void renderTree(Layer& layer, graphics::Context& ctx, bool root) {
  if (!root && (layer.isHidden() || layer.opacity() <= 0)) return;
  ctx.saveGState();
  if (!root) {
    Rect b = layer.bounds();
    Point a = layer.anchorPoint();
    ctx.translateCTM(layer.position().x, layer.position().y);
    if (!graphics::isIdentity(layer.affineTransform())) ctx.concatCTM(layer.affineTransform());
    // Moves the anchor point to the origin, so the transform above turns and scales about it. With
    // bounds of 100 x 40 at the origin, anchor (0.5, 0.5), position (200, 100) and no transform,
    // the layer's top left lands on (150, 80).
    ctx.translateCTM(-(b.origin.x + a.x * b.size.width), -(b.origin.y + a.y * b.size.height));
  }
  cairo_t* cr = ctx.cairo();
  double opacity = std::clamp(layer.opacity(), 0.0, 1.0);
  bool group = opacity < 1;
  // Drawing into a group lets overlapping parts fade as one picture. The opacity group is pushed
  // before the mask's group, so the two must be popped in the opposite order.
  if (group) cairo_push_group(cr);
  auto mask = layer.mask();
  if (mask) cairo_push_group(cr);

  renderBody(layer, ctx);

  if (mask) {
    cairo_pattern_t* content = cairo_pop_group(cr);
    cairo_push_group(cr);
    // Drawn as a non-root layer, the mask is placed by its own position within this layer's
    // coordinates. A hidden or fully transparent mask draws nothing, which leaves nothing of the
    // content showing.
    renderTree(*mask, ctx, false);
    cairo_pattern_t* maskPattern = cairo_pop_group(cr);
    cairo_save(cr);
    cairo_set_source(cr, content);
    cairo_mask(cr, maskPattern);
    cairo_restore(cr);
    // cairo_pop_group hands its caller a reference to the pattern, so both patterns must be
    // released here.
    cairo_pattern_destroy(maskPattern);
    cairo_pattern_destroy(content);
  }
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity);
  }
  ctx.restoreGState();
}

}  // namespace

void Layer::renderInContext(graphics::Context& context) {
  // The tree drawing uses the cairo context directly as well as through Context, so the whole pass
  // is bracketed by the prepare and finish calls.
  context.prepareForDirectDrawing();
  renderTree(*this, context, true);
  context.finishDirectDrawing();
}

}  // namespace os::ui
