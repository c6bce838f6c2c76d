/*
 * Types into the two filter frequency labels and checks which text they accept, what reaches the
 * host and what they show afterwards. The low label edits filterHp and the high label edits
 * filterLp, and neither may pass the other. type() runs one whole entry, while tests that look
 * inside the open editor call showEditor() and hideEditor() themselves.
 */
#include "WiredEditor.h"

namespace parameterId = warbler::parameterId;

namespace
{
using Events = std::vector<std::string>;

class FrequencyEntry : public WiredEditor
{
protected:
    juce::Label& lowLabel() const { return titled<juce::Label>("FILTER LOW FREQUENCY"); }
    juce::Label& highLabel() const { return titled<juce::Label>("FILTER HIGH FREQUENCY"); }

    // Click, type, then Enter (or Escape when cancel is true), as juce::Label runs it.
    void type(juce::Label& label, const juce::String& text, bool cancel = false)
    {
        // The text editor exists only between showEditor() and hideEditor(), so its pointer must
        // be fetched after opening and not used after closing.
        label.showEditor();
        auto* textEditor = label.getCurrentTextEditor();
        ASSERT_NE(textEditor, nullptr);
        // The false suppresses the change notification; the text takes effect only when
        // hideEditor() runs without cancelling.
        textEditor->setText(text, false);
        label.hideEditor(cancel);
    }
};

TEST_F(FrequencyEntry, LabelsAreEditableWithCreamPaperWhileTyping)
{
    for (auto* label : { &lowLabel(), &highLabel() })
    {
        SCOPED_TRACE(label->getTitle());
        EXPECT_TRUE(label->isEditableOnSingleClick());
        EXPECT_TRUE(label->isEditableOnDoubleClick());
        EXPECT_FALSE(label->doesLossOfFocusDiscardChanges());
        EXPECT_EQ(label->findColour(juce::Label::backgroundWhenEditingColourId), juce::Colour(0xffeee1c5));
        EXPECT_EQ(label->findColour(juce::Label::textWhenEditingColourId), juce::Colour(0xff354b47));
    }
}

// Selected text is ink on a light highlight, readable on the cream editing paper.
TEST_F(FrequencyEntry, SelectedTextIsInkOnALightHighlight)
{
    auto& label = highLabel();
    label.showEditor();
    auto* textEditor = label.getCurrentTextEditor();
    ASSERT_NE(textEditor, nullptr);

    EXPECT_EQ(textEditor->findColour(juce::TextEditor::highlightedTextColourId), juce::Colour(0xff354b47));
    const auto highlight = textEditor->findColour(juce::TextEditor::highlightColourId);
    EXPECT_GT(highlight.getPerceivedBrightness(), 0.6f) << highlight.toString();
    // Compares brightness with the ink itself, since a highlight can be light and still need
    // enough contrast with the text.
    EXPECT_GT(highlight.getPerceivedBrightness() - juce::Colour(0xff354b47).getPerceivedBrightness(), 0.4f);
    label.hideEditor(true);
}

TEST_F(FrequencyEntry, OpeningTheEditorPresentsTheCornerAsAPlainNumberAllSelected)
{
    setPlainValue(processor.parameters, parameterId::filterLp, 632.456f);
    timerTick();
    ASSERT_EQ(highLabel().getText(), "632.46 Hz");

    highLabel().showEditor();
    auto* textEditor = highLabel().getCurrentTextEditor();
    ASSERT_NE(textEditor, nullptr);
    EXPECT_EQ(textEditor->getText(), "632.46");
    // The range 0 to 6 covers the six characters of "632.46", so typing replaces the whole number.
    // The " Hz" suffix is gone while editing.
    EXPECT_EQ(textEditor->getHighlightedRegion(), juce::Range<int>(0, 6));
    highLabel().hideEditor(true);

    setPlainValue(processor.parameters, parameterId::filterHp,
                  4000.0f); // crossed with the low-pass: both corners show their mean
    // The mean is geometric: the square root of 4000 x 1000 is 2000, where an arithmetic mean
    // would give 2500.
    setPlainValue(processor.parameters, parameterId::filterLp, 1000.0f);
    lowLabel().showEditor();
    EXPECT_EQ(lowLabel().getCurrentTextEditor()->getText(), "2000.00");
    lowLabel().hideEditor(true);
}

TEST_F(FrequencyEntry, TypedKilohertzSetsTheLowPassInOneGesture)
{
    type(highLabel(), " 1.5 kHz ");

    EXPECT_EQ(host.events, (Events { "filterLp begin", "filterLp=1500", "filterLp end" }));
    EXPECT_FLOAT_EQ(plainValue(processor.parameters, parameterId::filterLp), 1500.0f);
    EXPECT_EQ(highLabel().getText(), "1500 Hz");
}

TEST_F(FrequencyEntry, TextThatIsNotAFrequencySnapsBack)
{
    // Covers a decimal comma, a repeated unit, a plain word and empty text. Each must leave the
    // parameter unwritten and the old reading in place.
    for (const char* text : { "1,5k", "1.5 kHz Hz", "loud", "" })
    {
        SCOPED_TRACE(text);
        type(highLabel(), text);
        EXPECT_TRUE(host.events.empty());
        EXPECT_EQ(highLabel().getText(), "20000 Hz");
    }
}

TEST_F(FrequencyEntry, TypedValueNeverCrossesTheOtherCorner)
{
    setPlainValue(processor.parameters, parameterId::filterLp, 800.0f);
    host.clear();

    // 2000 lies above the low-pass at 800, so the entry is limited to 800 and still written as one
    // normal gesture.
    type(lowLabel(), "2000");

    EXPECT_FLOAT_EQ(plainValue(processor.parameters, parameterId::filterHp), 800.0f);
    EXPECT_EQ(host.events, (Events { "filterHp begin", "filterHp=800", "filterHp end" }));
    EXPECT_EQ(lowLabel().getText(), "800 Hz");
}

TEST_F(FrequencyEntry, EscapeKeepsEverythingAndTheTimerLeavesTypingAlone)
{
    lowLabel().showEditor();
    lowLabel().getCurrentTextEditor()->setText("12", false);
    setPlainValue(processor.parameters, parameterId::filterHp, 300.0f);
    timerTick();
    EXPECT_EQ(lowLabel().getCurrentTextEditor()->getText(), "12") << "the tick never overwrites what is typed";
    host.clear();

    lowLabel().hideEditor(true);
    EXPECT_TRUE(host.events.empty());
    // The change to 300 Hz arrived during typing, so the label catches up on the first tick after
    // the editor closes.
    timerTick();
    EXPECT_EQ(lowLabel().getText(), "300 Hz");
}
} // namespace
