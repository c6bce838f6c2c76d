#include "TurnedImageRenderer.h"

#include "dsp/CpuFeatures.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#define NEWTLARK_EXACT_TURNED_IMAGES 1
#include <immintrin.h>
#else
#define NEWTLARK_EXACT_TURNED_IMAGES 0
#endif

// JUCE's software renderer draws a turned image in two steps: the clip becomes an edge table
// (the component's area, cut by the clip path and by the image's outline under the transform),
// then every run of that table is filled pixel by pixel, each pixel a bilinear average of the
// four image pixels around the point the inverse transform maps it to, blended with the run's
// coverage. The edge table and every floating-point step are left to JUCE's own public classes,
// composed as its renderer composes them, so they come out the same; what is done here is the
// filling, in the same integer arithmetic but without JUCE's per-pixel overheads, and eight
// pixels at a time where the processor allows.
namespace warbler
{
namespace
{
std::atomic<TurnedImageDrawing> chosenDrawing { TurnedImageDrawing::fastest };
} // namespace

void setTurnedImageDrawing(TurnedImageDrawing drawing)
{
    chosenDrawing = drawing;
}

TurnedImageDrawing turnedImageDrawing()
{
    return chosenDrawing;
}

#if NEWTLARK_EXACT_TURNED_IMAGES
namespace
{
// Pixels are handled as 32-bit words of premultiplied ARGB, laid out as juce::PixelARGB: the
// bytes B, G, R, A from the lowest address. Blending works on the even bytes (B, R) and the
// odd bytes (G, A) of a word at once, each in a 16-bit field, exactly as PixelARGB does.
constexpr uint32_t fieldMask = 0x00ff00ff;
constexpr int hiResBits = 8; // positions carry 8 bits below the pixel
constexpr int hiResMask = 255;
constexpr float nearlyUnmoved = 0.002f; // JUCE's tolerance for a transform that only moves

uint32_t loadPixel(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The picture, as the fill reads it.
struct Source
{
    const uint8_t* pixels;
    int lineStride;
    int maxX, maxY; // the last column and row

    const uint8_t* at(int x, int y) const { return pixels + y * lineStride + x * 4; }
};

// Each byte of the result is sum(weight * byte) >> shift, the weights adding up to 1 << shift
// and the sum starting at half of that, for the two or four pixels given.
uint32_t averageTwo(const uint8_t* a, const uint8_t* b, uint32_t fraction)
{
    uint32_t result = 0;

    for (int i = 0; i < 4; ++i)
        result |= ((128 + (256 - fraction) * a[i] + fraction * b[i]) >> 8) << (8 * i);

    return result;
}

uint32_t averageFour(const uint8_t* topLeft, int lineStride, uint32_t fx, uint32_t fy)
{
    const uint8_t* topRight = topLeft + 4;
    const uint8_t* bottomLeft = topLeft + lineStride;
    const uint8_t* bottomRight = bottomLeft + 4;
    uint32_t result = 0;

    for (int i = 0; i < 4; ++i)
    {
        const uint32_t sum = 256 * 128 + (256 - fx) * (256 - fy) * topLeft[i] + fx * (256 - fy) * topRight[i] +
                             fx * fy * bottomRight[i] + (256 - fx) * fy * bottomLeft[i];
        result |= (sum >> 16) << (8 * i);
    }

    return result;
}

bool isInside(int value, int end)
{
    return value >= 0 && value < end;
}

// The picture at a position in 1/256 pixels: four pixels averaged inside, two along an edge,
// the nearest one beyond a corner.
uint32_t samplePicture(const Source& source, int hiResX, int hiResY)
{
    const int x = hiResX >> hiResBits;
    const int y = hiResY >> hiResBits;
    const auto fx = (uint32_t)(hiResX & hiResMask);
    const auto fy = (uint32_t)(hiResY & hiResMask);

    if (isInside(x, source.maxX))
    {
        if (isInside(y, source.maxY))
            return averageFour(source.at(x, y), source.lineStride, fx, fy);

        const auto* left = source.at(x, y < 0 ? 0 : source.maxY);
        return averageTwo(left, left + 4, fx);
    }

    if (isInside(y, source.maxY))
    {
        const auto* top = source.at(x < 0 ? 0 : source.maxX, y);
        return averageTwo(top, top + source.lineStride, fy);
    }

    return loadPixel(source.at(juce::jlimit(0, source.maxX, x), juce::jlimit(0, source.maxY, y)));
}

uint32_t clampFields(uint32_t fields)
{
    return (fields | (0x01000100 - ((fields >> 8) & fieldMask))) & fieldMask;
}

// `source` over `dest`, as juce::PixelARGB::blend.
uint32_t blendOpaque(uint32_t dest, uint32_t source)
{
    const uint32_t sourceEven = source & fieldMask;
    const uint32_t sourceOdd = (source >> 8) & fieldMask;
    const uint32_t keep = 0x100 - (sourceOdd >> 16);
    const uint32_t even = sourceEven + ((((dest & fieldMask) * keep) >> 8) & fieldMask);
    const uint32_t odd = sourceOdd + (((((dest >> 8) & fieldMask) * keep) >> 8) & fieldMask);
    return clampFields(even) | (clampFields(odd) << 8);
}

// `source` faded to `level` / 256 over `dest`, as juce::PixelARGB::blend with an extra alpha.
uint32_t blendFaded(uint32_t dest, uint32_t source, uint32_t level)
{
    const uint32_t sourceEven = ((level * (source & fieldMask)) >> 8) & fieldMask;
    const uint32_t sourceOdd = ((level * ((source >> 8) & fieldMask)) >> 8) & fieldMask;
    const uint32_t keep = 0x100 - (sourceOdd >> 16);
    const uint32_t even = sourceEven + ((((dest & fieldMask) * keep) >> 8) & fieldMask);
    const uint32_t odd = sourceOdd + (((((dest >> 8) & fieldMask) * keep) >> 8) & fieldMask);
    return clampFields(even) | (clampFields(odd) << 8);
}

// Steps from n1 to n2 in a number of whole steps, spreading the remainder as a line-drawing
// algorithm does: the positions along one run of pixels.
struct BresenhamSteps
{
    int n, numSteps, step, modulo, remainder;

    BresenhamSteps(int n1, int n2, int steps, int offset)
        : n(n1 + offset), numSteps(steps), step((n2 - n1) / steps), modulo((n2 - n1) % steps), remainder(modulo)
    {
        if (modulo <= 0)
        {
            modulo += numSteps;
            remainder += numSteps;
            --step;
        }

        modulo -= numSteps;
    }

    int next()
    {
        const int current = n;
        modulo += remainder;
        n += step;

        if (modulo > 0)
        {
            modulo -= numSteps;
            ++n;
        }

        return current;
    }
};

//==============================================================================
// Eight pixels at a time with AVX2, chosen when the processor has it.
bool processorHasAvx2()
{
    return cpuFeatures().avx2;
}

// Two 16-bit fields per word, each the weighted sum a * (256 - w) + b * w of two fields of at
// most 255: the sum fits 16 bits, so wrapping 16-bit arithmetic gives it exactly.
NEWTLARK_AVX2 __m256i weighFields(__m256i a, __m256i b, __m256i weight, __m256i inverseWeight)
{
    return _mm256_add_epi16(_mm256_mullo_epi16(a, inverseWeight), _mm256_mullo_epi16(b, weight));
}

// The four-pixel sum, (256 - fx) * left + fx * right + 32768 >> 16, of two columns already
// weighed vertically (left, right below 65281). Split into high and low bytes, each half fits
// 16 bits: sum = 256 * high + low, and (sum + 32768) >> 16 = ((sum >> 8) / 2 + 64) >> 7.
NEWTLARK_AVX2 __m256i weighColumns(__m256i left, __m256i right, __m256i fx, __m256i inverseFx)
{
    const __m256i lowBytes = _mm256_set1_epi16(0xff);
    const __m256i high = weighFields(_mm256_srli_epi16(left, 8), _mm256_srli_epi16(right, 8), fx, inverseFx);
    const __m256i low = weighFields(_mm256_and_si256(left, lowBytes), _mm256_and_si256(right, lowBytes), fx, inverseFx);
    const __m256i sumOver256 = _mm256_add_epi16(high, _mm256_srli_epi16(low, 8));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(sumOver256, 1), _mm256_set1_epi16(64)), 7);
}

// Both 16-bit fields of each word set to the word's low byte.
NEWTLARK_AVX2 __m256i inBothFields(__m256i value)
{
    return _mm256_or_si256(value, _mm256_slli_epi32(value, 16));
}

// The even bytes (B, R) and the odd bytes (G, A) of each word, in 16-bit fields.
NEWTLARK_AVX2 __m256i even(__m256i pixels)
{
    return _mm256_and_si256(pixels, _mm256_set1_epi32((int)fieldMask));
}

NEWTLARK_AVX2 __m256i odd(__m256i pixels)
{
    return _mm256_and_si256(_mm256_srli_epi32(pixels, 8), _mm256_set1_epi32((int)fieldMask));
}

// Two adjacent pixels of a row, as one 64-bit word.
uint64_t loadPair(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Eight pairs of neighbours sorted into the eight left and the eight right ones. Loaded as lanes
// of (pairs 0, 1 | 4, 5) and (2, 3 | 6, 7), picking the even and the odd words of both puts them
// in order.
NEWTLARK_AVX2 void splitNeighbours(const uint64_t* pairs, __m256i& left, __m256i& right)
{
    const auto word = [pairs](int i) { return (long long)pairs[i]; };
    const __m256 first = _mm256_castsi256_ps(_mm256_set_epi64x(word(5), word(4), word(1), word(0)));
    const __m256 second = _mm256_castsi256_ps(_mm256_set_epi64x(word(7), word(6), word(3), word(2)));
    left = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    right = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Eight pixels that all lie inside the picture (away from its last row and column). Each
// pixel's two top and two bottom neighbours are read as two 64-bit words (gathering them would
// be slower on many processors) and sorted into four vectors of eight.
NEWTLARK_AVX2 void averageFourEight(const Source& source, const int32_t* hiResX, const int32_t* hiResY, uint32_t* out)
{
    const __m256i fractionMask = _mm256_set1_epi32(hiResMask);
    const __m256i whole = _mm256_set1_epi32(0x01000100);
    const __m256i hx = _mm256_loadu_si256((const __m256i_u*)hiResX);
    const __m256i hy = _mm256_loadu_si256((const __m256i_u*)hiResY);

    uint64_t top[8], bottom[8];

    for (int i = 0; i < 8; ++i)
    {
        const uint8_t* p = source.at(hiResX[i] >> hiResBits, hiResY[i] >> hiResBits);
        top[i] = loadPair(p);
        bottom[i] = loadPair(p + source.lineStride);
    }

    __m256i topLeft, topRight, bottomLeft, bottomRight;
    splitNeighbours(top, topLeft, topRight);
    splitNeighbours(bottom, bottomLeft, bottomRight);

    const __m256i fx = inBothFields(_mm256_and_si256(hx, fractionMask));
    const __m256i fy = inBothFields(_mm256_and_si256(hy, fractionMask));
    const __m256i inverseFx = _mm256_sub_epi16(whole, fx);
    const __m256i inverseFy = _mm256_sub_epi16(whole, fy);

    const __m256i evenBytes =
        weighColumns(weighFields(even(topLeft), even(bottomLeft), fy, inverseFy),
                     weighFields(even(topRight), even(bottomRight), fy, inverseFy), fx, inverseFx);
    const __m256i oddBytes = weighColumns(weighFields(odd(topLeft), odd(bottomLeft), fy, inverseFy),
                                          weighFields(odd(topRight), odd(bottomRight), fy, inverseFy), fx, inverseFx);
    _mm256_storeu_si256((__m256i_u*)out, _mm256_or_si256(evenBytes, _mm256_slli_epi32(oddBytes, 8)));
}

// `source` (its fields already faded) over `dest`, keeping 256 - alpha of the destination.
NEWTLARK_AVX2 __m256i blendFields(__m256i dest, __m256i sourceEven, __m256i sourceOdd)
{
    const __m256i keep =
        _mm256_sub_epi16(_mm256_set1_epi32(0x01000100), inBothFields(_mm256_srli_epi32(sourceOdd, 16)));
    const __m256i largest = _mm256_set1_epi16(255);
    const __m256i evenSum = _mm256_add_epi16(sourceEven, _mm256_srli_epi16(_mm256_mullo_epi16(even(dest), keep), 8));
    const __m256i oddSum = _mm256_add_epi16(sourceOdd, _mm256_srli_epi16(_mm256_mullo_epi16(odd(dest), keep), 8));
    return _mm256_or_si256(_mm256_min_epu16(evenSum, largest), _mm256_slli_epi32(_mm256_min_epu16(oddSum, largest), 8));
}

NEWTLARK_AVX2 void blendRunAvx2(uint32_t* dest, const uint32_t* source, int width, uint32_t level, bool opaque)
{
    const __m256i fade = _mm256_set1_epi16((short)level);
    int i = 0;

    for (; i + 8 <= width; i += 8)
    {
        const __m256i s = _mm256_loadu_si256((const __m256i_u*)(source + i));
        __m256i sourceEven = even(s);
        __m256i sourceOdd = odd(s);

        if (!opaque)
        {
            sourceEven = _mm256_srli_epi16(_mm256_mullo_epi16(sourceEven, fade), 8);
            sourceOdd = _mm256_srli_epi16(_mm256_mullo_epi16(sourceOdd, fade), 8);
        }

        const __m256i d = _mm256_loadu_si256((const __m256i_u*)(dest + i));
        _mm256_storeu_si256((__m256i_u*)(dest + i), blendFields(d, sourceEven, sourceOdd));
    }

    for (; i < width; ++i)
        dest[i] = opaque ? blendOpaque(dest[i], source[i]) : blendFaded(dest[i], source[i], level);
}

// All `width` positions of a run, eight at a time: lane i follows positions i, i + 8, ...,
// each a line-drawing walk of its own that takes eight steps at once (8 * remainder is
// Q * numSteps + R, so n grows by 8 * step + Q, and by one more whenever the modulo, grown by R,
// turns positive) and so lands exactly where eight single steps land.
NEWTLARK_AVX2 void stepThroughRun(BresenhamSteps steps, int width, int32_t* out)
{
    constexpr int lanes = 8;
    int i = 0;

    if (width >= 2 * lanes)
    {
        alignas(32) int32_t n[lanes], modulo[lanes];

        for (int lane = 0; lane < lanes; ++lane)
        {
            modulo[lane] = steps.modulo;
            n[lane] = steps.next();
        }

        const int eightRemainders = lanes * steps.remainder;
        const __m256i grow = _mm256_set1_epi32(lanes * steps.step + eightRemainders / steps.numSteps);
        const __m256i growModulo = _mm256_set1_epi32(eightRemainders % steps.numSteps);
        const __m256i numSteps = _mm256_set1_epi32(steps.numSteps);
        const __m256i zero = _mm256_setzero_si256();
        __m256i vn = _mm256_loadu_si256((const __m256i_u*)n);
        __m256i vmodulo = _mm256_loadu_si256((const __m256i_u*)modulo);

        for (; i + lanes <= width; i += lanes)
        {
            _mm256_storeu_si256((__m256i_u*)(out + i), vn);
            vmodulo = _mm256_add_epi32(vmodulo, growModulo);
            vn = _mm256_add_epi32(vn, grow);
            const __m256i carry = _mm256_cmpgt_epi32(vmodulo, zero);
            vmodulo = _mm256_sub_epi32(vmodulo, _mm256_and_si256(carry, numSteps));
            vn = _mm256_sub_epi32(vn, carry);
        }

        // The walk goes on one step at a time from lane 0, now at position i.
        steps.n = _mm256_cvtsi256_si32(vn);
        steps.modulo = _mm256_cvtsi256_si32(vmodulo);
    }

    for (; i < width; ++i)
        out[i] = steps.next();
}

// True when all eight positions sample four pixels inside the picture.
NEWTLARK_AVX2 bool allInside(const Source& source, const int32_t* hiResX, const int32_t* hiResY)
{
    const __m256i x = _mm256_srai_epi32(_mm256_loadu_si256((const __m256i_u*)hiResX), hiResBits);
    const __m256i y = _mm256_srai_epi32(_mm256_loadu_si256((const __m256i_u*)hiResY), hiResBits);
    // As unsigned numbers, negative positions are huge: one comparison per axis.
    const __m256i lastX = _mm256_set1_epi32(source.maxX - 1);
    const __m256i lastY = _mm256_set1_epi32(source.maxY - 1);
    const __m256i inside = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(x, lastX), x),
                                            _mm256_cmpeq_epi32(_mm256_min_epu32(y, lastY), y));
    return _mm256_movemask_epi8(inside) == -1;
}

// The picture's pixels along one run of at least eight positions, stepped through by the two
// walks: eight at a time where all eight lie inside the picture.
NEWTLARK_AVX2 void sampleRunAvx2(const Source& source, const BresenhamSteps& stepsX, const BresenhamSteps& stepsY,
                                 int width, int32_t* xs, int32_t* ys, uint32_t* out)
{
    stepThroughRun(stepsX, width, xs);
    stepThroughRun(stepsY, width, ys);

    int i = 0;

    for (; i + 8 <= width; i += 8)
    {
        if (allInside(source, xs + i, ys + i))
            averageFourEight(source, xs + i, ys + i, out + i);
        else
            for (int k = i; k < i + 8; ++k)
                out[k] = samplePicture(source, xs[k], ys[k]);
    }

    // The last few pixels as the last eight, again: the same positions give the same values.
    const int last = width - 8;

    if (i < width && allInside(source, xs + last, ys + last))
        return averageFourEight(source, xs + last, ys + last, out + last);

    for (; i < width; ++i)
        out[i] = samplePicture(source, xs[i], ys[i]);
}

// One row of ARGB pixels as RGB, four at a time: each 16-byte store also writes four bytes past
// its twelve, which the next one overwrites, so the last few pixels are left to the caller.
NEWTLARK_AVX2 int dropAlphaAvx2(const uint8_t* in, uint8_t* out, int width)
{
    const __m128i colourBytes = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;

    for (; x + 6 <= width; x += 4)
        _mm_storeu_si128((__m128i_u*)(out + 3 * x),
                         _mm_shuffle_epi8(_mm_loadu_si128((const __m128i_u*)(in + 4 * x)), colourBytes));

    return x;
}

//==============================================================================
// The edge table's callback: fills each run it reports as JUCE's TransformedImageFill does,
// with the same span boundaries (each run steps through the picture on its own).
class TurnedImageFill
{
public:
    TurnedImageFill(const juce::Image::BitmapData& frameData, juce::Point<int> frameOrigin, const Source& picture,
                    const juce::AffineTransform& imageToDevice, bool useAvx2)
        : frame(frameData), origin(frameOrigin), source(picture), inverse(imageToDevice.inverted()), vectorised(useAvx2)
    {
    }

