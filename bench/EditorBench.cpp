// What an open editor costs the message thread: one 60 Hz poll of the whole
// interface while nothing changes and while the host automates the rate, the
// repaint that automation asks for, a full paint at both UI scales (software
// renderer, as under Xvfb), the ad panel's paint and resize with a short, a
// very long and a hard-to-search copy line, and the share of one core an idle
// editor takes.
// Needs an X display (start Xvfb and set DISPLAY) and a build with
// VONTA_TEST_HOOKS, so that the editor's ad request goes to a closed local port.
#include "core/Constants.h"
#include "core/PluginProcessor.h"
#include "core/SettingsManager.h"
#include "editor/AdComponent.h"
#include "editor/PluginInterface.h"
#include "editor/PluginProcessorEditor.h"
#include "editor/ScreenInterface.h"
#include "support/WindowManagerAtoms.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <ctime>
#include <iterator>
#include <memory>
#include <vector>

namespace juce
{
// The platform's dispatcher, declared only inside the framework's sources.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
template <typename T>
bool sameValue (T a, T b)
{
    return a == b;
}

void pumpFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

template <typename Condition>
bool pumpUntil (Condition condition, double timeoutMs = 10000.0)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        pumpFor (1.0);
    }

    return true;
}

void collectTimers (juce::Component& component, std::vector<juce::Timer*>& timers)
{
    if (auto* timer = dynamic_cast<juce::Timer*> (&component))
        if (timer->isTimerRunning())
            timers.push_back (timer);

    for (auto* child : component.getChildren())
        collectTimers (*child, timers);
}

// One processor past its boot second with its editor on the desktop, past the splash.
class OpenEditor
{
public:
    explicit OpenEditor (float scale)
    {
        SettingsManager::setValue (constants::uiScaleSettingKey(), juce::String (scale, 1));
        pumpUntil ([this] { return ! processor.isBooting.load(); });

        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->setTopLeftPosition (20, 20);
        editor->setVisible (true);
        editor->addToDesktop (0);

        auto& root = *editor->pluginInterface;
        ok = pumpUntil ([&] { return root.screen->isVisible() && sameValue (root.uiScale, editor->scalingManager.currentScale); })
          && sameValue (editor->scalingManager.currentScale, scale);

        // Let the first paints and the delayed scale check go by.
        pumpFor (500.0);
        collectTimers (*editor, timers);
    }

    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void pollOnce()
    {
        for (auto* timer : timers)
            timer->timerCallback();
    }

    PluginProcessor processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    std::vector<juce::Timer*> timers;
    bool ok = false;
};

void IdlePoll (benchmark::State& state)
{
    OpenEditor open (1.0f);
    if (! open.ok)
        state.SkipWithError ("the editor did not open");

    for (auto _ : state)
        open.pollOnce();

    state.counters["timers"] = (double) open.timers.size();
}

void AutomatedPoll (benchmark::State& state)
{
    OpenEditor open (1.0f);
    if (! open.ok)
        state.SkipWithError ("the editor did not open");

    juce::AudioProcessorParameter* rate = open.processor.rateParameter;
    float value = 0.2f;

    for (auto _ : state)
    {
        value = value > 0.5f ? 0.2f : value + 0.001f;
        rate->setValue (value);
        open.pollOnce();
    }
}

// The repaint that one automated tick asks for: the whole screen, the
// background coming from its buffer.
void AutomatedScreenRepaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 10.0f;
    OpenEditor open (scale);
    if (! open.ok)
        state.SkipWithError ("the editor did not fit the display at this scale");

    auto& screen = *open.editor->pluginInterface->screen;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (742 * scale), juce::roundToInt (417 * scale), true,
                       juce::SoftwareImageType());
    juce::AudioProcessorParameter* rate = open.processor.rateParameter;
    float value = 0.2f;

    for (auto _ : state)
    {
        value = value > 0.5f ? 0.2f : value + 0.001f;
        rate->setValue (value);
        open.pollOnce();

        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        screen.paintEntireComponent (g, false);
    }
}

void FullPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 10.0f;
    OpenEditor open (scale);
    if (! open.ok)
        state.SkipWithError ("the editor did not fit the display at this scale");

    juce::Image image (juce::Image::ARGB, open.editor->getWidth(), open.editor->getHeight(), true,
                       juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        open.editor->paintEntireComponent (g, false);
    }
}

// The ads the panel benchmarks load, by index: a short copy line; the
// longest the reply cap lets through (some 60,000 characters), its highlighted
// part in the middle; and a copy and highlighted part chosen to make a naive
// search for the one in the other compare at every start position.
struct BenchAd
{
    const char* name;
    juce::String copy, highlighted;
};

