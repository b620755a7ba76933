#include "core/StateCoordinator.h"

#include "core/StateBlob.h"
#include "core/StateTrees.h"
#include "core/XmlInputGuard.h"

#include <utility>

namespace
{
juce::String internalStateText (const PresetState& preset)
{
    juce::ValueTree internal (stateIds::internalState);
    internal.setProperty (stateIds::version, stateTreeVersion, nullptr);
    internal.appendChild (createPresetTree (preset), nullptr);

    if (const auto xml = internal.createXml())
        return xml->toString();

    return {};
}

juce::ValueTree createParameterState (float rateHz)
{
    auto vaZe = createVaZeTree (nullptr);
    vaZe.setProperty (stateIds::rateHz, static_cast<double> (rateHz), nullptr);

    juce::ValueTree parameters (stateIds::parameterState);
    parameters.setProperty (stateIds::version, stateTreeVersion, nullptr);
    parameters.appendChild (vaZe, nullptr);
    return parameters;
}

// A pending blob whose rate or preset state is not the state's any more:
// everything else of it is kept as it came, so that the host's own additions
// survive, and the rate and a missing preset tree are written in.
void writePendingBlobWithState (const juce::MemoryBlock& pending, float rateHz, const PresetState& preset, juce::MemoryBlock& destination)
{
    auto xml = readStateBlob (pending.getData(), static_cast<int> (pending.getSize()));
    auto* parameters = xml != nullptr ? xml->getChildByName (stateIds::parameterState.toString()) : nullptr;
    auto* internal = xml != nullptr ? xml->getChildByName (stateIds::internalState.toString()) : nullptr;

    // Only blobs that hold a whole state are kept pending, and they read the
    // same every time; this is a guard, not a path.
    if (parameters == nullptr || internal == nullptr)
    {
        destination.replaceAll (pending.getData(), pending.getSize());
        return;
    }

    auto* vaZe = parameters->getChildByName (stateIds::vaZeTree.toString());

    if (vaZe == nullptr)
        vaZe = parameters->createNewChildElement (stateIds::vaZeTree.toString());

    if (! vaZe->hasAttribute (stateIds::version.toString()))
        vaZe->setAttribute (stateIds::version, stateTreeVersion);

    vaZe->setAttribute (stateIds::rateHz, static_cast<double> (rateHz));

    if (internal->getChildByName (stateIds::presetTree.toString()) == nullptr)
        if (auto presetXml = createPresetTree (preset).createXml())
            internal->addChildElement (presetXml.release());

    removeTextElements (*xml);
    juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void writeState (const juce::ValueTree& state, juce::MemoryBlock& destination)
{
    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}
} // namespace

std::optional<StateCoordinator::Change> StateCoordinator::readWholeState (const juce::ValueTree& pluginState)
{
    // Half a state is no state: a damaged blob or file must not leave the rate
    // of one state under the name of another.
    const auto parameters = pluginState.getChildWithName (stateIds::parameterState);
    const auto internal = pluginState.getChildWithName (stateIds::internalState);

    if (! parameters.isValid() || ! internal.isValid())
        return std::nullopt;

    Change change;
    change.rateHz = readVaZeTreeRate (parameters.getChildWithName (stateIds::vaZeTree));

    if (const auto presetTree = internal.getChildWithName (stateIds::presetTree); presetTree.isValid())
        change.preset = readPresetTree (presetTree);

    return change;
}

juce::ValueTree StateCoordinator::createState (float rateHz, const PresetState& preset)
{
    juce::ValueTree internal (stateIds::internalState);
    internal.setProperty (stateIds::version, stateTreeVersion, nullptr);
    internal.appendChild (createPresetTree (preset), nullptr);

    juce::ValueTree state (stateIds::pluginState);
    state.setProperty (stateIds::version, stateTreeVersion, nullptr);
    state.appendChild (createParameterState (rateHz), nullptr);
    state.appendChild (internal, nullptr);
    return state;
}

StateCoordinator::StateCoordinator (juce::AudioParameterFloat& rateParameter, PresetState& livePresetState)
    : rate (rateParameter), live (livePresetState), committed (livePresetState)
{
}

void StateCoordinator::keepRestore (const void* blob, size_t size, const Change& change)
{
    {
        const juce::ScopedLock scopedLock (lock);

        PendingRestore restore;
        restore.blob.replaceAll (blob, size);
        restore.blobHasPreset = change.preset.has_value();
        // A blob without a preset tree leaves the preset state as it was,
        // which may be that of a restore still pending.
        restore.preset = change.preset.has_value() ? change.preset
                         : pending.has_value()     ? pending->preset
                                                   : std::nullopt;

        if (change.rateHz.has_value())
        {
            setRate (*change.rateHz);
            restore.rateHz = rate.get();
        }

        pending = std::move (restore);
    }

    if (change.rateHz.has_value())
        tellHostTheRate();
}

bool StateCoordinator::takeOverPendingRestore()
{
    const juce::ScopedLock scopedLock (lock);

    if (! pending.has_value())
        return false;

    foldPendingRestoreIntoCommitted();
    commit (committed);
    return true;
}

void StateCoordinator::apply (const Change& change)
{
    {
        const juce::ScopedLock scopedLock (lock);

        // Every restore given before this step is older: the state starts
        // from it, and what the change does not set stays its.
        foldPendingRestoreIntoCommitted();

        if (change.rateHz.has_value())
            setRate (*change.rateHz);

        commit (change.preset.value_or (committed));
    }

    if (change.rateHz.has_value())
        tellHostTheRate();
}

StateCoordinator::Transition StateCoordinator::applyGesture (float rateHz)
{
    Transition transition;

    {
        const juce::ScopedLock scopedLock (lock);

        foldPendingRestoreIntoCommitted();
        transition.before = committed;
        transition.after = PresetState (true, committed.getName());
        setRate (rateHz);
        commit (transition.after);
    }

    tellHostTheRate();
    return transition;
}

StateCoordinator::NamedState StateCoordinator::name (const PresetState& named)
{
    const juce::ScopedLock scopedLock (lock);

    foldPendingRestoreIntoCommitted();

    NamedState result;
    result.previous = committed;
    commit (named);
    result.state = createState (rate.get(), named);
    return result;
}

void StateCoordinator::commitUnderPendingRestore (const PresetState& preset)
{
    const juce::ScopedLock scopedLock (lock);
    commit (preset);
}

StateCoordinator::SaveSnapshot StateCoordinator::readForSave() const
{
    const juce::ScopedLock scopedLock (lock);

    SaveSnapshot snapshot;
    snapshot.rateHz = rate.get();

    if (pending.has_value())
    {
        snapshot.pendingBlob = pending->blob;
        snapshot.preset = currentPresetState();
        // Until the state moves on, the host gets back the very bytes it gave.
        snapshot.pendingBlobAsItCame = pending->blobHasPreset && pending->rateHz.has_value() && *pending->rateHz == snapshot.rateHz;
        return snapshot;
    }

    snapshot.cachedText = cachedInternalStateXml;
    return snapshot;
}

void StateCoordinator::writeSave (const SaveSnapshot& snapshot, juce::MemoryBlock& destination)
{
    if (! snapshot.pendingBlob.isEmpty())
    {
        if (snapshot.pendingBlobAsItCame)
            destination.replaceAll (snapshot.pendingBlob.getData(), snapshot.pendingBlob.getSize());
        else
            writePendingBlobWithState (snapshot.pendingBlob, snapshot.rateHz, snapshot.preset, destination);

        return;
    }

    if (snapshot.cachedText.isEmpty())
        return;

    const auto cachedXml = XmlInputGuard::parse (snapshot.cachedText);

    if (cachedXml == nullptr)
        return;

    auto internal = stateTreeFromXml (*cachedXml);

    if (! internal.isValid())
        return;

    juce::ValueTree state (stateIds::pluginState);
    state.setProperty (stateIds::version, stateTreeVersion, nullptr);
    state.appendChild (createParameterState (snapshot.rateHz), nullptr);
    state.appendChild (internal, nullptr);
    writeState (state, destination);
}

juce::String StateCoordinator::getCachedInternalStateXml() const
{
    const juce::ScopedLock scopedLock (lock);
    return cachedInternalStateXml;
}

void StateCoordinator::setCachedInternalStateXml (const juce::String& text)
{
    const juce::ScopedLock scopedLock (lock);
    cachedInternalStateXml = text;
}

void StateCoordinator::setRate (float rateHz)
{
    static_cast<juce::AudioProcessorParameter&> (rate).setValue (rate.convertTo0to1 (rateHz));
}

void StateCoordinator::foldPendingRestoreIntoCommitted()
{
    if (! pending.has_value())
        return;

    if (pending->preset.has_value())
        committed = *pending->preset;

    pending.reset();
}

void StateCoordinator::commit (const PresetState& preset)
{
    // The copy first: the argument may be the committed or the live state itself.
    const PresetState value (preset);
    committed = value;
    live = value;
    cachedInternalStateXml = internalStateText (value);
}

PresetState StateCoordinator::currentPresetState() const
{
    if (pending.has_value() && pending->preset.has_value())
        return *pending->preset;

    return committed;
}

void StateCoordinator::tellHostTheRate()
{
    // The live value: another thread may have set a newer one since.
    rate.sendValueChangedMessageToListeners (rate.convertTo0to1 (rate.get()));
}
