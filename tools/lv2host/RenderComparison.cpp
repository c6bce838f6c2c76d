/*
 * Checks a render against a reference: reads both files whole, insists on equal channels, frames
 * and sample rate, then tracks the largest difference and the first file's peak in one pass.
 */
#include "RenderComparison.h"

#include "ExitCodes.h"
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>

namespace lv2host
{
int compareFiles(const std::string& first, const std::string& second, double tolerance)
{
    Audio a, b;
    std::string error;
    if (!readWav(first, a, error) || !readWav(second, b, error))
    {
        std::cerr << "newtlark-lv2host: " << error << std::endl;
        return exitFailure;
    }
    if (a.channels.size() != b.channels.size() || a.frames() != b.frames() || a.sampleRate != b.sampleRate)
    {
        std::cerr << "newtlark-lv2host: the files differ in layout (" << a.channels.size() << "x" << a.frames()
                  << " vs " << b.channels.size() << "x" << b.frames() << ")" << std::endl;
        return exitFailure;
    }
    double largest = 0.0, peak = 0.0;
    size_t where = 0;
    for (size_t ch = 0; ch < a.channels.size(); ++ch)
        for (size_t i = 0; i < a.frames(); ++i)
        {
            const double difference = std::abs((double)a.channels[ch][i] - (double)b.channels[ch][i]);
            peak = std::max(peak, std::abs((double)a.channels[ch][i]));
            // Equal differences do not replace the one found, so the earliest is reported: 0.1,
            // 0.3, 0.3 names the second. The frame is printed without its channel.
            if (!(difference <= largest))
            {
                largest = difference;
                where = i;
            }
        }
    std::cout << "largest difference " << largest << " at frame " << where << " (peak level " << peak << ")"
              << std::endl;
    // The tolerance itself still passes. Two silent or empty files agree perfectly but fail, since
    // their peak is 0.
    return largest <= tolerance && peak > 0.0 ? exitOk : exitFailure;
}
} // namespace lv2host