juce::String repeatedWords (int length)
{
    const juce::String words ("Warm tape hiss for every track. ");
    juce::String copy;

    while (copy.length() < length)
        copy += words;

    return copy.substring (0, length);
}

const BenchAd& benchAd (int index)
{
    static const BenchAd ads[] {
        { "30 characters", repeatedWords (30), "tape hiss" },
        { "60,000 characters", repeatedWords (60000), "tape hiss" },
        { "43,000 a, highlighted 21,000 a then b", juce::String::repeatedString ("a", 43000),
          juce::String::repeatedString ("a", 21000) + "b" },
    };

    return ads[juce::jlimit (0, (int) std::size (ads) - 1, index)];
}

// An ad panel at the design size with an ad put straight into its back end.
class LoadedAdPanel
{
public:
    explicit LoadedAdPanel (const BenchAd& ad)
    {
        panel.setBounds (0, 0, 742, 446);
        auto& manager = *panel.adManager;
        manager.adCopy = ad.copy;
        manager.adCopyHighlighted = ad.highlighted;
        manager.linkUrl = "https://example.invalid/";
        manager.linkButtonText = "Learn more";
        manager.onAdLoaded();
    }

    AdComponent panel;
};

// Arguments: the ad (see benchAd), the UI scale times ten.
void AdPanelPaint (benchmark::State& state)
{
    const auto& ad = benchAd ((int) state.range (0));
    LoadedAdPanel loaded (ad);
    const auto scale = (float) state.range (1) / 10.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (742 * scale), juce::roundToInt (446 * scale), true,
                       juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        loaded.panel.paintEntireComponent (g, false);
    }

    state.SetLabel (ad.name);
}

// What the pointer entering the link button repaints: the panel behind the
// button's area, then the button.
void AdPanelHoverRepaint (benchmark::State& state)
{
    const auto& ad = benchAd ((int) state.range (0));
    LoadedAdPanel loaded (ad);
    const auto scale = (float) state.range (1) / 10.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (742 * scale), juce::roundToInt (446 * scale), true,
                       juce::SoftwareImageType());
    const auto buttonArea = loaded.panel.linkButton->getBounds();

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (buttonArea);
        loaded.panel.paintEntireComponent (g, false);
    }

    state.SetLabel (ad.name);
}

// A resize of the panel, which lays the copy line out again (as the ad's
// arrival does). Argument: the ad (see benchAd).
void AdPanelResize (benchmark::State& state)
{
    const auto& ad = benchAd ((int) state.range (0));
    LoadedAdPanel loaded (ad);
    bool wide = false;

    for (auto _ : state)
    {
        wide = ! wide;
        loaded.panel.setBounds (0, 0, wide ? 800 : 742, 446);
    }

    state.SetLabel (ad.name);
}

// Runs the message loop the way an application does: asleep until an event
// (a timer tick, a repaint) arrives.
void runLoopFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// Process CPU time over wall time while an untouched editor sits on the
// desktop with its message loop running.
void IdleEditorCoreShare (benchmark::State& state)
{
    OpenEditor open (1.0f);
    if (! open.ok)
        state.SkipWithError ("the editor did not open");

    double share = 0.0;

    for (auto _ : state)
    {
        const auto cpuBefore = std::clock();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        runLoopFor (1000.0);
        const auto cpuMs = 1000.0 * (double) (std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        const auto wallMs = juce::Time::getMillisecondCounterHiRes() - wallBefore;
        share = cpuMs / wallMs;
    }

    state.counters["core_share"] = share;
}
} // namespace

BENCHMARK (IdlePoll)->Unit (benchmark::kMicrosecond);
BENCHMARK (AutomatedPoll)->Unit (benchmark::kMicrosecond);
BENCHMARK (AutomatedScreenRepaint)->Arg (10)->Arg (15)->Unit (benchmark::kMicrosecond);
BENCHMARK (FullPaint)->Arg (10)->Arg (15)->Unit (benchmark::kMicrosecond);
BENCHMARK (AdPanelPaint)->ArgsProduct ({ { 0, 1, 2 }, { 10, 15 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (AdPanelHoverRepaint)->ArgsProduct ({ { 0, 1, 2 }, { 10, 15 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (AdPanelResize)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (IdleEditorCoreShare)->Iterations (3)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Settings and presets go to a throw-away HOME; the ad request to a closed
    // port on this machine.
    char homeTemplate[] = "/tmp/vonta-editor-bench-XXXXXX";
    if (const auto* home = mkdtemp (homeTemplate))
        setenv ("HOME", home, 1);

    setenv ("VONTA_TEST_AD_ENDPOINT", "http://127.0.0.1:9/ad", 1);
    setenv ("VONTA_TEST_VIEW_ENDPOINT", "http://127.0.0.1:9/view", 1);

    testing_support::keepWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
