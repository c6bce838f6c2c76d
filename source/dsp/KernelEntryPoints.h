#pragma once

// Inside the engine: each kernel's own entry points, reached through the dispatch of dsp/Kernels.h (which picks one
// by the Kernel chosen at preparation), and the single formulas the kernel tests call directly. Nothing outside
// source/dsp and its tests includes this header.
#include "dsp/Kernels.h"
#include "dsp/TapeEcho.h"

#include <array>

namespace warbler::kernels
{
// The scalar kernel: the four write paths lane after lane.
void stepPathsScalar(TapeEcho& echo, const Lanes& input, Lanes& output);

// sin of four phases.
void sinesScalar(const Lanes& phases, Lanes& result);

// tanh of two values.
void tanhsScalar(const Pair& x, Pair& result);

// The scalar kernel's tape burn of one pass on one state: burn 0..1 blends from a clean tanh to the oversampled
// tape model. For the tests of the saturator alone (the engine runs it inside stepPathsScalar); the state is the
// caller's, the echo gives the coefficients.
double tapeBurnScalar(TapeEcho& echo, double x, TapeEcho::BurnState& state, double burn);

#if NEWTLARK_HAS_AVX2_KERNEL
// The inputs come one by one, in registers: the caller stores them one at a time, and a single wide load of values
// just stored one by one would wait for the stores to complete.
void stepPathsAvx2(TapeEcho& echo, double in0, double in1, double in2, double in3, Lanes& output);
void stepPathsAvx512(TapeEcho& echo, double in0, double in1, double in2, double in3, Lanes& output);
void tanhBatchAvx2(const GhostBatch& x, GhostBatch& result);
void tanhBatchAvx512(const GhostBatch& x, GhostBatch& result);
void sineBatchAvx2(const SineBatch& phases, SineBatch& result);
void sineBatchAvx512(const SineBatch& phases, SineBatch& result);
// The saturator's a^-0.35 for a >= 1 as the AVX2 and the AVX-512 kernel compute it.
void saturatorPowersAvx2(const Lanes& a, Lanes& result);
using WideLanes = std::array<double, 8>;
void saturatorPowersAvx512(const WideLanes& a, WideLanes& result);
#endif
} // namespace warbler::kernels
