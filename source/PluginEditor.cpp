#include "PluginEditor.h"

#include "ParameterIds.h"
#include "ParameterTable.h"
#include "ParameterWrites.h"
#include "editor/DrawingStyle.h"
#include "editor/FilterFrequency.h"
#include "editor/ReelAnimation.h"
#include "editor/ShownValues.h"
#include "editor/WarblerPalette.h"

#include <BinaryData.h>

namespace parameterId = warbler::parameterId;

namespace
{
const std::array<const char*, 4> knobNames { "TIME", "REPEATS", "MEMORY", "DRY / WET" };
constexpr size_t timeKnobIndex = 0;
const std::array<const char*, 4> knobIds { parameterId::time, parameterId::echo, parameterId::memory,
                                           parameterId::mix };
const std::array<const char*, 6> pitchIds { parameterId::glideDown, parameterId::glideDown2, parameterId::glideDown3,
                                            parameterId::glideUp,   parameterId::glideUp2,   parameterId::glideUp3 };
const std::array<const char*, 3> squishModeNames { "SOFT", "SQUISH", "SQUASH" };

constexpr int valuePopupHoverTimeoutMs = 2000;

juce::Image loadImage(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

void makeRotary(juce::Slider& slider, juce::LookAndFeel& lookAndFeel)
{
    slider.setLookAndFeel(&lookAndFeel);
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
}

// Labels only print; clicks pass through to whatever lies beneath (the sync toggle overlaps
// the TIME labels, for one).
void setUpLabel(juce::Label& label, const juce::String& text, juce::Justification justification, juce::Colour colour,
                const juce::Typeface::Ptr& typeface, float height)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(justification);
    label.setColour(juce::Label::textColourId, colour);
    label.setFont(warbler::makeFont(typeface, height));
    label.setEditable(false, false, false);
    label.setInterceptsMouseClicks(false, false);
}
} // namespace

WarblerEditor::WarblerEditor(WarblerProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p), tooltipWindow(this, tooltipDelayMs), filterRange(p.parameters)
{
    setLookAndFeel(&lookAndFeel);

    // The preset box draws its "nothing selected" text from its look and feel's colour, not
    // its own, at half strength; in the default scheme that is pale on cream. Ink keeps it
    // readable and in the window's one text colour.
    lookAndFeel.setColour(juce::ComboBox::textColourId, ink);

    // Text selected for retyping (a frequency, a preset name) is ink on a light peach
    // highlight; the default scheme's white on pale blue could barely be read.
    lookAndFeel.setColour(juce::TextEditor::highlightColourId, peach);
    lookAndFeel.setColour(juce::TextEditor::highlightedTextColourId, ink);

    tapeImage = loadImage(BinaryData::newt_tape_png, BinaryData::newt_tape_pngSize);
    footerImage = loadImage(BinaryData::newt_footer_v117_png, BinaryData::newt_footer_v117_pngSize);
    reelLeftImage = loadImage(BinaryData::reel_left_v117_png, BinaryData::reel_left_v117_pngSize);
    reelRightImage = loadImage(BinaryData::reel_right_v117_png, BinaryData::reel_right_v117_pngSize);

    reels[0].image = reelLeftImage;
    reels[1].image = reelRightImage;

    for (auto& reel : reels)
    {
        reel.setInterceptsMouseClicks(false, false);
        reel.setAccessible(false); // part of the picture, nothing to operate

        // Each reel paints the background behind it itself, so an animation frame skips the
        // window's own paint and copies only the reel's share of the background.
        reel.paintBackdrop = [this, &reel](juce::Graphics& g) { paintBackground(g, reel.getBounds()); };
        reel.setOpaque(true);
        addAndMakeVisible(reel);
    }

    configureKnobs();
    configureOutput();
    configurePingPongBurnAndGlides();
    timeControl = std::make_unique<warbler::TimeControl>(processor, lookAndFeel, knobs[timeKnobIndex],
                                                         knobValueLabels[timeKnobIndex], *this);
    configureSquish();
    configureJumpVolAndWidth();
    configureFilter();
    presetRow = std::make_unique<warbler::PresetRow>(
        processor, lookAndFeel, *this,
        warbler::PresetRecallHooks { [this] { showSquishMode(); }, [this] { timeControl->refresh(); } });
    configureKeyboardNavigation();

    // The prepared background covers every pixel, so nothing behind the window needs painting.
    setOpaque(true);
    setSize(windowWidth, windowHeight);

    lastTimerMs = juce::Time::getMillisecondCounterHiRes();
    startTimer(timerPeriodMs);
}

