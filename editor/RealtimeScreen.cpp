/*
 * Shows the rate knob over a background and a top strip, with a dialogs layer above everything. A
 * 60 Hz timer compares the processor's state counter and rate with the last ones seen; on any
 * change it moves the knob to the processor's value unless a mouse is dragging it. A drag sets the
 * parameter as it moves, brackets the host gesture, and on release records one undo step from the
 * start rate to the end rate. The undo and redo keys go through the editor's undo manager, and
 * both paths bump the counter so the next tick refreshes.
 */
#include "editor/RealtimeScreen.h"

#include "core/Constants.h"
#include "core/UndoableStateCommand.h"
#include "editor/BackgroundSection.h"
#include "editor/DialogsSection.h"
#include "editor/PluginProcessorEditor.h"
#include "editor/TopSection.h"
#include "editor/VontaRotaryKnob.h"

#include <BinaryData.h>

namespace
{
// The knob works in doubles, as juce::Slider does.
constexpr double minimumRateHz = static_cast<double> (constants::minimumRateHz);
constexpr double maximumRateHz = static_cast<double> (constants::maximumRateHz);
constexpr double rateMidPointHz = static_cast<double> (constants::rateCentreHz);
constexpr double bypassThresholdHz = static_cast<double> (constants::bypassThresholdHz);

constexpr int knobWidth = 144;
constexpr int knobHeight = 204;
// The knob is centred in the area below the top strip.
constexpr int knobCentringHeight = 235;

const juce::String rateCaption { "Rate" };
const juce::String rateUndoName { "Rate Change" };
const juce::String hoverHint { " (drag to change, double click to reset)" };

// Command is Control on this platform, so each pair collapses to one press;
// both are kept so the table reads the same everywhere.
const juce::KeyPress undoKeys[] = {
    juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0),
    juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0),
};

const juce::KeyPress redoKeys[] = {
    juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0),
    juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0),
    juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0),
    juce::KeyPress ('y', juce::ModifierKeys::ctrlModifier, 0),
};

// The array reference lets the template take each table's length.
template <size_t size>
bool matchesAny (const juce::KeyPress& key, const juce::KeyPress (&combinations)[size])
{
    for (const auto& combination : combinations)
        if (key == combination)
            return true;

    return false;
}
} // namespace

RealtimeScreen::RealtimeScreen (PluginProcessorEditor& e)
    : editor (e)
{
    setInterceptsMouseClicks (true, true);

    prepareScreen();
    loadFonts();

    // Comes after loadFonts, since the knob is built with screenFont.
    createSliders();

    backgroundSection = std::make_unique<BackgroundSection> (editor);
    addAndMakeVisible (*backgroundSection);
    topSection = std::make_unique<TopSection>();
    addAndMakeVisible (*topSection);
    // The sections are added after the knob and would cover it, so the knob is brought back above
    // them; the dialogs layer, added next, stays above the knob.
    rateKnob->toFront (false);
    dialogsSection = std::make_unique<DialogsSection> (editor);
    addAndMakeVisible (*dialogsSection);

    setWantsKeyboardFocus (true);
    // With focus and itself as listener, the undo and redo keys reach keyPressed.
    addKeyListener (this);

    resized();
    // Syncs the knob once before the first timer tick.
    refreshFromProcessor();
    startTimerHz (60);
}

RealtimeScreen::~RealtimeScreen()
{
    stopTimer();
    removeKeyListener (this);

    // juce::Slider ends a drag that is still under way from inside its own
    // destructor, when this screen, the editor's undo history and the status
    // line are already half gone; so the knob is disconnected first and the
    // host's gesture is closed here, with no undo step for a gesture the user
    // never finished.
    if (rateKnob != nullptr)
    {
        rateKnob->onDragStart = nullptr;
        rateKnob->onValueChange = nullptr;
        rateKnob->onDragEnd = nullptr;
        rateKnob->onMouseEnter = nullptr;
        rateKnob->onMouseExit = nullptr;
    }

    // A depth above zero means a gesture was begun with the host and not yet ended.
    if (gestureDepth > 0)
    {
        gestureDepth = 0;

        if (auto* parameter = editor.pluginProcessor.rateParameter)
            parameter->endChangeGesture();
    }
}