    void setEdgeTableYPos(int y)
    {
        currentY = y;
        line = static_cast<uint32_t*>(static_cast<void*>(frame.getLinePointer(y - origin.y)));
    }

    void handleEdgeTablePixel(int x, int level)
    {
        uint32_t pixel;
        generate(&pixel, x, 1);
        auto& dest = line[x - origin.x];
        dest = blendFaded(dest, pixel, (uint32_t)level);
    }

    void handleEdgeTablePixelFull(int x)
    {
        uint32_t pixel;
        generate(&pixel, x, 1);
        auto& dest = line[x - origin.x];
        dest = blendOpaque(dest, pixel);
    }

    void handleEdgeTableLineFull(int x, int width) { handleEdgeTableLine(x, width, 255); }

    // JUCE's fill blends runs of coverage 254 and 255 as fully covered.
    void handleEdgeTableLine(int x, int width, int level)
    {
        generate(span.data(), x, width);
        const bool opaque = level >= 0xfe;
        uint32_t* dest = line + (x - origin.x);

        if (vectorised)
            return blendRunAvx2(dest, span.data(), width, (uint32_t)level, opaque);

        const uint32_t* generated = span.data();

        for (int i = 0; i < width; ++i)
            dest[i] = opaque ? blendOpaque(dest[i], generated[i]) : blendFaded(dest[i], generated[i], (uint32_t)level);
    }

