// Draws the desktop icon of the Standalone program from the plug-in's own
// artwork: the left tape reel, clipped to its circle as the window shows it,
// at each size an icon theme asks for.
//
//   newtlark-make-icon FOLDER SIZE...
//
// writes FOLDER/<SIZE>x<SIZE>/apps/newtlark.png, the layout of an icon theme.
#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
// A thin transparent rim keeps the reel's edge from touching the icon's edge.
constexpr float marginFraction = 0.02f;

juce::Image drawIcon(const juce::Image& reel, int size)
{
    juce::Image icon(juce::Image::ARGB, size, size, true);
    juce::Graphics g(icon);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

    const auto margin = (float)size * marginFraction;
    const auto circle = juce::Rectangle<float>(0.0f, 0.0f, (float)size, (float)size).reduced(margin);
    juce::Path clip;
    clip.addEllipse(circle);
    g.reduceClipRegion(clip);
    g.drawImage(reel, circle, juce::RectanglePlacement::stretchToFit);
    return icon;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    if (!file.getParentDirectory().createDirectory())
        return false;
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream) && stream.getStatus().wasOk();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: newtlark-make-icon FOLDER SIZE...\n";
        return 2;
    }

    const auto reel =
        juce::ImageFileFormat::loadFrom(BinaryData::reel_left_v117_png, (size_t)BinaryData::reel_left_v117_pngSize);
    if (!reel.isValid())
    {
        std::cerr << "newtlark-make-icon: the reel picture does not decode\n";
        return 1;
    }

    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1])));
    for (int i = 2; i < argc; ++i)
    {
        const auto size = juce::String(argv[i]).getIntValue();
        if (size < 16 || size > 1024)
        {
            std::cerr << "newtlark-make-icon: size " << argv[i] << " is not between 16 and 1024\n";
            return 2;
        }
        const auto dimensions = juce::String(size) + "x" + juce::String(size);
        const auto file = folder.getChildFile(dimensions).getChildFile("apps").getChildFile("newtlark.png");
        if (!writePng(drawIcon(reel, size), file))
        {
            std::cerr << "newtlark-make-icon: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
