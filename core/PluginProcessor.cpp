#include "core/PluginProcessor.h"

#include "core/Constants.h"
#include "core/MessageThreadBarrier.h"
#include "core/RealtimeManager.h"
#include "core/StateBlob.h"
#include "core/StateTrees.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using constants::minimumRateHz;
using constants::maximumRateHz;
using constants::rateCentreHz;
using constants::bypassThresholdHz;
constexpr int bootTimerMs = 1000;
constexpr int drainerPeriodMs = 16;
constexpr int timerCallbackWaitMs = 500;

} // namespace

bool isAudacityHostPath (const juce::String& hostApplicationPath)
{
    if (hostApplicationPath.isEmpty())
        return false;

    const auto name = juce::File::createFileWithoutCheckingPath (hostApplicationPath).getFileNameWithoutExtension();

    if (name.containsIgnoreCase ("audacity"))
        return true;

    return hostApplicationPath.containsIgnoreCase ("Audacity.app")
        || hostApplicationPath.containsIgnoreCase ("/audacity")
        || hostApplicationPath.containsIgnoreCase ("\\audacity");
}

namespace
{
// The program that loaded the plug-in cannot change while the process runs, so
// it is looked at once (reading it allocates and touches the file system) and
// afterwards only the stored answer is read, from any thread, the audio
// thread included.
enum class HostAnswer : int { unknown, audacity, other };
std::atomic<HostAnswer> audacityHostAnswer { HostAnswer::unknown };

#if VONTA_TEST_HOOKS
std::atomic<HostAnswer> audacityHostAnswerForTests { HostAnswer::unknown };
#endif
} // namespace

bool isAudacityHost()
{
   #if VONTA_TEST_HOOKS
    if (const auto forced = audacityHostAnswerForTests.load(); forced != HostAnswer::unknown)
        return forced == HostAnswer::audacity;
   #endif

    auto answer = audacityHostAnswer.load();

    if (answer == HostAnswer::unknown)
    {
        // Two threads may both get here first; they find the same answer.
        answer = isAudacityHostPath (juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName())
                     ? HostAnswer::audacity
                     : HostAnswer::other;
        audacityHostAnswer.store (answer);
    }

    return answer == HostAnswer::audacity;
}

#if VONTA_TEST_HOOKS
void setAudacityHostForTests (std::optional<bool> isAudacity)
{
    audacityHostAnswerForTests.store (! isAudacity.has_value() ? HostAnswer::unknown
                                      : *isAudacity            ? HostAnswer::audacity
                                                               : HostAnswer::other);
}
#endif

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    boot();
}

PluginProcessor::~PluginProcessor()
{
    if (deferredRestoreLink != nullptr)
    {
        const juce::ScopedLock lock (deferredRestoreLink->lock);
        deferredRestoreLink->processor = nullptr;
    }

    stopTimer();

    if (realtimeManager != nullptr)
        realtimeManager->drainer.stopTimer();

    // Hosts may delete an instance on any thread; a timer callback that had
    // already started on the message thread must be over before the timers
    // and what they touch are destroyed.
    waitForMessageThreadToCatchUp (timerCallbackWaitMs);
}

void PluginProcessor::boot()
{
    deferredRestoreLink = std::make_shared<DeferredRestoreLink>();
    deferredRestoreLink->processor = this;

    bootComplete.exchange (false);
    isBooting.exchange (true);
    isPlaying.exchange (false);
    numChannels.exchange (2);
    sampleRate.exchange (44100.0f);
    preparedBlockSize.exchange (512);
    currentBlockSize.exchange (512);
    maxBlockSize.exchange (512);
    resetRequested.exchange (false);
    adVisible.exchange (false);
    eulaDialogRequested.exchange (false);
    savePresetDialogRequested.exchange (false);
    hostIsAudacity.exchange (isAudacityHost());
    audacityResetRequested.exchange (false);
    stateChangeCounter.exchange (0);

    presetState.setDirty (false);
    presetState.setName ("Default Preset");

    initializeParameterState();

    realtimeManager.reset();
    realtimeManager = std::make_unique<RealtimeManager> (*this);
    realtimeManager->startDrainer (drainerPeriodMs);

    bootComplete.exchange (true);

    startTimer (bootTimerMs);

    // The host may ask for the state from any thread as soon as construction
    // returns, so the cache is filled right here rather than posted.
    stateCoordinator = std::make_unique<StateCoordinator> (*rateParameter, presetState);
    inBoot = true;
    cacheInternalState();
    inBoot = false;
}

void PluginProcessor::initializeParameterState()
{
    juce::NormalisableRange<float> range (minimumRateHz, maximumRateHz);
    range.setSkewForCentre (rateCentreHz);

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ("Hz")
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withAutomatable (true)
                          .withMeta (false)
                          .withInverted (false)
                          .withStringFromValueFunction (rateValueToText)
                          .withValueFromStringFunction (rateTextToValue);

    auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "VaZe_rateHz", 1 },
                                                                  "Rate",
                                                                  range,
                                                                  maximumRateHz,
                                                                  attributes);
    rateParameter = parameter.get();
    addParameter (parameter.release());
}

