#pragma once

namespace warbler
{
// The reels turn at 0.2 turns per second, one revolution every five seconds. A tick never moves them by more than
// 0.1 s worth, so a stalled message thread does not make them jump when it wakes up.
inline constexpr double longestReelStepSeconds = 0.1;

// The reel angle after one timer tick, wrapped into 0..2 pi; the times are millisecond clock values.
float nextReelAngle(float currentAngle, double previousMs, double nowMs);
} // namespace warbler
