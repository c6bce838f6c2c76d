#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced operator delete hands memory back with free(), which GCC flags at every inlined delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Address and thread sanitizers bring their own allocator; under them only the C++ allocation functions are
// replaced, on top of the sanitizer's malloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NEWTLARK_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define NEWTLARK_SANITIZED_ALLOCATOR 1
#endif
#endif

// Counts heap allocations made on the thread that opened a counting scope. Both the C++ allocation functions and
// the C allocator are replaced, so allocations made by C code or by the standard library's own operator new are
// seen as well.
namespace parameterId = warbler::parameterId;

namespace
{
thread_local bool countingAllocations = false;
std::atomic<long> allocationCount { 0 };

void noteAllocation()
{
    if (countingAllocations)
        allocationCount.fetch_add(1, std::memory_order_relaxed);
}

struct CountAllocations
{
    CountAllocations()
    {
        allocationCount = 0;
        countingAllocations = true;
    }
    ~CountAllocations() { countingAllocations = false; }
};
} // namespace

#if NEWTLARK_SANITIZED_ALLOCATOR
namespace
{
void* rawAllocate(std::size_t size)
{
    return std::malloc(size);
}
} // namespace
#else
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);

    void* malloc(size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc(pointer, size);
    }
}

namespace
{
void* rawAllocate(std::size_t size)
{
    return __libc_malloc(size);
}
} // namespace
#endif

void* operator new(std::size_t size)
{
    noteAllocation();
    if (void* p = rawAllocate(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawAllocate(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

// <new> declares the sized forms only when sized deallocation is on, which clang leaves off by default.
#if !defined(__cpp_sized_deallocation)
void operator delete(void* p, std::size_t) noexcept;
void operator delete[](void* p, std::size_t) noexcept;
#endif

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

TEST(RealTimeSafety, TheAllocationCounterSeesAllocations)
{
    long seen = 0;
    {
        CountAllocations scope;
        // Stored through volatile pointers so the compiler cannot elide the allocations.
        int* volatile p = new int(3);
        delete p;
        void* volatile q = std::malloc(16);
        std::free(q);
        seen = allocationCount.load();
    }
#if NEWTLARK_SANITIZED_ALLOCATOR
    EXPECT_EQ(seen, 1) << "under a sanitizer only operator new is counted";
#else
    EXPECT_EQ(seen, 2);
#endif
}

// Once with the kernel this CPU runs fastest and once with the scalar one.
class RealTimeSafetyPerKernel : public ::testing::TestWithParam<const char*>
{
};

namespace
{
std::string kernelName(const ::testing::TestParamInfo<const char*>& kernel)
{
    return kernel.param;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Kernels, RealTimeSafetyPerKernel, ::testing::Values("fastest", "scalar"), kernelName);

TEST_P(RealTimeSafetyPerKernel, ProcessBlockNeverAllocatesWithEveryFeatureOnAndChangingParameters)
{
    WarblerProcessor processor;
    dsptest::TempoPlayHead playHead;
    playHead.bpm = 120.0;
    processor.setPlayHead(&playHead);
    setPlainValue(processor.parameters, parameterId::mix, 70.0f);
    dsptest::setEveryFeatureOn(processor);
    {
        const dsptest::ScopedKernelEnvironment kernel(GetParam());
        processor.prepareToPlay(48000.0, 512);
    }

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    const auto noise = dsptest::noise(512, 0.5f);

    const char* toggles[] = { parameterId::glideDown,  parameterId::glideUp,  parameterId::glideDown2,
                              parameterId::glideDown3, parameterId::glideUp2, parameterId::glideUp3 };
    long allocations = 0;
    const int blocks = (int)(4.0 * 48000.0 / 512.0);
    for (int b = 0; b < blocks; ++b)
    {
        // Parameter changes happen between blocks, as a host's automation would.
        setPlainValue(processor.parameters, parameterId::sync, (float)(b / 20 % 9));
        setPlainValue(processor.parameters, parameterId::time, 80.0f + (float)(b % 50) * 14.0f);
        setPlainValue(processor.parameters, parameterId::squish, (float)(b / 7 % 4));
        setPlainValue(processor.parameters, parameterId::width, (float)(b * 3 % 101));
        setPlainValue(processor.parameters, parameterId::output, b % 2 == 0 ? -3.0f : 0.0f);
        setPlainValue(processor.parameters, parameterId::filterHp, b % 30 < 15 ? 20.0f : 400.0f);
        setPlainValue(processor.parameters, parameterId::filterLp, b % 40 < 20 ? 20000.0f : 3000.0f);
        for (int t = 0; t < 6; ++t)
            setPlainValue(processor.parameters, toggles[t], b / 10 % 7 == t + 1 ? 1.0f : 0.0f);
        setPlainValue(processor.parameters, parameterId::echo, b > blocks / 2 ? 100.0f : 90.0f);
        // BURN at 0 for a while and back: the vector kernel skips and later replays its saturator.
        setPlainValue(processor.parameters, parameterId::burn, b % 60 < 25 ? 0.0f : 100.0f);
        playHead.bpm = b % 3 == 0 ? 90.0 : 140.0;

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, noise.data(), 512);

        {
            CountAllocations scope;
            processor.processBlock(buffer, midi);
            allocations += allocationCount.load();
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
    }
    EXPECT_EQ(allocations, 0);
}

// LV2 and VST3 hosts deliver parameter changes inside the audio callback, and the plug-in wrappers set them there.
// The first change of every parameter, SYNC (which the processor listens to) included, must not allocate: JUCE's
// listener list grows its iterator storage on its first call, which therefore has to happen before audio runs.
TEST(RealTimeSafety, TheFirstParameterChangesOnTheAudioThreadDoNotAllocate)
{
    WarblerProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;

    long allocations = 0;
    {
        CountAllocations scope;
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost(parameter->getValue() < 0.5f ? 0.75f : 0.25f);
        processor.processBlock(buffer, midi);
        allocations = allocationCount.load();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(processor.lastSyncDivision.load(), 6) << "SYNC moved to three quarters of its range, 1/4 D";
}