juce::String PluginProcessor::rateValueToText (float value, int /*maximumLength*/)
{
    if (value >= bypassThresholdHz)
        return "Bypass";

    if (value >= 1000.0f)
        return juce::String (static_cast<double> (value / 1000.0f), 1) + " kHz";

    // Hosts may ask for the text of any number. Not a number has no whole
    // part; a value below the integer range is written out in full rather
    // than cast, which would be undefined.
    if (std::isnan (value))
        return "NaN Hz";

    if (value > static_cast<float> (std::numeric_limits<long long>::min()))
        return juce::String (static_cast<long long> (value)) + " Hz";

    if (std::isinf (value))
        return "-inf Hz";

    char digits[64] = {};
    std::snprintf (digits, sizeof (digits), "%.0f", std::trunc (static_cast<double> (value)));
    return juce::String (digits) + " Hz";
}

float PluginProcessor::rateTextToValue (const juce::String& text)
{
    if (text.containsIgnoreCase ("bypass"))
        return maximumRateHz;

    auto value = static_cast<float> (text.trim().getDoubleValue());

    // "nan" parses as a number; it would poison the parameter, so it counts as
    // a text without one.
    if (std::isnan (value))
        value = 0.0f;

    if (text.containsIgnoreCase ("k"))
        value *= 1000.0f;

    return value;
}
void PluginProcessor::timerCallback()
{
    stopTimer();
    isBooting.exchange (false);
}

const juce::String PluginProcessor::getName() const
{
    return constants::productName;
}

void PluginProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // Before a host has set a rate the processor reports 0; the engine keeps
    // the last good rate rather than dividing by it.
    if (newSampleRate > 0.0)
        sampleRate.exchange (static_cast<float> (newSampleRate));

    preparedBlockSize.exchange (samplesPerBlock);
    maxBlockSize.exchange (samplesPerBlock);
    numChannels.exchange (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()));

    realtimeManager->engine.update (! isFirstPrepare);

    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            isPlaying.exchange (position->getIsPlaying());

    setLatencySamples (0);

    hostIsAudacity.exchange (isAudacityHost());

    if (hostIsAudacity.load())
        audacityResetRequested.exchange (true);

    isFirstPrepare = false;
}

void PluginProcessor::releaseResources()
{
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            isPlaying.exchange (position->getIsPlaying());

    const auto hostSampleRate = getSampleRate();

    if (hostSampleRate > 0.0 && std::abs (hostSampleRate - static_cast<double> (sampleRate.load())) > 0.01)
        sampleRate.exchange (static_cast<float> (hostSampleRate));

    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = numInputs; channel < numOutputs && channel < buffer.getNumChannels(); ++channel)
    {
        if (numInputs > 0)
            buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);
        else
            buffer.clear (channel, 0, numSamples);
    }

    if (numSamples == 0 || buffer.getNumChannels() == 0 || ! bootComplete.load())
        return;

    if (buffer.getNumChannels() != numChannels.load())
        numChannels.exchange (buffer.getNumChannels());

    if (numSamples != currentBlockSize.load())
        currentBlockSize.exchange (numSamples);

    if (numSamples > maxBlockSize.load())
        maxBlockSize.exchange (numSamples);

    auto& engine = realtimeManager->engine;
    engine.update (false);

    if (! hostIsAudacity.load())
        engine.alignToTimeline (numSamples);

    engine.process (buffer);
}

double PluginProcessor::getTailLengthSeconds() const { return 0.1; }
bool PluginProcessor::acceptsMidi() const { return false; }
bool PluginProcessor::producesMidi() const { return false; }
bool PluginProcessor::isMidiEffect() const { return false; }

void PluginProcessor::reset()
{
    hostIsAudacity.exchange (isAudacityHost());

    if (hostIsAudacity.load())
    {
        audacityResetRequested.exchange (true);
        return;
    }

    // A reset in the middle of playback would click; hosts send them freely.
    if (! isPlaying.load())
        resetRequested.exchange (true);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return createPluginEditor (*this);
}

bool PluginProcessor::hasEditor() const { return true; }
int PluginProcessor::getNumPrograms() { return 1; }
int PluginProcessor::getCurrentProgram() { return 0; }
void PluginProcessor::setCurrentProgram (int) {}
const juce::String PluginProcessor::getProgramName (int) { return "Default"; }
void PluginProcessor::changeProgramName (int, const juce::String&) {}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

//==============================================================================
// Saved state

// The trees are read and set only through the coordinator, so that no path
// steps around the order it keeps.
juce::ValueTree PluginProcessor::createPluginState() const
{
    return stateCoordinator->createPluginState();
}

juce::ValueTree PluginProcessor::createParameterState() const
{
    return stateCoordinator->createParameterState();
}

juce::ValueTree PluginProcessor::createInternalState() const
{
    return stateCoordinator->createInternalState();
}

void PluginProcessor::applyState (const juce::ValueTree& pluginState)
{
    const auto change = StateCoordinator::readWholeState (pluginState);

    if (! change.has_value())
        return;

    stateCoordinator->apply (*change);
    finishStateChange();
}