    // The picture's pixels for `width` device pixels from (x, currentY): the run's two ends are
    // mapped back into the picture (at pixel centres, in 1/256 pixels, half a pixel back so the
    // four nearest pixels are averaged) and the positions between them stepped through.
    void generate(uint32_t* out, int x, int width)
    {
        float startX = (float)x, startY = (float)currentY;
        startX += 0.5f;
        startY += 0.5f;
        float x1 = startX, y1 = startY;
        startX += (float)width;
        inverse.transformPoints(x1, y1, startX, startY);

        BresenhamSteps stepsX((int)(x1 * 256.0f), (int)(startX * 256.0f), width, -128);
        BresenhamSteps stepsY((int)(y1 * 256.0f), (int)(startY * 256.0f), width, -128);

        if (vectorised && width >= 8)
            return sampleRunAvx2(source, stepsX, stepsY, width, hiResX.data(), hiResY.data(), out);

        for (int i = 0; i < width; ++i)
        {
            const int hx = stepsX.next();
            out[i] = samplePicture(source, hx, stepsY.next());
        }
    }

    const juce::Image::BitmapData& frame;
    const juce::Point<int> origin;
    const Source& source;
    const juce::AffineTransform inverse;
    const bool vectorised;
    int currentY = 0;
    uint32_t* line = nullptr;
    // No run is wider than the frame.
    std::vector<uint32_t> span = std::vector<uint32_t>((size_t)frame.width);
    std::vector<int32_t> hiResX = std::vector<int32_t>((size_t)frame.width);
    std::vector<int32_t> hiResY = std::vector<int32_t>((size_t)frame.width);
};
} // namespace

