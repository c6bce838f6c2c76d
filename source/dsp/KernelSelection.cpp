/*
 * Turns a request and the CPU's features into a Kernel, then forwards each batch to that kernel's
 * entry point. Only selectKernel looks at the CPU; the dispatchers run whatever they are given, so
 * their Kernel must come from it or an unsupported instruction could stop the process. In a build
 * without the vector kernels they all end in scalar code.
 */
#include "dsp/Kernels.h"

#include "dsp/CpuFeatures.h"
#include "dsp/KernelEntryPoints.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace warbler
{
bool cpuRunsAvx2Kernel()
{
#if NEWTLARK_HAS_AVX2_KERNEL
    return cpuFeatures().avx2;
#else
    return false;
#endif
}

// The AVX-512 kernel is the AVX2 kernel with some batches eight lanes wide, so it needs both.
bool cpuRunsAvx512Kernel()
{
    return cpuRunsAvx2Kernel() && cpuFeatures().avx512f;
}

Kernel selectKernel(KernelRequest request)
{
    if (request == KernelRequest::scalar)
        return Kernel::scalar;
    // A fastest request on a CPU with AVX2 but no AVX-512F fails here and gets avx2 from the next
    // test; avx2OrScalar skips this test even where both are present.
    if (request == KernelRequest::fastest && cpuRunsAvx512Kernel())
        return Kernel::avx512;
    if (cpuRunsAvx2Kernel())
        return Kernel::avx2;
    return Kernel::scalar;
}

KernelRequest kernelRequestFromEnvironment()
{
    // The comparison is exact and case-sensitive, so "AVX2" gives fastest.
    const char* value = std::getenv("NEWTLARK_DSP");
    if (value != nullptr && std::strcmp(value, "scalar") == 0)
        return KernelRequest::scalar;
    if (value != nullptr && std::strcmp(value, "avx2") == 0)
        return KernelRequest::avx2OrScalar;
    return KernelRequest::fastest;
}
namespace kernels
{
void stepPaths(Kernel kernel, TapeEcho& echo, const Lanes& input, Lanes& output)
{
    switch (kernel)
    {
#if NEWTLARK_HAS_AVX2_KERNEL
    case Kernel::avx2:
        stepPathsAvx2(echo, input[0], input[1], input[2], input[3], output);
        return;
    case Kernel::avx512:
        stepPathsAvx512(echo, input[0], input[1], input[2], input[3], output);
        return;
#else
    case Kernel::avx2:
    case Kernel::avx512:
#endif
    case Kernel::scalar:
        break;
    }
    // The vector cases have returned by now, so echo is stepped once per call.
    stepPathsScalar(echo, input, output);
}

void sineBatch(Kernel kernel, const SineBatch& phases, SineBatch& result)
{
#if NEWTLARK_HAS_AVX2_KERNEL
    if (kernel == Kernel::avx512)
    {
        sineBatchAvx512(phases, result);
        return;
    }
    if (kernel == Kernel::avx2)
    {
        sineBatchAvx2(phases, result);
        return;
    }
#endif
    (void)kernel;
    // One call handles one frame's four phases, so the 8 frames take 8 calls for 32 sines.
    for (size_t n = 0; n < phases.size(); ++n)
        sinesScalar(phases[n], result[n]);
}

void tanhBatch(Kernel kernel, const GhostBatch& x, GhostBatch& result)
{
#if NEWTLARK_HAS_AVX2_KERNEL
    if (kernel == Kernel::avx512)
    {
        tanhBatchAvx512(x, result);
        return;
    }
    if (kernel == Kernel::avx2)
    {
        tanhBatchAvx2(x, result);
        return;
    }
#endif
    (void)kernel;
    for (size_t i = 0; i < x.size(); ++i)
        result[i] = std::tanh(x[i]);
}
} // namespace kernels
} // namespace warbler