void PluginProcessor::applyRateAndPresetState (const juce::ValueTree& vaZeTree, const PresetState& state)
{
    StateCoordinator::Change change;
    change.rateHz = readVaZeTreeRate (vaZeTree);
    change.preset = state;
    stateCoordinator->apply (change);
}

StateCoordinator::Transition PluginProcessor::applyRateGesture (const juce::ValueTree& vaZeTree)
{
    if (const auto rate = readVaZeTreeRate (vaZeTree))
        return stateCoordinator->applyGesture (*rate);

    // A tree without a usable rate is no gesture; the preset state stays.
    const auto current = getPresetState();
    return { current, current };
}

StateCoordinator::NamedState PluginProcessor::namePresetState (const juce::String& name)
{
    return stateCoordinator->name (PresetState (false, name));
}

void PluginProcessor::restorePresetState (const PresetState& state)
{
    stateCoordinator->commitUnderPendingRestore (state);
}

void PluginProcessor::finishStateChange()
{
    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true).withNonParameterStateChanged (true));

    stateChangeCounter.fetch_add (1);
}

#if VONTA_TEST_HOOKS
void PluginProcessor::reachStatePoint (StatePoint point)
{
    if (onStatePointForTesting)
        onStatePointForTesting (point);
}
#endif

void PluginProcessor::applyParameterState (const juce::ValueTree& parameterState)
{
    if (! parameterState.isValid())
        return;

    const auto vaZeTree = parameterState.getChildWithName (stateIds::vaZeTree);

    if (vaZeTree.isValid())
        stateCoordinator->applyVaZeTree (vaZeTree);
}

PresetState PluginProcessor::getPresetState() const
{
    return stateCoordinator->getPresetState();
}

//==============================================================================
// Host session state

namespace
{
// Asking only for an existing manager keeps a host thread that calls in before
// any message manager exists from creating one and becoming its thread.
bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

// Both messages reach the processor only through the link, whose lock they hold
// for their whole work, so the destructor waits for one that is running and
// every later one finds no processor.
class PluginProcessor::LinkedMessage : public juce::CallbackMessage
{
public:
    explicit LinkedMessage (std::shared_ptr<DeferredRestoreLink> linkToUse) : link (std::move (linkToUse)) {}

    void messageCallback() override
    {
        const juce::ScopedLock linkLock (link->lock);

        if (link->processor != nullptr)
            run (*link->processor);
    }

private:
    virtual void run (PluginProcessor& processor) = 0;

    std::shared_ptr<DeferredRestoreLink> link;
};

class PluginProcessor::CacheInternalStateMessage : public LinkedMessage
{
public:
    using LinkedMessage::LinkedMessage;

private:
    void run (PluginProcessor& processor) override { processor.cacheInternalState(); }
};

class PluginProcessor::DeferredRestoreMessage : public LinkedMessage
{
public:
    using LinkedMessage::LinkedMessage;

private:
    void run (PluginProcessor& processor) override { processor.applyPendingState(); }
};

void PluginProcessor::cacheInternalState()
{
    // The preset state is the message thread's, so off it the refresh is
    // handed over there; boot may run on any thread before anyone else can
    // touch the processor, and the host may save the moment it returns.
    if (! inBoot && ! isMessageThread())
    {
        (new CacheInternalStateMessage (deferredRestoreLink))->post();
        return;
    }

    stateCoordinator->cacheInternalState();
}

juce::String PluginProcessor::getCachedInternalStateXml() const
{
    return stateCoordinator->getCachedInternalStateXml();
}

#if VONTA_TEST_HOOKS
void PluginProcessor::setCachedInternalStateXmlForTesting (const juce::String& text)
{
    stateCoordinator->setCachedInternalStateXml (text);
}
#endif

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A save on the message thread refreshes the cache as it goes.
    if (isMessageThread())
        cacheInternalState();

    const auto snapshot = stateCoordinator->readForSave();
    reachStatePoint (StatePoint::saveRead);
    StateCoordinator::writeSave (snapshot, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 0)
        sizeInBytes = 0;

    // Read on the calling thread: a blob that restores nothing (no bytes, no
    // XML, not a whole state) changes nothing, is not kept and cancels no
    // other restore.
    const auto xml = readStateBlob (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto state = stateTreeFromXml (*xml);

    if (isMessageThread())
    {
        reachStatePoint (StatePoint::restoreRead);
        applyState (state);
        return;
    }

    const auto change = StateCoordinator::readWholeState (state);

    if (! change.has_value())
        return;

    // The rate is set at once, as the host expects to hear it; the preset
    // state is what every save reads from now on, and the message thread
    // takes it over when its message runs. Should the post fail, the next
    // message-thread action takes it over instead.
    stateCoordinator->keepRestore (data, static_cast<size_t> (sizeInBytes), *change);
    (new DeferredRestoreMessage (deferredRestoreLink))->post();
}

void PluginProcessor::applyPendingState()
{
    reachStatePoint (StatePoint::deferredApply);

    if (stateCoordinator->takeOverPendingRestore())
        finishStateChange();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
