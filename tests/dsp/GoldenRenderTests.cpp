// The engine must still render the stored golden renders (tests/dsp/golden), within 1e-6, with the scalar kernel and
// with every vector kernel this CPU runs. A difference means the sound changed: if the change is meant, regenerate
// them as tests/dsp/golden/README.md says and review the difference.
#include "GoldenRenders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace golden = dsptest::golden;

namespace
{
constexpr double tolerance = 1e-6;

std::string goldenPath(const golden::Case& c)
{
    return std::string(NEWTLARK_GOLDEN_RENDER_FOLDER) + "/" + c.file;
}

struct Comparison
{
    double worst = 0.0;
    size_t worstIndex = 0;
};

Comparison compare(const std::vector<float>& rendered, const std::vector<float>& stored)
{
    Comparison result;
    for (size_t i = 0; i < rendered.size() && i < stored.size(); ++i)
    {
        const double d = std::abs((double)rendered[i] - (double)stored[i]);
        if (!(d <= result.worst)) // a NaN counts as the worst
        {
            result.worst = std::isnan(d) ? HUGE_VAL : d;
            result.worstIndex = i;
        }
    }
    return result;
}
} // namespace

TEST(GoldenRenders, EveryKernelRendersTheStoredSound)
{
    struct Kernel
    {
        const char* name;
        warbler::KernelRequest request;
        bool runs;
    };
    const Kernel kernels[] = {
        { "scalar", warbler::KernelRequest::scalar, true },
        { "avx2", warbler::KernelRequest::avx2OrScalar, warbler::cpuRunsAvx2Kernel() },
        { "avx512", warbler::KernelRequest::fastest, warbler::cpuRunsAvx512Kernel() },
    };

    for (const auto& c : golden::cases())
    {
        const auto stored = golden::read(goldenPath(c));
        ASSERT_FALSE(stored.empty()) << goldenPath(c) << " is missing";
        // A render that holds nothing but silence would match any silent engine.
        EXPECT_GT(dsptest::peak(stored, 0, stored.size()), 0.05) << c.file;

        for (const auto& k : kernels)
        {
            if (!k.runs)
                continue;
            const auto rendered = golden::render(c, k.request);
            ASSERT_EQ(rendered.size(), stored.size()) << c.file;
            const auto result = compare(rendered, stored);
            EXPECT_LE(result.worst, tolerance) << c.file << " with the " << k.name << " kernel: stored value "
                                               << result.worstIndex << " differs by " << result.worst;
        }
    }
}