WarblerEditor::~WarblerEditor()
{
    stopTimer();
    keyboardNavigation.reset();

    setLookAndFeel(nullptr);

    for (auto& knob : knobs)
        knob.setLookAndFeel(nullptr);

    outputSlider.setLookAndFeel(nullptr);
    pingPongButton.setLookAndFeel(nullptr);
    widthSlider.setLookAndFeel(nullptr);
    jumpVolSlider.setLookAndFeel(nullptr);

    for (auto& button : squishButtons)
        button.setLookAndFeel(nullptr);
}

// Tab follows the picture from top to bottom: the preset row and the other top controls with
// the compressor lamps under OUT, the mouth (BURN, WIDTH, FILTER and its two entries), the
// glides with their depth between the two groups, then the tempo toggle and the four knobs.
void WarblerEditor::configureKeyboardNavigation()
{
    std::vector<juce::Component*> readingOrder {
        &presetRow->previousButton(), &presetRow->nextButton(),   &presetRow->menu(), &pingPongButton,
        &presetRow->saveButton(),     &presetRow->deleteButton(), &outputSlider
    };

    for (auto& button : squishButtons)
        readingOrder.push_back(&button);

    for (auto* control : std::initializer_list<juce::Component*> { &burnSlider, &widthSlider, &filterRange,
                                                                   &lowFrequencyLabel, &highFrequencyLabel })
        readingOrder.push_back(control);

    for (size_t i = 0; i < glideButtons.size(); ++i)
    {
        // JUMP VOL sits between the down and the up glides, and sets how deep both bend.
        if (i == glideButtons.size() / 2)
            readingOrder.push_back(&jumpVolSlider);

        readingOrder.push_back(&glideButtons[i]);
    }

    readingOrder.push_back(&timeControl->syncToggle());

    for (auto& knob : knobs)
        readingOrder.push_back(&knob);

    keyboardNavigation = std::make_unique<warbler::KeyboardNavigation>(*this, readingOrder);
}

void WarblerEditor::configureKnobs()
{
    const auto& typeface = lookAndFeel.customTypeface;

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        auto& valueLabel = knobValueLabels[i];

        makeRotary(knob, lookAndFeel);
        knob.setTitle(knobNames[i]);
        knob.setTextValueSuffix(i == timeKnobIndex ? " ms" : " %");
        addAndMakeVisible(knob);

        setUpLabel(knobNameLabels[i], knobNames[i], juce::Justification::centred, ink, typeface, 13.0f);
        addAndMakeVisible(knobNameLabels[i]);
        setUpLabel(valueLabel, {}, juce::Justification::centred, ink, typeface, 12.0f);
        addAndMakeVisible(valueLabel);

        // TIME has no attachment: the time control takes it over once it exists.
        if (i == timeKnobIndex)
            continue;

        knob.onValueChange = [&knob, &valueLabel]
        { valueLabel.setText(knob.getTextFromValue(warbler::shownSliderValue(knob)), juce::dontSendNotification); };
        knobAttachments[i] = std::make_unique<SliderAttachment>(processor.parameters, knobIds[i], knob);
        knob.onValueChange();
    }
}

void WarblerEditor::configureOutput()
{
    const auto& typeface = lookAndFeel.customTypeface;

    makeRotary(outputSlider, lookAndFeel);
    // The parameter table's range, as the attachment below also gives it.
    const auto& output = warbler::parameterSpec(warbler::parameterId::output);
    outputSlider.setRange(output.start, output.end, output.step);
    outputSlider.setTitle("OUTPUT");
    warbler::setDrawingStyle(outputSlider, warbler::DrawingStyle::smallKnob);
    outputSlider.setDescription("Final output level, -24 to +6 dB");
    addAndMakeVisible(outputSlider);

    setUpLabel(outputLabel, "OUT", juce::Justification::centredRight, ink, typeface, 10.0f);
    addAndMakeVisible(outputLabel);
    setUpLabel(outputValueLabel, {}, juce::Justification::centredLeft, ink, typeface, 9.5f);
    addAndMakeVisible(outputValueLabel);

    outputSlider.onValueChange = [this]
    {
        outputValueLabel.setText(juce::String(warbler::shownSliderValue(outputSlider), 1) + " dB",
                                 juce::dontSendNotification);
    };
    outputAttachment = std::make_unique<SliderAttachment>(processor.parameters, parameterId::output, outputSlider);
    outputSlider.onValueChange();
}