void RealtimeScreen::paint (juce::Graphics&) {}

void RealtimeScreen::prepareScreen() {}

void RealtimeScreen::loadFonts()
{
    auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::SofiaSansRegular_ttf,
                                                             (size_t) BinaryData::SofiaSansRegular_ttfSize);
    screenFont = juce::Font (typeface).withHeight (14.0f);
}

void RealtimeScreen::createSliders()
{
    rateKnob = std::make_unique<VontaRotaryKnob> (rateCaption, screenFont);
    auto& slider = *rateKnob->slider;

    // A step of 1 keeps the knob on whole hertz.
    slider.setRange (minimumRateHz, maximumRateHz, 1.0);
    // A double click resets the knob to the top of the range.
    slider.setDoubleClickReturnValue (true, maximumRateHz);
    rateKnob->textFromValue = &RealtimeScreen::formatRateText;
    // The centre value lands at half the knob's travel.
    slider.setSkewFactorFromMidPoint (rateMidPointHz);
    rateKnob->setComponentID ("rateKnob");

    const auto rate = static_cast<double> (currentRate());
    if (! juce::approximatelyEqual (slider.getValue(), rate))
        slider.setValue (rate, juce::dontSendNotification);
    rateKnob->repaint();

    // Each callback does nothing once this screen is deleted.
    const juce::Component::SafePointer<RealtimeScreen> safeThis (this);

    rateKnob->onDragStart = [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            self->onRateDragStart();
    };
    rateKnob->onValueChange = [safeThis] (double value)
    {
        if (auto* self = safeThis.getComponent())
            self->onRateValueChange (value);
    };
    rateKnob->onDragEnd = [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            self->onRateDragEnd();
    };
    rateKnob->onMouseEnter = [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            self->onRateMouseEnter();
    };
    rateKnob->onMouseExit = [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            self->onRateMouseExit();
    };

    addAndMakeVisible (*rateKnob);
}

void RealtimeScreen::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // For example, on a 742 by 446 screen x = (742 - 144) / 2 = 299 and y = (446 - 235) / 2 = 105
    // plus the strip height; jmax keeps a screen shorter than the strip from pushing the knob
    // further up.
    if (rateKnob != nullptr)
        rateKnob->setBounds ((w - knobWidth) / 2,
                             (juce::jmax (h, TopSection::stripHeight) - knobCentringHeight) / 2 + TopSection::stripHeight,
                             knobWidth, knobHeight);

    if (backgroundSection != nullptr)
        backgroundSection->setBounds (0, 0, w, h);

    if (topSection != nullptr)
        topSection->setBounds (0, 0, w, TopSection::stripHeight);
}

float RealtimeScreen::currentRate() const
{
    if (auto* parameter = editor.pluginProcessor.rateParameter)
        return parameter->get();

    // Without a rate parameter the knob shows the top of the range.
    return static_cast<float> (maximumRateHz);
}

juce::String RealtimeScreen::formatRateText (double value)
{
    if (value >= bypassThresholdHz)
        return "Bypass";

    // For example, 2500 gives "2.5 kHz"; below 1000 the value is truncated, so 440.7 gives "440
    // Hz".
    if (value >= 1000.0)
        return juce::String (value / 1000.0, 1) + " kHz";

    return juce::String (static_cast<juce::int64> (value)) + " Hz";
}

juce::String RealtimeScreen::valueTextOf (double value) const
{
    if (rateKnob != nullptr && rateKnob->textFromValue)
        return rateKnob->textFromValue (value);

    // Used only when no formatter is set: two decimals.
    return juce::String (value, 2);
}

bool RealtimeScreen::isMouseButtonDownOnKnob() const
{
    if (rateKnob == nullptr)
        return false;

    // Any mouse source counts, so a touch or pen drag on the slider also holds off refreshes.
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.getComponentUnderMouse() == rateKnob->slider.get() && source.isDragging())
            return true;

    return false;
}

