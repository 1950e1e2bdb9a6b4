/*
 * Computes sines over arrays through one of several interchangeable kernels. During static
 * initialisation the processor is probed once, and the chosen kernel, its function and its lane
 * count are stored as constants. Array calls then split their input into a part of whole vectors
 * for that kernel and a remainder for the narrow one. The query functions and vector_sine_with
 * work on a kernel named by the caller instead.
 */
#include "dsp/QL_Vector_Sine.h"

#include <cmath>
#include <initializer_list>

#if defined(ZELKOR_X86_SINE)
#include "dsp/QL_Vector_Sine_Kernels.h"
#endif

namespace ql_detail {
namespace {

void vector_sine_portable(const double* x, double* out, std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) out[i] = std::sin(x[i]);
}

using Sine_Function = void (*)(const double*, double*, std::uint32_t) noexcept;

bool processor_runs(Sine_Kernel kernel) noexcept {
#if defined(ZELKOR_X86_SINE)
  __builtin_cpu_init();
  switch (kernel) {
    case Sine_Kernel::portable:
    // SSE2 belongs to the x86-64 baseline, so it needs no processor check.
    case Sine_Kernel::sse2:
      return true;
    case Sine_Kernel::sse4:
      return __builtin_cpu_supports("sse4.1");
    case Sine_Kernel::avx:
      // Also true only when the operating system saves the wide registers.
      return __builtin_cpu_supports("avx");
    case Sine_Kernel::avx512:
      return __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  return kernel == Sine_Kernel::portable;
#endif
}

// In builds without the x86 variants, every kernel maps to the portable loop.
Sine_Function function_of(Sine_Kernel kernel) noexcept {
  switch (kernel) {
#if defined(ZELKOR_X86_SINE)
    case Sine_Kernel::sse2:
      return vector_sine_sse2;
    case Sine_Kernel::sse4:
      return vector_sine_sse4;
    case Sine_Kernel::avx:
      return vector_sine_avx;
    case Sine_Kernel::avx512:
      return vector_sine_avx512;
#endif
    default:
      return vector_sine_portable;
  }
}

// Tries the widest vectors first; portable is reached only in builds without the x86 variants.
Sine_Kernel fastest_kernel() noexcept {
  for (Sine_Kernel k :
       {Sine_Kernel::avx512, Sine_Kernel::avx, Sine_Kernel::sse4, Sine_Kernel::sse2}) {
    if (processor_runs(k)) return k;
  }
  return Sine_Kernel::portable;
}

// Chosen while the library loads, before any effect exists; never written again.
const Sine_Kernel kActiveKernel = fastest_kernel();
// Initialised in declaration order, so this and kActiveLanes must stay below kActiveKernel.
const Sine_Function kActiveFunction = function_of(kActiveKernel);

// Must match the vector width of each kernel, because vector_sine splits its arrays by it.
std::uint32_t lanes_of(Sine_Kernel kernel) noexcept {
  switch (kernel) {
    case Sine_Kernel::avx512:
      return 8;
    case Sine_Kernel::avx:
      return 4;
    case Sine_Kernel::sse2:
    case Sine_Kernel::sse4:
      return 2;
    default:
      return 1;
  }
}

// The elements that do not fill a whole vector of the active variant go through the
// narrowest one instead of a padded wide vector, which gives the same bits since the
// variants agree bit for bit.
#if defined(ZELKOR_X86_SINE)
const Sine_Function kNarrowFunction = vector_sine_sse2;
#else
const Sine_Function kNarrowFunction = vector_sine_portable;
#endif
const std::uint32_t kActiveLanes = lanes_of(kActiveKernel);

}  // namespace

void vector_sine(const double* x, double* out, std::uint32_t count) noexcept {
  // With 8 lanes and count 11, whole is 8 and the last 3 elements go to the narrow kernel; a count
  // of 0 calls neither.
  const std::uint32_t whole = count - count % kActiveLanes;
  if (whole > 0) kActiveFunction(x, out, whole);
  if (whole < count) kNarrowFunction(x + whole, out + whole, count - whole);
}

double vector_sine(double x) noexcept {
  double y;
  // Uses the same narrow kernel as array remainders, so a single value gets the same bits as in an
  // array.
  kNarrowFunction(&x, &y, 1);
  return y;
}

Sine_Kernel active_sine_kernel() noexcept { return kActiveKernel; }

bool sine_kernel_available(Sine_Kernel kernel) noexcept { return processor_runs(kernel); }

void vector_sine_with(Sine_Kernel kernel, const double* x, double* out,
                      std::uint32_t count) noexcept {
  // Nothing is checked here: a variant the processor lacks would run unsupported instructions, so
  // ask sine_kernel_available first.
  function_of(kernel)(x, out, count);
}

const char* sine_kernel_name(Sine_Kernel kernel) noexcept {
  switch (kernel) {
    case Sine_Kernel::portable:
      return "portable";
    case Sine_Kernel::sse2:
      return "sse2";
    case Sine_Kernel::sse4:
      return "sse4";
    case Sine_Kernel::avx:
      return "avx";
    case Sine_Kernel::avx512:
      return "avx512";
  }
  return "unknown";
}

}  // namespace ql_detail
