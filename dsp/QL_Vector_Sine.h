// The sine of the LFOs, evaluated an array at a time.
//
// On x86-64 it is the 1-ulp vector sine of the SLEEF library, in the variant the processor
// runs fastest among those whose results are the same bits on every x86-64 processor (the
// SSE2, SSE4.1, AVX and AVX-512 variants without fused multiply-add). The variant is chosen once when
// the library is loaded, so a render gives the same bits on every machine. Elsewhere it is
// std::sin element by element.
//
// Each element's result depends only on its own argument, never on its neighbours or on how
// many are computed together, so one argument gives the same bits alone or in an array.
#pragma once

#include <cstdint>

namespace ql_detail {

/// out[i] = sin(x[i]) for i < count, within 1 ulp of std::sin. `x` and `out` may be the same
/// array. Allocates nothing and makes no system call.
void vector_sine(const double* x, double* out, std::uint32_t count) noexcept;

/// The same sine for one argument.
double vector_sine(double x) noexcept;

/// The variants, for the tests that check they agree and the benchmarks.
enum class Sine_Kernel : std::uint8_t { portable, sse2, sse4, avx, avx512 };

/// The variant vector_sine uses on this processor.
Sine_Kernel active_sine_kernel() noexcept;
/// True when this build has the variant and the processor can run it.
bool sine_kernel_available(Sine_Kernel kernel) noexcept;
/// vector_sine through the given variant; it must be available.
void vector_sine_with(Sine_Kernel kernel, const double* x, double* out,
                      std::uint32_t count) noexcept;
/// "portable", "sse2", "sse4", "avx" or "avx512".
const char* sine_kernel_name(Sine_Kernel kernel) noexcept;

}  // namespace ql_detail
