// The TIME knob and the TIME SYNC toggle. The knob has no attachment: in free mode it edits
// `time` in milliseconds, in sync mode it walks the eight note divisions of `sync` from
// shortest to longest. The free time survives in `time` while sync is on, and the last
// division in the processor's lastSyncDivision while sync is off.
#include "PluginEditor.h"

#include "ParameterIds.h"
#include "ParameterTable.h"
#include "ParameterWrites.h"
#include "editor/DrawingStyle.h"
#include "editor/ShownValues.h"
#include "editor/SyncDivisions.h"

namespace
{
constexpr double freeTimeMinimumMs = warbler::parameterSpec(warbler::parameterId::time).start;
constexpr double freeTimeMaximumMs = warbler::parameterSpec(warbler::parameterId::time).end;
constexpr double lastKnobPosition = warbler::syncDivisionCount - 1;
constexpr int lastDivision = warbler::lastSyncDivision;

int knobPositionOf(double knobValue)
{
    return juce::jlimit(0, (int)lastKnobPosition, (int)std::nearbyint(knobValue));
}
} // namespace

void WarblerEditor::configureSync()
{
    syncButton.setLookAndFeel(&lookAndFeel);
    syncButton.setTitle("TIME SYNC");
    warbler::setDrawingStyle(syncButton, warbler::DrawingStyle::syncBox);
    syncButton.setTooltip("Sync TIME to host BPM. Uncheck to restore the saved free time.");
    addAndMakeVisible(syncButton);

    syncButton.onClick = [this] { syncButtonClicked(); };

    auto& knob = knobs[0];
    knob.onDragStart = [this] { timeDragStarted(); };
    knob.onDragEnd = [this] { timeDragEnded(); };
    knob.onValueChange = [this] { timeKnobChanged(); };

    refreshTiming();
}

void WarblerEditor::refreshTiming()
{
    // The display never fights the user's hand.
    if (timeDragging)
        return;

    auto& knob = knobs[0];
    const int syncChoice =
        warbler::nearestIndex(warbler::shownPlainValue(processor.parameters, warbler::parameterId::sync));
    const int division = juce::jlimit(0, lastDivision, syncChoice);

    if (syncChoice > 0)
        processor.lastSyncDivision.exchange(division);

    updatingTime = true;
    syncActive = syncChoice > 0;
    syncButton.setToggleState(syncActive, juce::dontSendNotification);

    if (syncActive)
        knob.setRange(0.0, lastKnobPosition, 1.0);
    else
        knob.setRange(freeTimeMinimumMs, freeTimeMaximumMs, 1.0);

    knob.setTextValueSuffix({});
    knob.textFromValueFunction = [this](double value) { return timeText(value); };

    if (syncActive)
        knob.setValue(warbler::knobPositionOfDivision(division), juce::dontSendNotification);
    else
        knob.setValue(warbler::shownPlainValue(processor.parameters, warbler::parameterId::time),
                      juce::dontSendNotification);

    knobValueLabels[0].setText(knob.getTextFromValue(knob.getValue()), juce::dontSendNotification);
    updatingTime = false;
}

juce::String WarblerEditor::timeText(double knobValue) const
{
    if (syncActive)
        return warbler::divisionName(warbler::rhythmicOrder[(size_t)knobPositionOf(knobValue)]);

    return juce::String((int)std::nearbyint(knobValue)) + " ms";
}

void WarblerEditor::syncButtonClicked()
{
    auto& sync = *processor.parameters.getParameter(warbler::parameterId::sync);
    const auto currentChoice = [this]
    { return warbler::nearestIndex(warbler::shownPlainValue(processor.parameters, warbler::parameterId::sync)); };

    // Remember the division being left, so switching sync on again brings it back.
    if (const int leaving = currentChoice(); leaving > 0)
        processor.lastSyncDivision.exchange(juce::jmin(leaving, lastDivision));

    int target = 0;

    if (syncButton.getToggleState())
    {
        const int current = currentChoice();
        target = current > 0 ? juce::jmin(current, lastDivision) : (int)processor.lastSyncDivision.load();
    }

    warbler::setPlainValueInOneGesture(sync, (float)target);
    refreshTiming();
}

void WarblerEditor::timeDragStarted()
{
    timeDragging = true;
    timeGestureParameter =
        processor.parameters.getParameter(syncActive ? warbler::parameterId::sync : warbler::parameterId::time);
    timeGestureParameter->beginChangeGesture();
}

void WarblerEditor::timeDragEnded()
{
    if (timeGestureParameter != nullptr)
        timeGestureParameter->endChangeGesture();

    timeGestureParameter = nullptr;
    timeDragging = false;
    refreshTiming();
}

void WarblerEditor::timeKnobChanged()
{
    if (updatingTime)
        return;

    // The host, a preset or a state restore switched the mode since the last refresh: the
    // knob's value means something else now, so it is not written. During a drag the mode
    // stays frozen and the refresh waits for the mouse to be released.
    const bool parameterSaysSync = warbler::shownPlainValue(processor.parameters, warbler::parameterId::sync) > 0.5f;

    if (syncActive != parameterSaysSync)
    {
        if (!timeDragging)
            refreshTiming();

        return;
    }

    auto& knob = knobs[0];
    const double value = knob.getValue();
    const int division = warbler::rhythmicOrder[(size_t)knobPositionOf(value)];
    const float target = syncActive ? (float)division : (float)value;
    auto& parameter =
        *processor.parameters.getParameter(syncActive ? warbler::parameterId::sync : warbler::parameterId::time);

    // A drag holds one gesture open from start to end; any other change is a gesture of its own.
    if (timeDragging)
        warbler::setPlainValue(parameter, target);
    else
        warbler::setPlainValueInOneGesture(parameter, target);

    if (syncActive)
        processor.lastSyncDivision.exchange(division);

    knobValueLabels[0].setText(knob.getTextFromValue(value), juce::dontSendNotification);
}
