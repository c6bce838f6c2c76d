#pragma once

#include <array>
#include <vector>

namespace warbler
{
// Bends the pitch of the audible repeats along one of six curves that span one delay period. The bend is an extra
// read delay on the main lines; every curve returns it to zero by the end of the period, so the echo timing stays on
// the delay grid.
struct PitchGlide
{
    static constexpr int numModes = 6;
    static constexpr int numTables = numModes + 1; // table 0 is flat and never weighted
    static constexpr int tableSteps = 2048;
    using Table = std::array<double, tableSteps + 1>;

    // Entry j of table k: accumulated read-delay offset, in delay periods, after the fraction j/2048 of a period.
    std::vector<Table> tables;

    double sampleRate = 44100.0;
    double coefficient25ms = 0.0;
    double depth = 1.0;
    double period = 0.0; // smoothed period in samples; 0 until the first sample after preparation
    std::array<double, numModes> weights {};
    double phase = 0.0;
    double offset = 0.0;
    int silentSamples = 0;
    bool idle = true;

    // Rebuilds the tables and resets the generator for a sample rate.
    void prepare(double engineSampleRate);

    // Extra read delay in samples for this sample. peak is the larger absolute un-glided main-line tap, delaySeconds
    // the delay period, mode 0..6 the selected curve and depthTarget 0..1 the bend depth.
    double nextOffset(double peak, double delaySeconds, int mode, double depthTarget);
};

// Cents of glide mode 1..6 at position p (0..1) in the delay period.
double glideCurveCents(int mode, double p);

// Fills tables 1..6 (and zeroes table 0); the vector ends up holding exactly seven tables.
void buildGlideTables(std::vector<PitchGlide::Table>& tables);
} // namespace warbler
