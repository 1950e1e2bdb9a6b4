#include "platform/ui/BezierPath.h"

#include <cairo.h>

#include "platform/graphics/Context.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

BezierPath BezierPath::bezierPathWithOvalInRect(const Rect& r) {
  BezierPath p;
  p.path_.addEllipseInRect(r);
  return p;
}

BezierPath BezierPath::bezierPathWithRect(const Rect& r) {
  BezierPath p;
  p.path_.addRect(r);
  return p;
}

namespace {

// The object draws on its own: a path the caller is building in the context survives it.
// The copy is taken and put back under the same transform, so the path keeps its device
// geometry.
class PreservedPath {
 public:
  explicit PreservedPath(gfx::Context& ctx)
      : cr_(ctx.cairoContext()), path_(cr_ ? cairo_copy_path(cr_) : nullptr) {}
  ~PreservedPath() {
    if (!path_) return;
    cairo_new_path(cr_);
    if (path_->status == CAIRO_STATUS_SUCCESS && path_->num_data > 0) {
      cairo_append_path(cr_, path_);
    }
    cairo_path_destroy(path_);
  }
  PreservedPath(const PreservedPath&) = delete;
  PreservedPath& operator=(const PreservedPath&) = delete;

 private:
  cairo_t* cr_;
  cairo_path_t* path_;
};

}  // namespace

void BezierPath::fill() const {
  gfx::Context* ctx = GraphicsContext::currentContext();
  if (!ctx || path_.isEmpty()) return;
  const PreservedPath preserved(*ctx);
  ctx->saveGState();
  ctx->beginPath();
  ctx->addPath(path_);
  ctx->fillPath();
  ctx->restoreGState();
}

void BezierPath::stroke() const {
  gfx::Context* ctx = GraphicsContext::currentContext();
  if (!ctx || path_.isEmpty()) return;
  const PreservedPath preserved(*ctx);
  ctx->saveGState();
  ctx->setLineWidth(lineWidth_);
  ctx->beginPath();
  ctx->addPath(path_);
  ctx->strokePath();
  ctx->restoreGState();
}

}  // namespace ui
