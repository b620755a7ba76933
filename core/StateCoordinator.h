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

    // The preset state is the processor's own member, which nothing but this
    // class writes once it exists.
    StateCoordinator (juce::AudioParameterFloat& rateParameter, PresetState& presetState);

    // Any thread: the state of one instant, the preset state being that of a
    // restore still pending. Each is read in one locked step.
    juce::ValueTree createPluginState() const;
    juce::ValueTree createParameterState() const;
    juce::ValueTree createInternalState() const;
    // The committed preset state: what the message thread works from.
    PresetState getPresetState() const;

    // Any thread: the rate of a VaZeTree, clamped to the range, as a change of
    // the rate alone, like the host's own. Anything missing or not finite
    // changes nothing; the host is told even when the value stays the same, so
    // that its own copy never lags behind.
    void applyVaZeTree (const juce::ValueTree& vaZeTree);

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

    // Message thread: commits a preset state put back (that of a failed
    // preset save) under a pending restore, which is newer and stays.
    void commitUnderPendingRestore (const PresetState& preset);

    // Message thread (and boot, on any thread): writes the committed preset
    // state's text for saves off the message thread.
    void cacheInternalState();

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
        // The value the blob's rate set, when it had one: what the parameter
        // made of it, not what it holds afterwards, which another thread may
        // already have changed.
        std::optional<float> rateHz;
        // The blob's own preset state, or that of a restore it went over.
        std::optional<PresetState> preset;
        bool blobHasPreset = false;
    };

    // All under the lock. setRate returns the value the parameter stored for
    // the rate.
    float setRate (float rateHz);
    void foldPendingRestoreIntoCommitted();
    void commit (const PresetState& preset);
    PresetState currentPresetState() const;

    void tellHostTheRate();

    juce::AudioParameterFloat& rate;

    // Guards the members below; never held while the host is told anything.
    mutable juce::CriticalSection stateLock;
    // The committed preset state.
    PresetState& presetState;
    juce::String cachedInternalStateXml;
    std::optional<PendingRestore> pendingStateBlob;

    JUCE_DECLARE_NON_COPYABLE (StateCoordinator)
};
