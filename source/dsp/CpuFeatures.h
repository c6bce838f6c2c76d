#pragma once

// The x86 vector instructions the program may use, in one place for the engine's kernels and the editor's reel
// fill. The program is built for the baseline instruction set; single functions are compiled for AVX2 or AVX-512
// with a target attribute and called only after cpuFeatures() has said the CPU runs them. Plain C++, no JUCE.

// 1 where those attributes and the run-time probe exist: 64-bit x86 with GCC or Clang. Elsewhere the attributes
// are empty and the probe reports no vector instructions.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NEWTLARK_X86_VECTOR_CODE 1
#define NEWTLARK_AVX2 __attribute__((target("avx2")))
#define NEWTLARK_AVX512 __attribute__((target("avx2,avx512f")))
#else
#define NEWTLARK_X86_VECTOR_CODE 0
#define NEWTLARK_AVX2
#define NEWTLARK_AVX512
#endif

namespace warbler
{
// What the CPU runs, including the operating system's part: a set flag means it also saves the wider registers
// on a thread switch.
struct CpuFeatures
{
    bool avx2 = false;
    bool avx512f = false;
};

// The CPU's features, probed on the first call and remembered for the life of the process.
const CpuFeatures& cpuFeatures();
} // namespace warbler