void WarblerEditor::configurePingPongBurnAndGlides()
{
    pingPongButton.setButtonText("PING PONG");
    pingPongButton.setLookAndFeel(&lookAndFeel);
    pingPongButton.setTitle("PING PONG");
    warbler::setDrawingStyle(pingPongButton, warbler::DrawingStyle::pingPong);
    pingPongButton.setDescription("Alternating stereo repeats");
    addAndMakeVisible(pingPongButton);
    pingPongAttachment =
        std::make_unique<ButtonAttachment>(processor.parameters, parameterId::pingPong, pingPongButton);

    addAndMakeVisible(burnSlider);
    burnAttachment = std::make_unique<SliderAttachment>(processor.parameters, parameterId::burn, burnSlider);

    for (size_t i = 0; i < glideButtons.size(); ++i)
    {
        auto& button = glideButtons[i];
        addAndMakeVisible(button);
        glideAttachments[i] = std::make_unique<ButtonAttachment>(processor.parameters, pitchIds[i], button);
        button.onClick = [this, &button] { keepOnlyGlide(button); };
    }
}

// The click has already toggled the button and its attachment has written the parameter.
// Turning one glide on turns every other one off, each through its own click so that its
// attachment writes false at once; turning a glide off leaves all of them off, which is fine.
// The attachment also "clicks" the button when it follows its parameter; those changes come
// from the host (automation, a restore) and are left alone, or an open window would rewrite
// the host's automation and the audio side resolves several glides by priority anyway.
void WarblerEditor::keepOnlyGlide(WarblerPitchButton& clicked)
{
    if (!clicked.getToggleState() || !clicked.isDeliveringUserClick())
        return;

    for (auto& other : glideButtons)
        if (&other != &clicked && other.getToggleState())
            other.setToggleState(false, juce::sendNotificationSync);
}

void WarblerEditor::configureSquish()
{
    for (size_t i = 0; i < squishButtons.size(); ++i)
    {
        auto& button = squishButtons[i];
        const juce::String modeName(squishModeNames[i]);

        button.setTitle("SQUISH " + modeName);
        button.setComponentID(juce::String((int)i));
        warbler::setDrawingStyle(button, warbler::DrawingStyle::squishLamp);
        button.setLookAndFeel(&lookAndFeel);
        button.setTooltip(modeName + ": click again to turn compression off");
        addAndMakeVisible(button);
        button.onClick = [this, i] { squishButtonClicked((int)i); };
    }

    setUpLabel(squishLabel, "COMP", juce::Justification::centred, ink, lookAndFeel.customTypeface, 10.0f);
    addAndMakeVisible(squishLabel);

    showSquishMode();
}

void WarblerEditor::configureJumpVolAndWidth()
{
    const auto& typeface = lookAndFeel.customTypeface;

    jumpVolSlider.setTitle("Jump Vol");
    warbler::setDrawingStyle(jumpVolSlider, warbler::DrawingStyle::smallKnob);
    makeRotary(jumpVolSlider, lookAndFeel);
    jumpVolSlider.setPopupDisplayEnabled(true, false, this, valuePopupHoverTimeoutMs);
    jumpVolSlider.setTextValueSuffix(" %");
    jumpVolSlider.setDoubleClickReturnValue(true, 100.0);
    jumpVolSlider.setTooltip("Pitch arrow depth: 100% = original bends, 0% = no bend. Keeps the delay tempo "
                             "unchanged in Sync and Free. Double-click = 100%.");
    addAndMakeVisible(jumpVolSlider);
    jumpVolAttachment = std::make_unique<SliderAttachment>(processor.parameters, parameterId::jumpVol, jumpVolSlider);
    setUpLabel(jumpVolLabel, "Jump Vol", juce::Justification::centred, juce::Colours::white, typeface, 10.0f);
    addAndMakeVisible(jumpVolLabel);

    widthSlider.setTitle("WIDTH");
    warbler::setDrawingStyle(widthSlider, warbler::DrawingStyle::smallKnob);
    makeRotary(widthSlider, lookAndFeel);
    widthSlider.setPopupDisplayEnabled(true, true, this, valuePopupHoverTimeoutMs);
    widthSlider.setTextValueSuffix(" %");
    widthSlider.setDoubleClickReturnValue(true, 50.0);
    widthSlider.setTooltip("Wet WIDTH: 0% mono, 50% original, 100% Vantor enhancement. Double-click = neutral.");
    addAndMakeVisible(widthSlider);
    widthAttachment = std::make_unique<SliderAttachment>(processor.parameters, parameterId::width, widthSlider);
    setUpLabel(widthLabel, "WIDTH", juce::Justification::centred, juce::Colours::white, typeface, 11.0f);
    addAndMakeVisible(widthLabel);
}