bool drawTurnedImageExactly(juce::Image& frame, juce::Point<int> origin, const juce::Image& image,
                            const TurnedImagePlacement& placement)
{
    const auto drawing = turnedImageDrawing();

    if (!turnedImagesDrawnHere() || !image.isValid() || !frame.isValid() || image.getFormat() != juce::Image::ARGB ||
        frame.getFormat() != juce::Image::ARGB)
        return false;

    // The device transforms of a Graphics whose origin was moved to `origin` and which then had
    // `turn` added, composed as the software renderer composes them.
    const auto clipToDevice = juce::AffineTransform().translated(origin);
    const auto imageToDevice = placement.stretch.followedBy(placement.turn.translated(origin));

    // JUCE copies an image that is (nearly) only moved without resampling it: not done here.
    if (std::abs(imageToDevice.mat01) < nearlyUnmoved && std::abs(imageToDevice.mat10) < nearlyUnmoved &&
        std::abs(imageToDevice.mat00 - 1.0f) < nearlyUnmoved && std::abs(imageToDevice.mat11 - 1.0f) < nearlyUnmoved)
        return false;

    if (imageToDevice.isSingularity())
        return true; // JUCE draws nothing either

    // The clip as the renderer narrows it: the component's area, then the clip path, then the
    // image's outline.
    juce::RectangleList<int> area(frame.getBounds() + origin);
    juce::EdgeTable coverage(area);
    coverage.clipToEdgeTable(juce::EdgeTable(coverage.getMaximumBounds(), placement.clip, clipToDevice));

    juce::Path outline;
    outline.addRectangle(image.getBounds());
    coverage.clipToEdgeTable(juce::EdgeTable(coverage.getMaximumBounds(), outline, imageToDevice));

    if (coverage.isEmpty())
        return true;

    const juce::Image::BitmapData frameData(frame, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData imageData(image, juce::Image::BitmapData::readOnly);
    const Source source { imageData.data, imageData.lineStride, imageData.width - 1, imageData.height - 1 };

    // The eight-pixel path needs a picture with an inside: at least two columns and two rows.
    const bool useAvx2 =
        drawing == TurnedImageDrawing::fastest && source.maxX > 0 && source.maxY > 0 && processorHasAvx2();
    TurnedImageFill fill(frameData, origin, source, imageToDevice, useAvx2);
    coverage.iterate(fill);
    return true;
}

bool fastTurnedImagesAvailable()
{
    return processorHasAvx2();
}

// One pixel at a time this fill is no faster than JUCE's: it is the fastest way only with AVX2.
bool turnedImagesDrawnHere()
{
    const auto drawing = turnedImageDrawing();
    return drawing == TurnedImageDrawing::portable || (drawing == TurnedImageDrawing::fastest && processorHasAvx2());
}
#endif

void copyPixels(const juce::Image& from, juce::Image& to)
{
    const juce::Image::BitmapData source(from, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dest(to, juce::Image::BitmapData::writeOnly);
    jassert(source.pixelFormat == juce::Image::ARGB && source.width == dest.width && source.height == dest.height);

    for (int y = 0; y < source.height; ++y)
    {
        const auto* in = source.getLinePointer(y);
        auto* out = dest.getLinePointer(y);

        if (dest.pixelFormat == juce::Image::ARGB)
        {
            std::memcpy(out, in, (size_t)source.width * sizeof(juce::PixelARGB));
            continue;
        }

        int x = 0;
#if NEWTLARK_EXACT_TURNED_IMAGES
        if (dest.pixelStride == 3 && fastTurnedImagesAvailable())
            x = dropAlphaAvx2(in, out, source.width);
#endif
        for (; x < source.width; ++x)
            ((juce::PixelRGB*)(out + x * dest.pixelStride))
                ->set(*(const juce::PixelARGB*)(in + x * source.pixelStride));
    }
}

#if !NEWTLARK_EXACT_TURNED_IMAGES
bool fastTurnedImagesAvailable()
{
    return false;
}

bool turnedImagesDrawnHere()
{
    return false;
}

bool drawTurnedImageExactly(juce::Image&, juce::Point<int>, const juce::Image&, const TurnedImagePlacement&)
{
    return false;
}
#endif
} // namespace warbler
