#include "dsp/CpuFeatures.h"

namespace warbler
{
namespace
{
CpuFeatures probeCpu()
{
    CpuFeatures features;
#if NEWTLARK_X86_VECTOR_CODE
    // The probe may run from another static initialiser, before the compiler's own run-time has read the CPU.
    __builtin_cpu_init();
    features.avx2 = __builtin_cpu_supports("avx2") != 0;
    features.avx512f = __builtin_cpu_supports("avx512f") != 0;
#endif
    return features;
}
} // namespace

const CpuFeatures& cpuFeatures()
{
    static const CpuFeatures probed = probeCpu();
    return probed;
}
} // namespace warbler