void RealtimeScreen::timerCallback()
{
    const auto counter = static_cast<std::uint32_t> (editor.pluginProcessor.stateChangeCounter.load());
    const auto rate = currentRate();

    // Exact comparison on purpose: any movement at all, NaN included, refreshes.
    if (counter == lastStateCounter && rate == lastRate)
        return;

    lastStateCounter = counter;
    lastRate = rate;
    refreshFromProcessor();
}

void RealtimeScreen::refreshFromProcessor()
{
    // While the user holds the knob, the host's value must not pull it out
    // from under the mouse; the drag itself sets the value.
    if (rateKnob != nullptr && ! isMouseButtonDownOnKnob())
    {
        const auto rate = static_cast<double> (currentRate());

        if (! juce::approximatelyEqual (rateKnob->slider->getValue(), rate))
        {
            rateKnob->slider->setValue (rate, juce::dontSendNotification);
            rateKnob->repaint();
        }
    }

    // The whole screen repaints on every refresh, even when the knob did not move.
    repaint();
}

void RealtimeScreen::onRateDragStart()
{
    // Only the outermost start begins the host gesture and records the start rate; nested starts
    // only deepen the count.
    if (gestureDepth++ != 0)
        return;

    rateAtGestureStart = currentRate();

    if (auto* parameter = editor.pluginProcessor.rateParameter)
        parameter->beginChangeGesture();
}

void RealtimeScreen::onRateValueChange (double value)
{
    // The knob works in hertz, while the parameter receives the normalised value.
    if (auto* parameter = editor.pluginProcessor.rateParameter)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (value)));

    editor.statusText = rateKnob->labelText + ": " + valueTextOf (rateKnob->slider->getValue());
}

void RealtimeScreen::onRateDragEnd()
{
    // An end without a start is ignored, so the depth never goes negative.
    if (gestureDepth == 0)
        return;

    if (--gestureDepth > 0)
        return;

    auto& processor = editor.pluginProcessor;
    const auto oldRate = rateAtGestureStart;

    if (auto* parameter = processor.rateParameter)
        parameter->endChangeGesture();

    const auto newRate = currentRate();

    // The gesture has already been ended with the host, but a drag that came back to its start
    // leaves no undo step.
    if (juce::approximatelyEqual (newRate, oldRate))
        return;

    editor.undoManager.beginNewTransaction (rateUndoName);
    // The undo manager takes ownership of the released action.
    editor.undoManager.perform (UndoableStateCommand::makeVaZeRateAction (processor, oldRate, newRate).release());

    // Bumping the counter makes the next timer tick refresh; the processor then caches its state,
    // and the host is told of a non-parameter change.
    recordStateChange();
    processor.cacheInternalState();
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails {}.withNonParameterStateChanged (true));
}

void RealtimeScreen::onRateMouseEnter()
{
    editor.statusText = rateKnob->labelText + ": " + valueTextOf (rateKnob->slider->getValue()) + hoverHint;
}

void RealtimeScreen::onRateMouseExit()
{
    editor.statusText = {};
}

void RealtimeScreen::recordStateChange()
{
    auto& counter = editor.pluginProcessor.stateChangeCounter;
    // Wraps instead of overflowing; every writer runs on the message thread.
    const auto next = static_cast<std::uint32_t> (counter.load()) + 1u;
    // The unsigned sum wraps from the largest value to 0 and is stored back through the signed
    // type.
    counter.exchange (static_cast<std::int32_t> (next));
}

bool RealtimeScreen::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto isUndo = matchesAny (key, undoKeys);

    // Other keys return false and pass on to other listeners.
    if (! isUndo && ! matchesAny (key, redoKeys))
        return false;

    auto& processor = editor.pluginProcessor;
    // Each call returns whether a step was actually undone or redone.
    const auto changed = isUndo ? editor.undoManager.undo() : editor.undoManager.redo();

    // Moved even when there was nothing to undo, so both polls refresh.
    recordStateChange();

    if (changed)
    {
        processor.cacheInternalState();
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails {}.withNonParameterStateChanged (true));
    }

    // Undo and redo keys are consumed even when the history is empty.
    return true;
}

bool RealtimeScreen::isInterestedInFileDrag (const juce::StringArray&)
{
    // Declines every file drag, so nothing can be dropped on this screen.
    return false;
}

void RealtimeScreen::filesDropped (const juce::StringArray&, int, int) {}
