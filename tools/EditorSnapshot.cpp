#include "EditorSnapshot.h"

#include "PluginEditor.h"

namespace warbler
{
bool writeEditorSnapshot(WarblerProcessor& processor, const juce::File& png)
{
    // The editor reads everything it shows from the parameters as it is built, so a window
    // that is never shown needs no timer tick before it is painted.
    WarblerEditor editor(processor);

    // With alpha, as always: the window is opaque, which would otherwise make JUCE's snapshot
    // an RGB picture and change the file for the same pixels.
    juce::Image picture(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g(picture);
        editor.paintEntireComponent(g, true);
    }

    png.deleteFile();
    juce::FileOutputStream stream(png);

    if (!stream.openedOk())
        return false;

    juce::PNGImageFormat format;
    return format.writeImageToStream(picture, stream) && (stream.flush(), stream.getStatus().wasOk());
}
} // namespace warbler
