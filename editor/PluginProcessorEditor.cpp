/*
 * Sizes the editor as the fixed design times a UI scale, and uses the saved scale only when it is
 * above 1 and the scaled design plus the margin fits the display the editor is on. The constructor
 * builds the interface and the presets and then applies that scale. Once a host attaches the
 * editor, parentHierarchyChanged schedules a delayed check that resizes it if the display it
 * landed on allows a different scale. With test hooks on, two counters track how many of these
 * checks were scheduled and how many ran.
 */
#include "editor/PluginProcessorEditor.h"

#include "editor/PluginInterface.h"

#if VONTA_TEST_HOOKS
 #include <atomic>

namespace
{
// The delayed scale checks of every editor in this binary, counted when they
// are scheduled and when they run.
std::atomic<int> scaleChecksScheduled { 0 };
std::atomic<int> scaleChecksRun { 0 };
} // namespace

int vontaScaleChecksScheduledForTests() { return scaleChecksScheduled.load(); }
int vontaScaleChecksRunForTests()       { return scaleChecksRun.load(); }
#endif

PluginProcessorEditor::PluginProcessorEditor (PluginProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      pluginProcessor (processor)
{
    // Read before anything is sized, so the first applyEffectiveScale below already sees the saved
    // choice.
    scalingManager.loadSavedScale();

    pluginInterface = std::make_unique<PluginInterface> (*this);
    addAndMakeVisible (*pluginInterface);

    // Created after the interface: nothing the interface builds may rely on it
    // while it is being constructed.
    presetManager = std::make_unique<PresetManager>();
    presetManager->installBuiltInPresets();

    applyEffectiveScale();
    repaint();
    // setBounds calls resized only when the size changes, so this call makes sure the interface
    // fills the editor either way.
    resized();
}

PluginProcessorEditor::~PluginProcessorEditor()
{
    stopTimer();
}

juce::Rectangle<int> PluginProcessorEditor::sizeForScale (float scale)
{
    // Each product in single precision, truncated toward zero.
    return { static_cast<int> (static_cast<float> (designWidth) * scale),
             static_cast<int> (static_cast<float> (designHeight) * scale) };
}

bool PluginProcessorEditor::fitsUserArea (float scale, juce::Rectangle<int> userArea)
{
    // For example, scale 2 on a 1920 by 1080 user area gives 742*2+80 = 1564 and 446*2+80 = 972,
    // and both fit; at 2.5 the width needs 1935 and fails.
    return static_cast<float> (designWidth) * scale + displayMargin <= static_cast<float> (userArea.getWidth())
        && static_cast<float> (designHeight) * scale + displayMargin <= static_cast<float> (userArea.getHeight());
}

int PluginProcessorEditor::chooseDisplayIndex (const juce::Array<juce::Rectangle<int>>& totalAreas,
                                               juce::Rectangle<int> area)
{
    int best = -1;
    // Starting below any real overlap means the first display is taken even when nothing overlaps.
    juce::int64 bestOverlap = -1;

    for (int i = 0; i < totalAreas.size(); ++i)
    {
        const auto overlap = totalAreas[i].getIntersection (area);
        // Computed in 64 bits so a large area cannot overflow; a display that misses the area
        // intersects as an empty rectangle, giving 0.
        const auto size = static_cast<juce::int64> (overlap.getWidth()) * overlap.getHeight();

        if (size >= bestOverlap)
        {
            bestOverlap = size;
            best = i;
        }
    }

    return best;
}

juce::Rectangle<int> PluginProcessorEditor::getOnScreenArea() const
{
    return getScreenBounds();
}

bool PluginProcessorEditor::fitsOnScreen (float scale) const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto area = getOnScreenArea();

    // Only an attached editor with a real screen area can tell which display it is on; otherwise
    // the primary display decides, and when there is none the scale is allowed.
    if ((isOnDesktop() || getParentComponent() != nullptr) && area.getWidth() > 0 && area.getHeight() > 0)
    {
        // An empty list would make the chosen index -1, so the scale is allowed instead.
        if (displays.displays.isEmpty())
            return true;

        juce::Array<juce::Rectangle<int>> totalAreas;
        for (const auto& display : displays.displays)
            totalAreas.add (display.totalArea);

        const auto index = chooseDisplayIndex (totalAreas, area);
        return fitsUserArea (scale, displays.displays.getReference (index).userArea);
    }

    if (const auto* primary = displays.getPrimaryDisplay())
        return fitsUserArea (scale, primary->userArea);

    return true;
}

float PluginProcessorEditor::getEffectiveScale() const
{
    const auto desired = scalingManager.desiredScale;
    // Scales at or below 1, and scales that do not fit, all fall back to 1.
    return desired > 1.0f && fitsOnScreen (desired) ? desired : 1.0f;
}

void PluginProcessorEditor::applyEffectiveScale()
{
    const auto scale = getEffectiveScale();
    scalingManager.currentScale = scale;
    const auto size = sizeForScale (scale);
    // Keeps the position and changes only the size; resized then passes the new size on to the
    // interface.
    setBounds (getX(), getY(), size.getWidth(), size.getHeight());
}

void PluginProcessorEditor::parentHierarchyChanged()
{
    if (initialScaleApplied)
        return;

    if (getParentComponent() == nullptr && ! isOnDesktop())
        return;

    // Hosts attach the editor before they place its window, so the display it
    // ends up on is only known a little later.
   #if VONTA_TEST_HOOKS
    ++scaleChecksScheduled;
   #endif

    // Each attach that comes before a check has succeeded schedules another check; the safe
    // pointer turns a check for a deleted editor into a no-op.
    juce::Timer::callAfterDelay (300, [safeThis = juce::Component::SafePointer<PluginProcessorEditor> (this)]
    {
       #if VONTA_TEST_HOOKS
        ++scaleChecksRun;
       #endif

        auto* editor = safeThis.getComponent();

        if (editor == nullptr || ! editor->isShowing())
            return;

        const auto area = editor->getOnScreenArea();
        if (area.getWidth() <= 0 || area.getHeight() <= 0)
            return;

        // Set only here, once the editor is showing with a real area, so a check that runs too
        // early leaves the next attach free to try again.
        editor->initialScaleApplied = true;

        if (! juce::approximatelyEqual (editor->getEffectiveScale(), editor->scalingManager.currentScale))
            editor->applyEffectiveScale();
    });
}

void PluginProcessorEditor::paint (juce::Graphics&) {}

void PluginProcessorEditor::resized()
{
    if (pluginInterface != nullptr)
        pluginInterface->setBounds (0, 0, getWidth(), getHeight());
}

void PluginProcessorEditor::timerCallback() {}

juce::AudioProcessorEditor* createPluginEditor (PluginProcessor& processor)
{
    return new PluginProcessorEditor (processor);
}
