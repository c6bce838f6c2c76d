#pragma once

#include "dsp/CpuFeatures.h"

#include <array>
#include <cstdlib>

// The vector kernels use glibc's vector maths library (libmvec) and x86-64 target attributes; every other platform
// builds the scalar kernel alone.
#if NEWTLARK_X86_VECTOR_CODE && defined(__GLIBC__)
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
    avx512, // the AVX2 kernel with the modulation sines and MEMORY's ghost tanh eight lanes wide
};

enum class KernelRequest
{
    fastest,
    avx2OrScalar, // the fastest, but never the AVX-512 kernel
    scalar,
};

// True when this build has the vector kernels and the CPU (and operating system) runs AVX2 / AVX-512F code.
bool cpuRunsAvx2Kernel();
bool cpuRunsAvx512Kernel();

Kernel selectKernel(KernelRequest request);

// NEWTLARK_DSP in the environment: "scalar" asks for the scalar kernel (for comparisons and for ruling the vector
// code out when chasing a fault), "avx2" rules out the AVX-512 kernel; anything else asks for the fastest.
KernelRequest kernelRequestFromEnvironment();

namespace kernels
{
constexpr int numLanes = 4;
using Lanes = std::array<double, numLanes>;

// Steps the four write paths by one sample with the given kernel: tape burn with the current burn, tone, head bump
// (output lanes), high-pass and low-pass. Lane order: left feedback, right feedback, left output, right output.
void stepPaths(Kernel kernel, TapeEcho& echo, const Lanes& input, Lanes& output);

constexpr int sineBatchFrames = 8;
using SineBatch = std::array<Lanes, sineBatchFrames>;
// sin of the four phases of several frames with a vector kernel (which takes them eight at a time on AVX-512).
void sineBatch(Kernel kernel, const SineBatch& phases, SineBatch& result);

using Pair = std::array<double, 2>;

// MEMORY's two ghosts of several frames, left and right of frame n at 2n and 2n + 1.
constexpr int ghostBatchFrames = 8;
using GhostBatch = std::array<double, 2 * ghostBatchFrames>;
// tanh of a batch with a vector kernel (four or eight lanes per call).
void tanhBatch(Kernel kernel, const GhostBatch& x, GhostBatch& result);

// The width stage's lanes: its two slow oscillators a batch of samples ahead, its six allpass chains side by side.
constexpr int widthBatch = 8;
using WidthBatch = std::array<float, widthBatch>;
constexpr int widthChains = 8; // six chains and two unused lanes
constexpr int widthChainStages = 3;
using WidthChainLanes = std::array<float, widthChains>;
using WidthChainGains = std::array<WidthChainLanes, widthChainStages>;
} // namespace kernels
} // namespace warbler
