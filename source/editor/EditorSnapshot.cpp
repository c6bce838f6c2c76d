/*
 * Renders a temporary editor window into a PNG file and reports whether the picture was written.
 */
#include "EditorSnapshot.h"

#include "PluginEditor.h"

namespace warbler
{
bool writeEditorSnapshot(WarblerProcessor& processor, const juce::File& png)
{
    WarblerEditor editor(processor);
    editor.timerCallback();

    const auto picture = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);

    // FileOutputStream appends to an existing file, so the old picture must go first.
    png.deleteFile();
    juce::FileOutputStream stream(png);

    if (!stream.openedOk())
        return false;

    juce::PNGImageFormat format;
    return format.writeImageToStream(picture, stream) && (stream.flush(), stream.getStatus().wasOk());
}
} // namespace warbler
