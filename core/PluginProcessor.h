#pragma once

#include "core/PresetState.h"
#include "core/SettingsManager.h"
#include "core/StateCoordinator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class RealtimeManager;
class PluginProcessor;

// Builds the editor; defined with the editor, so that the core needs nothing of it.
juce::AudioProcessorEditor* createPluginEditor (PluginProcessor&);

// True when the running program looks like Audacity. Decided once per process
// and stored, so that the audio thread may ask. The path form exists so that
// the rule can be checked against any path.
bool isAudacityHost();
bool isAudacityHostPath (const juce::String& hostApplicationPath);

#if VONTA_TEST_HOOKS
// Makes isAudacityHost answer as given; no value gives the real answer back.
void setAudacityHostForTests (std::optional<bool> isAudacity);
#endif

class PluginProcessor : public juce::AudioProcessor,
                        private juce::Timer
{
public:
    // Shared by the processor and every posted state message, so a message that
    // runs after the processor is gone finds a null pointer instead of a dangling one.
    struct DeferredRestoreLink
    {
        juce::CriticalSection lock;
        PluginProcessor* processor = nullptr;
    };

    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The rate parameter's texts, both ways; the text is not limited to the range here.
    static juce::String rateValueToText (float value, int maximumLength);
    static float rateTextToValue (const juce::String& text);

    // Saved-state trees, each read in one step of the state's order. Any thread.
    juce::ValueTree createPluginState() const;
    juce::ValueTree createParameterState() const;
    juce::ValueTree createInternalState() const;
    // Message thread. A whole state, as the newest state.
    void applyState (const juce::ValueTree& pluginState);
    // Any thread. The rate of a ParameterState, as a change of the rate alone.
    void applyParameterState (const juce::ValueTree& parameterState);
    // Message thread. The rate and the preset state of an undo step, set
    // together as one state.
    void applyRateAndPresetState (const juce::ValueTree& vaZeTree, const PresetState& state);
    // Message thread. A knob gesture's change: the rate of the tree, and the
    // preset state turned dirty at the same instant; returns the preset state
    // before and after.
    StateCoordinator::Transition applyRateGesture (const juce::ValueTree& vaZeTree);
    // Message thread. Names the state for a preset save; the returned state is
    // the one of that instant, for the file.
    StateCoordinator::NamedState namePresetState (const juce::String& name);
    // Message thread. Puts back the preset state a failed preset save
    // replaced, under any restore given meanwhile.
    void restorePresetState (const PresetState& state);
    PresetState getPresetState() const;
    // Refreshes the text copy of the internal state that off-thread saves use.
    // Any thread; off the message thread the refresh is posted there.
    void cacheInternalState();
    juce::String getCachedInternalStateXml() const;

    // The moments inside a state call where another thread's call may land.
    enum class StatePoint
    {
        restoreRead,     // a restore has read its blob and not yet applied it
        deferredApply,   // a posted restore message is about to apply
        saveRead,        // a save has begun reading the state
        presetSaveWrite, // a preset save is about to write its file
        presetLoadRead   // a preset load has read its file and not yet applied it
    };
    // Test builds let a test act at each point; elsewhere this is nothing.
   #if VONTA_TEST_HOOKS
    void reachStatePoint (StatePoint point);
    void setCachedInternalStateXmlForTesting (const juce::String& text);
    std::function<void (StatePoint)> onStatePointForTesting;
   #else
    void reachStatePoint (StatePoint) {}
   #endif

    std::atomic<bool> bootComplete { false };
    std::atomic<bool> isBooting { false };
    std::atomic<bool> isPlaying { false };
    std::atomic<int> numChannels { 0 };
    std::atomic<float> sampleRate { 0.0f };
    std::atomic<int> preparedBlockSize { 0 };
    std::atomic<int> currentBlockSize { 0 };
    std::atomic<int> maxBlockSize { 0 };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> adVisible { false };
    std::atomic<bool> eulaDialogRequested { false };
    std::atomic<bool> savePresetDialogRequested { false };
    std::atomic<bool> hostIsAudacity { false };
    std::atomic<bool> audacityResetRequested { false };
    std::atomic<std::int32_t> stateChangeCounter { 0 };
    juce::AudioParameterFloat* rateParameter = nullptr;
    SettingsManager settingsManager;
    std::unique_ptr<RealtimeManager> realtimeManager;

private:
    class LinkedMessage;
    class CacheInternalStateMessage;
    class DeferredRestoreMessage;

    void applyPendingState();
    void finishStateChange();
    void boot();
    void initializeParameterState();
    void timerCallback() override;

    // Written only through the coordinator once boot has set it up; read it
    // with getPresetState.
    PresetState presetState;
    bool isFirstPrepare = true;
    std::shared_ptr<DeferredRestoreLink> deferredRestoreLink;
    std::unique_ptr<StateCoordinator> stateCoordinator;
    bool inBoot = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
