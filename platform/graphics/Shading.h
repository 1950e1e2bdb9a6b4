// Shading functions and axial and radial shadings.
//
// A shading function maps one input t in [0, 1] to four outputs (red, green, blue, alpha),
// each clamped into [0, 1] when the shading is drawn. It is built from an evaluator and an
// optional releaser that owns an info block: the releaser runs once, when the last reference
// to the function goes (a shading keeps its function alive).
#pragma once

#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace gfx {

struct FunctionCallbacks {
  unsigned version = 0;
  /// Writes the outputs for the input in[0]; info is the block given at creation.
  void (*evaluate)(void* info, const double* in, double* out) = nullptr;
  /// Frees the info block; may be null.
  void (*releaseInfo)(void* info) = nullptr;
};

class Function {
 public:
  /// A function of one input with domain [0, 1] and four outputs with range [0, 1], or null
  /// when it cannot be made (no evaluator, an unsupported callback version, or a failure the
  /// test hook below asked for). When null is returned the releaser has NOT been called: the
  /// caller still owns the info block.
  static std::shared_ptr<Function> create(void* info, const FunctionCallbacks& callbacks);

  ~Function();
  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;

  /// Evaluates at t (not clamped) and clamps the four outputs into [0, 1].
  void evaluate(double t, double out[4]) const;

  Function(void* info, const FunctionCallbacks& callbacks);

 private:
  void* info_;
  FunctionCallbacks callbacks_;
};

class Shading {
 public:
  enum class Kind { axial, radial };

  /// An axial shading from start (t = 0) to end (t = 1). Null when it cannot be made (no
  /// function or colour space, or a failure the test hook asked for).
  static std::shared_ptr<Shading> createAxial(std::shared_ptr<const ColorSpace> space, Point start,
                                              Point end, std::shared_ptr<Function> function,
                                              bool extendStart, bool extendEnd);
  /// A radial shading from the circle (startCentre, startRadius) at t = 0 to the circle
  /// (endCentre, endRadius) at t = 1, in the two-circle model of PDF and Core Graphics.
  static std::shared_ptr<Shading> createRadial(std::shared_ptr<const ColorSpace> space,
                                               Point startCentre, double startRadius,
                                               Point endCentre, double endRadius,
                                               std::shared_ptr<Function> function, bool extendStart,
                                               bool extendEnd);

  Kind kind() const { return kind_; }
  Point start() const { return start_; }
  Point end() const { return end_; }
  double startRadius() const { return startRadius_; }
  double endRadius() const { return endRadius_; }
  bool extendStart() const { return extendStart_; }
  bool extendEnd() const { return extendEnd_; }
  const Function& function() const { return *function_; }
  const ColorSpace& colorSpace() const { return *space_; }

  Shading(Kind kind, std::shared_ptr<const ColorSpace> space, Point start, double startRadius,
          Point end, double endRadius, std::shared_ptr<Function> function, bool extendStart,
          bool extendEnd);

 private:
  Kind kind_;
  std::shared_ptr<const ColorSpace> space_;
  Point start_;
  double startRadius_;
  Point end_;
  double endRadius_;
  std::shared_ptr<Function> function_;
  bool extendStart_;
  bool extendEnd_;
};

/// Test hook: makes the next `count` calls of Function::create (or Shading::create*) fail as
/// if the system were out of resources. Main thread only; count 0 disarms it.
void failNextFunctionCreations(int count);
void failNextShadingCreations(int count);

}  // namespace gfx
