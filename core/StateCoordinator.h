#pragma once

#include "core/PresetState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The one place that orders changes of the session state (the rate and the
// preset state) and the saves that read it. Host threads, the message thread
// and the host's automation all reach it at once, and each call must behave
// as if it happened at one instant, in an order that agrees with when the
// calls were made:
//
// - Every change sets its rate together with what a save reads (a pending
//   restore or the committed preset state) in one locked step, and a save
//   reads them in one locked step. That step is the call's instant.
// - A restore from a host thread counts from the moment it is given: its rate
//   is set at once and its preset state stays pending, as what every save
//   reads, until the message thread takes it over. A blob that restores
//   nothing never gets this far.
// - A message-thread action counts from its own step, so every restore given
//   before that step is older: the action starts from it. An action that reads
//   the state (a knob gesture, a preset save) reads it in that same step.
// - The host's rate is the parameter's own atomic value; it is a change of its
//   own that no step here undoes.
//
// The rate is stored under the lock but the host is told outside it, never
// from inside a locked step. The audio thread reads the parameter only and
// never takes the lock.
class StateCoordinator
{
public:
    // What a whole state sets when applied: the rate when it holds a usable
    // one, the preset state when it holds a preset tree.
    struct Change
    {
        std::optional<float> rateHz;
        std::optional<PresetState> preset;
    };

    // A state needs both its halves; a tree with less restores nothing.
    static std::optional<Change> readWholeState (const juce::ValueTree& pluginState);

    // A PLUGINSTATE tree of the given rate and preset state.
    static juce::ValueTree createState (float rateHz, const PresetState& preset);

    // The live preset state is the message thread's copy, kept equal to the
    // committed one whenever the message thread is not inside a step.
    StateCoordinator (juce::AudioParameterFloat& rateParameter, PresetState& livePresetState);

    // Host threads: a restore of a whole state, as read from its blob.
    void keepRestore (const void* blob, size_t size, const Change& change);

    // Message thread: takes over the preset state of a restore that a host
    // thread left pending. False when nothing was pending.
    bool takeOverPendingRestore();

    // Message thread: a whole state, or an undo step's.
    void apply (const Change& change);

    struct Transition
    {
        PresetState before;
        PresetState after;
    };

    // Message thread: a knob gesture's own step. The rate becomes the new one
    // and the preset turns dirty under the name it has at that instant.
    Transition applyGesture (float rateHz);

    struct NamedState
    {
        juce::ValueTree state;
        PresetState previous;
    };

    // Message thread: the preset state becomes the given one; returns the
    // whole state of that instant and the preset state it replaced.
    NamedState name (const PresetState& named);

    // Message thread (and boot, on any thread): commits a preset state set
    // on the message thread, the live one or one put back, under a pending
    // restore, which is newer and stays.
    void commitUnderPendingRestore (const PresetState& preset);

    // What one save read, in one step.
    struct SaveSnapshot
    {
        juce::MemoryBlock pendingBlob;
        bool pendingBlobAsItCame = false;
        PresetState preset;
        juce::String cachedText;
        float rateHz = 0.0f;
    };

    SaveSnapshot readForSave() const;
    // Leaves the destination untouched when the cache holds nothing usable.
    static void writeSave (const SaveSnapshot& snapshot, juce::MemoryBlock& destination);

    juce::String getCachedInternalStateXml() const;
    void setCachedInternalStateXml (const juce::String& text);

private:
    struct PendingRestore
    {
        juce::MemoryBlock blob;
        // The value the blob's rate became, when it had one.
        std::optional<float> rateHz;
        // The blob's own preset state, or that of a restore it went over.
        std::optional<PresetState> preset;
        bool blobHasPreset = false;
    };

    // All under the lock.
    void setRate (float rateHz);
    void foldPendingRestoreIntoCommitted();
    void commit (const PresetState& preset);
    PresetState currentPresetState() const;

    void tellHostTheRate();

    juce::AudioParameterFloat& rate;
    PresetState& live;

    mutable juce::CriticalSection lock;
    PresetState committed;
    juce::String cachedInternalStateXml;
    std::optional<PendingRestore> pending;

    JUCE_DECLARE_NON_COPYABLE (StateCoordinator)
};
