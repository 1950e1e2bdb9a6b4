// The AVX-512 variant of the vector sine (compiled with -mavx512f), SLEEF's variant without
// fused multiply-add.
#include <sleef.h>

#include "dsp/QL_Vector_Sine_Kernels.h"

ZELKOR_DEFINE_SINE_KERNEL(avx512, __m512d, 8, Sleef_sind8_u10avx512fnofma)
