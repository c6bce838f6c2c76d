#include "KeyboardNavigation.h"

#include "WarblerPalette.h"

namespace warbler
{
FocusRing::FocusRing()
{
    setInterceptsMouseClicks(false, false);
    setAccessible(false);
    setVisible(false);
}

void FocusRing::surround(juce::Component* newTarget)
{
    target = newTarget;

    if (newTarget == nullptr)
    {
        setVisible(false);
        return;
    }

    setBounds(newTarget->getBounds().expanded(margin));
    toFront(false);
    setVisible(true);
    repaint();
}

void FocusRing::paint(juce::Graphics& g)
{
    const auto ringArea = getLocalBounds().toFloat().reduced(1.5f);
    constexpr float cornerSize = 6.0f;

    g.setColour(cream.withAlpha(0.85f));
    g.drawRoundedRectangle(ringArea, cornerSize, 3.0f);
    g.setColour(ink);
    g.drawRoundedRectangle(ringArea, cornerSize, 1.6f);
}

KeyboardNavigation::KeyboardNavigation(juce::Component& windowToGuide,
                                       const std::vector<juce::Component*>& readingOrder)
    : window(windowToGuide)
{
    // The window holds the keyboard when no control does, and Tab stays inside it.
    window.setWantsKeyboardFocus(true);
    window.setMouseClickGrabsKeyboardFocus(false);
    window.setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);

    int order = 1;

    for (auto* control : readingOrder)
    {
        control->setExplicitFocusOrder(order++);
        control->setMouseClickGrabsKeyboardFocus(false);

        // Knobs do not take the keyboard by default; the keys turn them once they have it.
        if (dynamic_cast<juce::Slider*>(control) != nullptr)
        {
            control->setWantsKeyboardFocus(true);
            control->addKeyListener(&sliderKeys);
            sliders.push_back(control);
        }
    }

    window.addChildComponent(ring);
    window.addMouseListener(this, true);
    window.addKeyListener(this);
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

KeyboardNavigation::~KeyboardNavigation()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    window.removeKeyListener(this);
    window.removeMouseListener(this);

    for (auto* slider : sliders)
        slider->removeKeyListener(&sliderKeys);
}

void KeyboardNavigation::globalFocusChanged(juce::Component* focused)
{
    ring.surround(controlHolding(focused));
}

void KeyboardNavigation::mouseDown(const juce::MouseEvent& event)
{
    // Clicks into text being typed keep it. Any other click takes the keyboard from the
    // control holding it and gives it to the window; a click never takes the keyboard from
    // the host, and a text field opened by the click takes it when it appears.
    if (dynamic_cast<juce::TextEditor*>(event.eventComponent) != nullptr)
        return;

    if (window.isShowing() && window.hasKeyboardFocus(true) && !window.hasKeyboardFocus(false))
        window.grabKeyboardFocus();
}

// Tab from a control moves to its neighbour by JUCE's own traversal; Tab while the window
// itself holds the keyboard (after a click, or when it opens) enters the controls at the
// first one, Shift-Tab at the last. JUCE's buttons answer Return only; Space, which every
// desktop takes for pressing a button too, reaches this listener unused and presses it here.
bool KeyboardNavigation::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (key == juce::KeyPress::spaceKey)
    {
        auto* button = dynamic_cast<juce::Button*>(controlHolding(juce::Component::getCurrentlyFocusedComponent()));

        if (button == nullptr || !button->isEnabled())
            return false;

        button->triggerClick();
        return true;
    }

    if (!key.isKeyCode(juce::KeyPress::tabKey) || !window.hasKeyboardFocus(false))
        return false;

    const auto traverser = window.createKeyboardFocusTraverser();
    const auto controls = traverser->getAllComponents(&window);

    if (controls.empty())
        return false;

    (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
    return true;
}

juce::Component* KeyboardNavigation::controlHolding(juce::Component* focused) const
{
    if (focused == nullptr || focused == &window || !window.isParentOf(focused))
        return nullptr;

    auto* control = focused;

    while (control->getParentComponent() != &window)
        control = control->getParentComponent();

    return control == &ring ? nullptr : control;
}
} // namespace warbler
