#include "editor/TimeControl.h"

#include "ParameterIds.h"
#include "ParameterTable.h"
#include "ParameterWrites.h"
#include "editor/DrawingStyle.h"
#include "editor/ShownValues.h"
#include "editor/SyncDivisions.h"

namespace warbler
{
namespace
{
// The knob's two ranges: free milliseconds, and positions along rhythmicOrder.
constexpr double freeTimeMinimumMs = parameterSpec(parameterId::time).start;
constexpr double freeTimeMaximumMs = parameterSpec(parameterId::time).end;
constexpr double lastKnobPosition = syncDivisionCount - 1;
constexpr int lastDivision = lastSyncDivision;

int knobPositionOf(double knobValue)
{
    return juce::jlimit(0, (int)lastKnobPosition, (int)std::nearbyint(knobValue));
}

int shownSyncChoice(juce::AudioProcessorValueTreeState& parameters)
{
    return nearestIndex(shownPlainValue(parameters, parameterId::sync));
}
} // namespace

TimeControl::TimeControl(WarblerProcessor& p, juce::LookAndFeel& lookAndFeel, juce::Slider& timeKnob,
                         juce::Label& timeValueLabel, juce::Component& window)
    : processor(p), knob(timeKnob), valueLabel(timeValueLabel)
{
    syncButton.setLookAndFeel(&lookAndFeel);
    syncButton.setTitle("TIME SYNC");
    setDrawingStyle(syncButton, DrawingStyle::syncBox);
    syncButton.setTooltip("Sync TIME to host BPM. Uncheck to restore the saved free time.");
    window.addAndMakeVisible(syncButton);

    syncButton.onClick = [this] { syncButtonClicked(); };

    knob.onDragStart = [this] { dragStarted(); };
    knob.onDragEnd = [this] { dragEnded(); };
    knob.onValueChange = [this] { knobChanged(); };

    refresh();
}

TimeControl::~TimeControl()
{
    // The knob outlives this part: nothing it does afterwards may reach here.
    knob.onDragStart = nullptr;
    knob.onDragEnd = nullptr;
    knob.onValueChange = nullptr;
    knob.textFromValueFunction = nullptr;
    syncButton.setLookAndFeel(nullptr);

    // A TIME drag cut short by closing the window must not leave the host inside a gesture.
    if (gestureParameter != nullptr)
        gestureParameter->endChangeGesture();
}

void TimeControl::refresh()
{
    // The display never fights the user's hand.
    if (dragging)
        return;

    const int syncChoice = shownSyncChoice(processor.parameters);
    const int division = juce::jlimit(0, lastDivision, syncChoice);

    if (syncChoice > 0)
        processor.lastSyncDivision.exchange(division);

    updating = true;
    syncActive = syncChoice > 0;
    syncButton.setToggleState(syncActive, juce::dontSendNotification);

    if (syncActive)
        knob.setRange(0.0, lastKnobPosition, 1.0);
    else
        knob.setRange(freeTimeMinimumMs, freeTimeMaximumMs, 1.0);

    knob.setTextValueSuffix({});
    knob.textFromValueFunction = [this](double value) { return text(value); };

    if (syncActive)
        knob.setValue(knobPositionOfDivision(division), juce::dontSendNotification);
    else
        knob.setValue(shownPlainValue(processor.parameters, parameterId::time), juce::dontSendNotification);

    valueLabel.setText(knob.getTextFromValue(knob.getValue()), juce::dontSendNotification);
    updating = false;
}

juce::String TimeControl::text(double knobValue) const
{
    if (syncActive)
        return divisionName(rhythmicOrder[(size_t)knobPositionOf(knobValue)]);

    return juce::String((int)std::nearbyint(knobValue)) + " ms";
}

void TimeControl::syncButtonClicked()
{
    auto& sync = *processor.parameters.getParameter(parameterId::sync);

    // Remember the division being left, so switching sync on again brings it back.
    if (const int leaving = shownSyncChoice(processor.parameters); leaving > 0)
        processor.lastSyncDivision.exchange(juce::jmin(leaving, lastDivision));

    int target = 0;

    if (syncButton.getToggleState())
    {
        const int current = shownSyncChoice(processor.parameters);
        target = current > 0 ? juce::jmin(current, lastDivision) : (int)processor.lastSyncDivision.load();
    }

    setPlainValueInOneGesture(sync, (float)target);
    refresh();
}

void TimeControl::dragStarted()
{
    dragging = true;
    gestureParameter = processor.parameters.getParameter(syncActive ? parameterId::sync : parameterId::time);
    gestureParameter->beginChangeGesture();
}

void TimeControl::dragEnded()
{
    if (gestureParameter != nullptr)
        gestureParameter->endChangeGesture();

    gestureParameter = nullptr;
    dragging = false;
    refresh();
}

void TimeControl::knobChanged()
{
    if (updating)
        return;

    // The host, a preset or a state restore switched the mode since the last refresh: the
    // knob's value means something else now, so it is not written. During a drag the mode
    // stays frozen and the refresh waits for the mouse to be released.
    const bool parameterSaysSync = shownPlainValue(processor.parameters, parameterId::sync) > 0.5f;

    if (syncActive != parameterSaysSync)
    {
        if (!dragging)
            refresh();

        return;
    }

    const double value = knob.getValue();
    const int division = rhythmicOrder[(size_t)knobPositionOf(value)];
    const float target = syncActive ? (float)division : (float)value;
    auto& parameter = *processor.parameters.getParameter(syncActive ? parameterId::sync : parameterId::time);

    // A drag holds one gesture open from start to end; any other change is a gesture of its own.
    if (dragging)
        setPlainValue(parameter, target);
    else
        setPlainValueInOneGesture(parameter, target);

    if (syncActive)
        processor.lastSyncDivision.exchange(division);

    valueLabel.setText(knob.getTextFromValue(value), juce::dontSendNotification);
}
} // namespace warbler