void WarblerEditor::configureFilter()
{
    const auto& typeface = lookAndFeel.customTypeface;

    addAndMakeVisible(filterRange);

    setUpLabel(filterLabel, "FILTER", juce::Justification::centred, juce::Colours::white, typeface, 11.0f);
    addAndMakeVisible(filterLabel);
    setUpLabel(lowFrequencyLabel, {}, juce::Justification::centred, ink, typeface, 11.0f);
    lowFrequencyLabel.setTitle("FILTER LOW FREQUENCY");
    addAndMakeVisible(lowFrequencyLabel);
    setUpLabel(highFrequencyLabel, {}, juce::Justification::centred, ink, typeface, 11.0f);
    highFrequencyLabel.setTitle("FILTER HIGH FREQUENCY");
    addAndMakeVisible(highFrequencyLabel);
    setUpLabel(frequencyDashLabel, "-", juce::Justification::centred, ink, typeface, 11.0f);
    frequencyDashLabel.setBorderSize({}); // 12 pixels wide: the default text inset would leave room for no glyph
    addAndMakeVisible(frequencyDashLabel);

    for (const bool low : { true, false })
    {
        auto& label = low ? lowFrequencyLabel : highFrequencyLabel;

        // Loss of focus keeps what was typed, as Enter does.
        label.setEditable(true, true, false);
        label.setInterceptsMouseClicks(true, false);
        label.setColour(juce::Label::backgroundWhenEditingColourId, cream);
        label.setColour(juce::Label::textWhenEditingColourId, ink);
        label.setTooltip("Click to enter an exact frequency (20-20000 Hz). Enter = apply, Escape = cancel. "
                         "You can also type 1.5 kHz.");
        label.onEditorShow = [this, &label, low]
        { warbler::showFilterFrequencyForEditing(processor.parameters, label, low); };
        label.onTextChange = [this, low] { commitFilterFrequency(low); };
    }

    refreshFilterValues();
}

// An entry that is not a frequency changes nothing; either way the label snaps back to the
// readout of what the parameters now hold.
void WarblerEditor::commitFilterFrequency(bool low)
{
    warbler::commitFilterFrequency(processor.parameters, low, (low ? lowFrequencyLabel : highFrequencyLabel).getText());
    refreshFilterValues();
}

// Squish button i selects mode i + 1 (1 SOFT, 2 SQUISH, 3 SQUASH); clicking the lit mode turns
// compression off (0).
void WarblerEditor::squishButtonClicked(int modeIndex)
{
    const int mode = modeIndex + 1;
    const int current = warbler::nearestIndex(warbler::shownPlainValue(processor.parameters, parameterId::squish));

    warbler::setPlainValueInOneGesture(*processor.parameters.getParameter(parameterId::squish),
                                       current == mode ? 0.0f : (float)mode);
    showSquishMode();
}

// The squish buttons show the parameter, never their own click state: at most one lamp is lit.
void WarblerEditor::showSquishMode()
{
    const int mode = warbler::nearestIndex(warbler::shownPlainValue(processor.parameters, parameterId::squish));

    for (size_t i = 0; i < squishButtons.size(); ++i)
        squishButtons[i].setToggleState(mode == (int)i + 1, juce::dontSendNotification);
}

// The background never changes, so it is drawn once at the screen's pixel density and then
// copied: each animation frame repaints only the reels' areas, and copying the prepared
// picture there costs a fraction of scaling the 1448 x 1086 tape picture again.
void WarblerEditor::paint(juce::Graphics& g)
{
    const float pixelScale = preparedBackgroundFor(g);

    if (juce::approximatelyEqual(pixelScale, 1.0f))
        g.drawImageAt(preparedBackground, 0, 0);
    else
        g.drawImage(preparedBackground, getLocalBounds().toFloat());
}

// A reel's backdrop, in the reel's coordinates. On a screen of the window's own density only
// the reel's part of the background is copied: copying the whole window's picture through the
// reel's clip would first cut that clip out of a window-sized area, which costs more than the
// copy itself. Elsewhere the window's paint is repeated in the reel's coordinates.
void WarblerEditor::paintBackground(juce::Graphics& g, juce::Rectangle<int> area)
{
    const float pixelScale = preparedBackgroundFor(g);

    if (juce::approximatelyEqual(pixelScale, 1.0f))
    {
        g.drawImageAt(preparedBackground.getClippedImage(area), 0, 0);
    }
    else
    {
        g.setOrigin(-area.getPosition());
        g.drawImage(preparedBackground, getLocalBounds().toFloat());
    }
}

