#include "dsp/Kernels.h"

#include <cstdlib>
#include <cstring>

namespace warbler
{
bool cpuRunsAvx2Kernel()
{
#if NEWTLARK_HAS_AVX2_KERNEL
    // Also checks that the operating system saves the 256-bit registers.
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

Kernel selectKernel(KernelRequest request)
{
    if (request == KernelRequest::fastest && cpuRunsAvx2Kernel())
        return Kernel::avx2;
    return Kernel::scalar;
}

KernelRequest kernelRequestFromEnvironment()
{
    const char* value = std::getenv("NEWTLARK_DSP");
    if (value != nullptr && std::strcmp(value, "scalar") == 0)
        return KernelRequest::scalar;
    return KernelRequest::fastest;
}
} // namespace warbler
