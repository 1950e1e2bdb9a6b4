// The SSE2 variant of the vector sine.
#include <sleef.h>

#include "dsp/QL_Vector_Sine_Kernels.h"

ZELKOR_DEFINE_SINE_KERNEL(sse2, __m128d, 2, Sleef_sind2_u10sse2)
