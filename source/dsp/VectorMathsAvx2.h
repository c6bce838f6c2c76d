#pragma once

// Shared by the vector kernels: hand-written declarations of the glibc vector maths library (libmvec, reached
// through libm) entry points they call, with the target attributes of dsp/CpuFeatures.h. Include only where
// NEWTLARK_HAS_AVX2_KERNEL is 1.
#include "dsp/CpuFeatures.h"
#include "dsp/Kernels.h"

#if NEWTLARK_HAS_AVX2_KERNEL

#include <immintrin.h>

// Four doubles or eight floats per call (AVX2 calling convention), four floats (SSE), or eight doubles
// (AVX-512).
extern "C"
{
    NEWTLARK_AVX2 __m256d _ZGVdN4v_sin(__m256d);
    NEWTLARK_AVX2 __m256d _ZGVdN4v_tanh(__m256d);
    NEWTLARK_AVX2 __m256 _ZGVdN8v_sinf(__m256);
    NEWTLARK_AVX2 __m256 _ZGVdN8v_cosf(__m256);
    __m128 _ZGVbN4v_tanhf(__m128);
    NEWTLARK_AVX512 __m512d _ZGVeN8v_sin(__m512d);
    NEWTLARK_AVX512 __m512d _ZGVeN8v_tanh(__m512d);
}

#endif
