/*
 * Builds shading functions and shadings behind factories that return null instead of an unusable
 * object. A Function wraps the caller's evaluator and info block; a Shading holds shared ownership
 * of its Function and colour space, so both live at least as long as it does. The factories check
 * their arguments first and then the test counters, so a rejected call does not use up an armed
 * failure.
 */
#include "platform/graphics/Shading.h"

#include <cmath>
#include <utility>

namespace gfx {

namespace {

// Armed by the test hooks; drawing runs on the main thread only, so plain counters do.
int pendingFunctionFailures = 0;
int pendingShadingFailures = 0;

// Uses up one armed failure per call: after arming with 2, the next two calls that get this far
// fail and the third succeeds.
bool consumeFailure(int& pending) {
  if (pending <= 0) return false;
  --pending;
  return true;
}

double clampUnit(double v) {
  if (!(v > 0.0)) return 0.0;  // also NaN
  return v < 1.0 ? v : 1.0;
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// Replaces the remaining count rather than adding to it; a negative count disarms like 0.
void failNextFunctionCreations(int count) { pendingFunctionFailures = count > 0 ? count : 0; }
void failNextShadingCreations(int count) { pendingShadingFailures = count > 0 ? count : 0; }

std::shared_ptr<Function> Function::create(void* info, const FunctionCallbacks& callbacks) {
  // Both null returns come before a Function exists, so its destructor cannot run the releaser and
  // the info block stays with the caller.
  if (callbacks.version != 0 || callbacks.evaluate == nullptr) return nullptr;
  if (consumeFailure(pendingFunctionFailures)) return nullptr;
  return std::make_shared<Function>(info, callbacks);
}

// Copies the callback struct but keeps only the pointer to the info block, which must stay valid
// until the destructor runs.
Function::Function(void* info, const FunctionCallbacks& callbacks)
    : info_(info), callbacks_(callbacks) {}

Function::~Function() {
  if (callbacks_.releaseInfo != nullptr) callbacks_.releaseInfo(info_);
}

void Function::evaluate(double t, double out[4]) const {
  const double in[1] = {t};
  // Outputs the evaluator does not write stay 0, so a missing alpha means transparent.
  double raw[4] = {0.0, 0.0, 0.0, 0.0};
  callbacks_.evaluate(info_, in, raw);
  for (int i = 0; i < 4; ++i) out[i] = clampUnit(raw[i]);
}

// Checks nothing itself: function() and colorSpace() dereference their pointers, so the factories
// refuse null ones beforehand.
Shading::Shading(Kind kind, std::shared_ptr<const ColorSpace> space, Point start,
                 double startRadius, Point end, double endRadius,
                 std::shared_ptr<Function> function, bool extendStart, bool extendEnd)
    : kind_(kind),
      space_(std::move(space)),
      start_(start),
      startRadius_(startRadius),
      end_(end),
      endRadius_(endRadius),
      function_(std::move(function)),
      extendStart_(extendStart),
      extendEnd_(extendEnd) {}

std::shared_ptr<Shading> Shading::createAxial(std::shared_ptr<const ColorSpace> space, Point start,
                                              Point end, std::shared_ptr<Function> function,
                                              bool extendStart, bool extendEnd) {
  // Equal start and end points are accepted; the rasteriser then leaves the surface transparent.
  if (!space || !function || !finite(start) || !finite(end)) return nullptr;
  if (consumeFailure(pendingShadingFailures)) return nullptr;
  return std::make_shared<Shading>(Kind::axial, std::move(space), start, 0.0, end, 0.0,
                                   std::move(function), extendStart, extendEnd);
}

std::shared_ptr<Shading> Shading::createRadial(std::shared_ptr<const ColorSpace> space,
                                               Point startCentre, double startRadius,
                                               Point endCentre, double endRadius,
                                               std::shared_ptr<Function> function, bool extendStart,
                                               bool extendEnd) {
  if (!space || !function || !finite(startCentre) || !finite(endCentre)) return nullptr;
  // A negative radius names no circle; refusing it keeps the rasteriser's model simple.
  if (!(startRadius >= 0.0) || !(endRadius >= 0.0) || !std::isfinite(startRadius) ||
      !std::isfinite(endRadius)) {
    return nullptr;
  }
  // Shares its counter with createAxial, so an armed failure hits whichever kind is created next.
  if (consumeFailure(pendingShadingFailures)) return nullptr;
  return std::make_shared<Shading>(Kind::radial, std::move(space), startCentre, startRadius,
                                   endCentre, endRadius, std::move(function), extendStart,
                                   extendEnd);
}

}  // namespace gfx
