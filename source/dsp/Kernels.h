#pragma once

#include <array>
#include <cstdlib>

// The vector kernels use glibc's vector maths library (libmvec) and x86-64 target attributes; every other platform
// builds the scalar kernel alone.
#if defined(__x86_64__) && defined(__GLIBC__) && (defined(__GNUC__) || defined(__clang__))
#define NEWTLARK_HAS_AVX2_KERNEL 1
#else
#define NEWTLARK_HAS_AVX2_KERNEL 0
#endif

namespace warbler
{
struct TapeEcho;

// Which implementation steps the engine's inner loops. The scalar kernel is the plain reference arithmetic; the
// vector kernel computes the same values (float output within 1e-7) in less time and is chosen only on a CPU that
// runs it. The choice is made at preparation, never while audio runs.
enum class Kernel
{
    scalar,
    avx2,
};

enum class KernelRequest
{
    fastest,
    scalar,
};

// True when this build has the AVX2 kernel and the CPU (and operating system) runs AVX2 code.
bool cpuRunsAvx2Kernel();

Kernel selectKernel(KernelRequest request);

// NEWTLARK_DSP=scalar in the environment asks for the scalar kernel (for comparisons and for ruling the vector code
// out when chasing a fault); anything else asks for the fastest.
KernelRequest kernelRequestFromEnvironment();

namespace kernels
{
constexpr int numLanes = 4;
using Lanes = std::array<double, numLanes>;

// Steps the four write paths by one sample: tapeBurn with the current burn, tone, head bump (output lanes),
// high-pass and low-pass. Lane order: left feedback, right feedback, left output, right output.
void stepPathsScalar(TapeEcho& echo, const Lanes& input, Lanes& output);

// sin of four phases.
void sinesScalar(const Lanes& phases, Lanes& result);

#if NEWTLARK_HAS_AVX2_KERNEL
void stepPathsAvx2(TapeEcho& echo, const Lanes& input, Lanes& output);
void sinesAvx2(const Lanes& phases, Lanes& result);
#endif
} // namespace kernels
} // namespace warbler
