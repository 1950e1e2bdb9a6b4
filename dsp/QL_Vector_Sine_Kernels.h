// The per-variant loops behind vector_sine, each in its own file compiled for its instruction
// set. Only the dispatcher in QL_Vector_Sine.cpp calls them, after checking the processor.
#pragma once

#include <cstdint>

namespace ql_detail {

void vector_sine_sse2(const double* x, double* out, std::uint32_t count) noexcept;
void vector_sine_sse4(const double* x, double* out, std::uint32_t count) noexcept;
void vector_sine_avx(const double* x, double* out, std::uint32_t count) noexcept;
void vector_sine_avx512(const double* x, double* out, std::uint32_t count) noexcept;

}  // namespace ql_detail

/// Defines ql_detail::vector_sine_<name>: runs `sine`, a SLEEF function on vectors of `lanes`
/// doubles of type `Vector`, over the array, padding a last partial vector with zeros. A macro
/// rather than a template, since vector types do not make good template arguments; each
/// variant's file expands it once, compiled for that variant's instruction set.
#define ZELKOR_DEFINE_SINE_KERNEL(name, Vector, lanes, sine)                            \
  namespace ql_detail {                                                                 \
  void vector_sine_##name(const double* x, double* out, std::uint32_t count) noexcept { \
    std::uint32_t i = 0;                                                                \
    for (; i + (lanes) <= count; i += (lanes)) {                                        \
      Vector v;                                                                         \
      __builtin_memcpy(&v, x + i, sizeof v);                                            \
      v = sine(v);                                                                      \
      __builtin_memcpy(out + i, &v, sizeof v);                                          \
    }                                                                                   \
    if (i < count) {                                                                    \
      double padded[lanes] = {};                                                        \
      for (std::uint32_t k = 0; k < count - i; ++k) padded[k] = x[i + k];               \
      Vector v;                                                                         \
      __builtin_memcpy(&v, padded, sizeof v);                                           \
      v = sine(v);                                                                      \
      __builtin_memcpy(padded, &v, sizeof v);                                           \
      for (std::uint32_t k = 0; k < count - i; ++k) out[i + k] = padded[k];             \
    }                                                                                   \
  }                                                                                     \
  }
