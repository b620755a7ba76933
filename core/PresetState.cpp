/*
 * Keeps the preset's dirty flag as an atomic and its name under a spin lock, so other threads can
 * read both. Copying goes through the getters and setters, so each member is read and written
 * under its own guard.
 */
#include "core/PresetState.h"

PresetState::PresetState (bool dirty, const juce::String& name)
{
    setDirty (dirty);
    setName (name);
}

PresetState::PresetState (const PresetState& other)
{
    setDirty (other.isDirty());
    setName (other.getName());
}

PresetState& PresetState::operator= (const PresetState& other)
{
    if (this != &other)
    {
        setDirty (other.isDirty());
        setName (other.getName());
    }

    return *this;
}

bool PresetState::isDirty() const noexcept
{
    return isPresetDirty.load();
}

juce::String PresetState::getName() const
{
    const juce::SpinLock::ScopedLockType lock (nameLock);
    return presetName;
}

void PresetState::setDirty (bool dirty) noexcept
{
    isPresetDirty.exchange (dirty);
}

void PresetState::setName (const juce::String& name)
{
    // Copied before locking so the allocation happens outside the spin lock. The old name ends up
    // in the local and is freed after the lock is released.
    juce::String replaced (name);
    const juce::SpinLock::ScopedLockType lock (nameLock);
    std::swap (presetName, replaced);
}