float WarblerEditor::preparedBackgroundFor(juce::Graphics& g)
{
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (!preparedBackground.isValid() || !juce::approximatelyEqual(preparedBackgroundScale, pixelScale))
    {
        preparedBackground = drawBackground(pixelScale);
        preparedBackgroundScale = pixelScale;
    }

    return pixelScale;
}

juce::Image WarblerEditor::drawBackground(float pixelScale) const
{
    juce::Image picture(juce::Image::RGB, juce::roundToInt((float)windowWidth * pixelScale),
                        juce::roundToInt((float)windowHeight * pixelScale), true);
    juce::Graphics g(picture);
    g.addTransform(juce::AffineTransform::scale(pixelScale));

    g.fillAll(peach);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

    if (tapeImage.isValid())
        g.drawImage(tapeImage, juce::Rectangle<float>(0.0f, 0.0f, 760.0f, 570.0f));

    if (footerImage.isValid())
        g.drawImageAt(footerImage, 0, 570);

    return picture;
}

void WarblerEditor::resized()
{
    reels[0].setBounds(192, 91, 143, 143);
    reels[1].setBounds(446, 91, 143, 143);

    constexpr std::array<int, 4> knobX { 103, 258, 412, 567 };

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const int columnX = 70 + 155 * (int)i;
        knobNameLabels[i].setBounds(columnX, 571, 155, 16);
        knobValueLabels[i].setBounds(columnX, 587, 155, 15);
        knobs[i].setBounds(knobX[i], 620, 90, 90);
    }

    timeControl->syncToggle().setBounds(70, 565, 58, 28);

    squishButtons[0].setBounds(706, 54, 28, 24);
    squishButtons[1].setBounds(706, 78, 28, 24);
    squishButtons[2].setBounds(706, 102, 28, 24);
    squishLabel.setBounds(685, 128, 70, 15);

    jumpVolSlider.setBounds(367, 523, 32, 32);
    jumpVolLabel.setBounds(350, 553, 66, 15);
    widthSlider.setBounds(364, 336, 40, 40);
    widthLabel.setBounds(352, 378, 64, 16);

    filterLabel.setBounds(340, 438, 88, 16);
    filterRange.setBounds(274, 455, 222, 28);
    lowFrequencyLabel.setBounds(281, 482, 98, 17);
    frequencyDashLabel.setBounds(379, 482, 12, 17);
    highFrequencyLabel.setBounds(391, 482, 98, 17);

    presetRow->layOut();
    pingPongButton.setBounds(347, 18, 67, 23);
    outputLabel.setBounds(650, 18, 31, 23);
    outputSlider.setBounds(683, 18, 23, 23);
    outputValueLabel.setBounds(709, 18, 49, 23);

    burnSlider.setBounds(351, 265, 67, 23);

    // In the order of glideButtons: the down glides on the left, the up glides on the right.
    const std::array<juce::Rectangle<int>, 6> glideBounds { {
        { 207, 499, 36, 24 },
        { 207, 525, 36, 23 },
        { 246, 525, 36, 23 },
        { 500, 499, 36, 24 },
        { 461, 525, 36, 23 },
        { 500, 525, 36, 23 },
    } };

    for (size_t i = 0; i < glideButtons.size(); ++i)
        glideButtons[i].setBounds(glideBounds[i]);
}

void WarblerEditor::timerCallback()
{
    // Controls without an attachment follow host automation, presets and state restores here.
    timeControl->refresh();
    showSquishMode();
    refreshFilterValues();
    turnReels();
}

void WarblerEditor::refreshFilterValues()
{
    warbler::refreshFilterFrequencyLabels(processor.parameters, lowFrequencyLabel, highFrequencyLabel);
}

void WarblerEditor::turnReels()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double previous = lastTimerMs;
    lastTimerMs = now; // updated even while hidden, so the reels never jump when the window reappears

    if (!isShowing())
        return;

    reelAngle = warbler::nextReelAngle(reelAngle, previous, now);

    for (auto& reel : reels)
    {
        reel.angle = reelAngle;
        reel.repaint();
    }

#if JUCE_LINUX || JUCE_BSD
    // Drawn now, in this tick, rather than on the window's next refresh tick: an animation
    // frame then wakes the program once instead of twice.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
#endif
}
