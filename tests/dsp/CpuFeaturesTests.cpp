// The one CPU probe behind the engine's kernel choice (and the editor's reel fill), held against the flags the
// operating system reports.
#include "dsp/CpuFeatures.h"
#include "dsp/Kernels.h"
#include "support/CpuInfoFlags.h"

#include <gtest/gtest.h>

TEST(CpuFeatures, ProbeAndKernelAvailabilityAgreeWithTheOperatingSystemsFlags)
{
    const auto& probed = warbler::cpuFeatures();
#if NEWTLARK_X86_VECTOR_CODE
    const auto flags = cpuInfoFlags();
    if (flags.empty())
        GTEST_SKIP() << "no /proc/cpuinfo to compare with";
    const bool avx2 = flags.count("avx2") == 1;
    const bool avx512f = flags.count("avx512f") == 1;
#else
    const bool avx2 = false, avx512f = false;
#endif
    const bool kernelsBuilt = NEWTLARK_HAS_AVX2_KERNEL == 1;

    struct Row
    {
        const char* what;
        bool actual;
        bool expected;
    };
    const Row rows[] = {
        { "probe: AVX2", probed.avx2, avx2 },
        { "probe: AVX-512F", probed.avx512f, avx512f },
        { "AVX2 kernel runs", warbler::cpuRunsAvx2Kernel(), kernelsBuilt && avx2 },
        // The AVX-512 kernel is built on the AVX2 one and needs both.
        { "AVX-512 kernel runs", warbler::cpuRunsAvx512Kernel(), kernelsBuilt && avx2 && avx512f },
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;

    // Remembered, not probed again: the same record on every call.
    EXPECT_EQ(&warbler::cpuFeatures(), &probed);
}
