// The width stage's vector work. The allpass chains do the scalar arithmetic per lane in the same order (no fused
// multiply-add is enabled), so they give the same bits; sin, cos and tanh come from glibc's vector maths library,
// within a few units in the last place of the scalar float functions.
#include "dsp/Kernels.h"

#if NEWTLARK_HAS_AVX2_KERNEL

#include "dsp/VectorMathsAvx2.h"

namespace warbler::kernels
{
static_assert(widthBatch == 8 && widthChains == 8, "one 256-bit vector of floats each");

NEWTLARK_AVX2 void widthSinesAvx2(const WidthBatch& first, const WidthBatch& second, WidthBatch& sinFirst,
                                  WidthBatch& sinSecond, WidthBatch& cosSecond)
{
    const __m256 a = _mm256_loadu_ps(first.data());
    const __m256 b = _mm256_loadu_ps(second.data());
    _mm256_storeu_ps(sinFirst.data(), _ZGVdN8v_sinf(a));
    _mm256_storeu_ps(sinSecond.data(), _ZGVdN8v_sinf(b));
    _mm256_storeu_ps(cosSecond.data(), _ZGVdN8v_cosf(b));
}

// y = s - g x, then s = x + g y, in every lane.
NEWTLARK_AVX2 void widthChainsAvx2(float* states, const WidthChainGains& gains, WidthChainLanes& x)
{
    __m256 v = _mm256_loadu_ps(x.data());
    for (size_t stage = 0; stage < (size_t)widthChainStages; ++stage)
    {
        float* s = states + stage * (size_t)widthChains;
        const __m256 g = _mm256_loadu_ps(gains[stage].data());
        const __m256 state = _mm256_loadu_ps(s);
        const __m256 y = _mm256_sub_ps(state, _mm256_mul_ps(g, v));
        _mm256_storeu_ps(s, _mm256_add_ps(v, _mm256_mul_ps(g, y)));
        v = y;
    }
    _mm256_storeu_ps(x.data(), v);
}

float tanhfAvx2(float x)
{
    // The four-lane SSE entry point: one value needs no wider vector.
    return _mm_cvtss_f32(_ZGVbN4v_tanhf(_mm_set1_ps(x)));
}
} // namespace warbler::kernels

#endif
