// The AVX variant of the vector sine (compiled with -mavx; no FMA).
#include <sleef.h>

#include "dsp/QL_Vector_Sine_Kernels.h"

ZELKOR_DEFINE_SINE_KERNEL(avx, __m256d, 4, Sleef_sind4_u10avx)
