// The SSE4 variant of the vector sine (compiled with -msse4.1).
#include <sleef.h>

#include "dsp/QL_Vector_Sine_Kernels.h"

ZELKOR_DEFINE_SINE_KERNEL(sse4, __m128d, 2, Sleef_sind2_u10sse4)
