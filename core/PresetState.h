#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// The current preset as the processor keeps it. Both members cross threads:
// the editor and host state calls read them while the message thread writes.
struct PresetState
{
    PresetState() = default;
    PresetState (bool dirty, const juce::String& name);
    PresetState (const PresetState& other);
    PresetState& operator= (const PresetState& other);

    bool isDirty() const noexcept;
    juce::String getName() const;

    void setDirty (bool dirty) noexcept;
    void setName (const juce::String& name);

    std::atomic<bool> isPresetDirty { false };
    juce::String presetName { "Unnamed Preset" };

private:
    // juce::String is not atomic; the name is swapped under this lock so that a
    // reader on another thread always sees a whole string.
    mutable juce::SpinLock nameLock;
};
