// Loops over arrays of double samples two at a time in vector lanes (SSE2 on x86-64, generic
// code elsewhere), for bodies that do the same operations on every element: each lane does
// exactly what the one-sample loop does, so the bits are the same; an odd last element is done
// on its own. The body is a generic lambda called as body(i, width), with `width` One or Two,
// reading and writing through get(width, p) and put(width, p, value); a double operand of a
// Two body applies to both lanes:
//
//   for_sample_pairs(count, [&](std::uint32_t i, auto w) {
//     put(w, out + i, (get(w, in + i) + 1.0) * gain);
//   });
#pragma once

#include <cstdint>
#include <cstring>

namespace ql_detail {

using Sample_Pair = double __attribute__((vector_size(2 * sizeof(double))));

struct One {};
struct Two {};

inline double get(One, const double* p) noexcept { return *p; }
inline Sample_Pair get(Two, const double* p) noexcept {
  Sample_Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void put(One, double* p, double v) noexcept { *p = v; }
inline void put(Two, double* p, Sample_Pair v) noexcept { std::memcpy(p, &v, sizeof v); }

/// Calls body(i, Two{}) for i = 0, 2, 4 ... while two elements are left, then body(i, One{})
/// for the last one when `count` is odd.
template <class Body>
inline void for_sample_pairs(std::uint32_t count, Body&& body) noexcept {
  std::uint32_t i = 0;
  for (; i + 2 <= count; i += 2) body(i, Two{});
  if (i < count) body(i, One{});
}

}  // namespace ql_detail
