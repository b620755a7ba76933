/*
 * Keeps the rate parameter and the committed preset state in step under one lock, and builds or
 * rewrites the trees and blobs that saves return. A restore from a host thread waits in
 * pendingStateBlob, and its preset state is what every read sees until a message-thread call folds
 * it into the committed one; every message-thread change folds first. A save is split into
 * readForSave, taken under the lock, and the static writeSave, which works from that snapshot
 * alone. The host hears of a new rate only after the lock is released.
 */
#include "core/StateCoordinator.h"

#include "core/StateBlob.h"
#include "core/StateTrees.h"
#include "core/files/XmlInputGuard.h"

#include <utility>

namespace
{
juce::ValueTree internalStateOf (const PresetState& preset)
{
    juce::ValueTree internal (stateIds::internalState);
    internal.setProperty (stateIds::version, stateTreeVersion, nullptr);
    internal.appendChild (createPresetTree (preset), nullptr);
    return internal;
}

// Gives an empty string when the tree yields no XML; writeSave treats such a cache as holding
// nothing and leaves its destination alone.
juce::String internalStateText (const PresetState& preset)
{
    if (const auto xml = internalStateOf (preset).createXml())
        return xml->toString();

    return {};
}

juce::ValueTree parameterStateOf (float rateHz)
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
    // readStateBlob applies the size, UTF-8 and guard checks; when it yields nothing, or either
    // half is missing, the pending bytes go out unchanged.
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

    // A blob may lack the VaZeTree or its version, so both are filled in; readVaZeTreeRate
    // requires the version and would otherwise refuse the rate written next.
    if (vaZe == nullptr)
        vaZe = parameters->createNewChildElement (stateIds::vaZeTree.toString());

    if (! vaZe->hasAttribute (stateIds::version.toString()))
        vaZe->setAttribute (stateIds::version, stateTreeVersion);

    vaZe->setAttribute (stateIds::rateHz, static_cast<double> (rateHz));

    // A preset tree the blob already holds is the pending preset state itself, so it stays as it
    // came; only a blob without one gets the preset state the snapshot read, which may be that of
    // an earlier restore.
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

// Both halves must be present, yet either field of the Change may still be empty: a VaZeTree
// without a usable rate leaves rateHz unset, and a missing PresetTree leaves preset unset.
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
    juce::ValueTree state (stateIds::pluginState);
    state.setProperty (stateIds::version, stateTreeVersion, nullptr);
    state.appendChild (parameterStateOf (rateHz), nullptr);
    state.appendChild (internalStateOf (preset), nullptr);
    return state;
}

StateCoordinator::StateCoordinator (juce::AudioParameterFloat& rateParameter, PresetState& presetStateToKeep)
    : rate (rateParameter), presetState (presetStateToKeep)
{
}

juce::ValueTree StateCoordinator::createPluginState() const
{
    const juce::ScopedLock scopedLock (stateLock);
    return createState (rate.get(), currentPresetState());
}

juce::ValueTree StateCoordinator::createParameterState() const
{
    const juce::ScopedLock scopedLock (stateLock);
    return parameterStateOf (rate.get());
}

juce::ValueTree StateCoordinator::createInternalState() const
{
    const juce::ScopedLock scopedLock (stateLock);
    return internalStateOf (currentPresetState());
}

PresetState StateCoordinator::getPresetState() const
{
    const juce::ScopedLock scopedLock (stateLock);
    return presetState;
}

void StateCoordinator::applyVaZeTree (const juce::ValueTree& vaZeTree)
{
    const auto rateHz = readVaZeTreeRate (vaZeTree);

    if (! rateHz.has_value())
        return;

    {
        const juce::ScopedLock scopedLock (stateLock);
        setRate (*rateHz);
    }

    tellHostTheRate();
}

// The stored rateHz is what setRate returned, not the requested value, so readForSave can compare
// it exactly with the parameter; if the host's automation has moved the rate since, the bytes no
// longer match the state and are rewritten.
void StateCoordinator::keepRestore (const void* blob, size_t size, const Change& change)
{
    {
        const juce::ScopedLock scopedLock (stateLock);

        PendingRestore restore;
        restore.blob.replaceAll (blob, size);
        restore.blobHasPreset = change.preset.has_value();
        // A blob without a preset tree leaves the preset state as it was,
        // which may be that of a restore still pending.
        restore.preset = change.preset.has_value() ? change.preset
                         : pendingStateBlob.has_value() ? pendingStateBlob->preset
                                                        : std::nullopt;

        if (change.rateHz.has_value())
            restore.rateHz = setRate (*change.rateHz);

        pendingStateBlob = std::move (restore);
    }

    if (change.rateHz.has_value())
        tellHostTheRate();
}

// The fold puts the pending preset state into the committed member, and commit then rewrites the
// cached text from it, so saves made after the pending entry is gone read the same preset state.
bool StateCoordinator::takeOverPendingRestore()
{
    const juce::ScopedLock scopedLock (stateLock);

    if (! pendingStateBlob.has_value())
        return false;

    foldPendingRestoreIntoCommitted();
    commit (presetState);
    return true;
}

void StateCoordinator::apply (const Change& change)
{
    {
        const juce::ScopedLock scopedLock (stateLock);

        // Every restore given before this step is older: the state starts
        // from it, and what the change does not set stays its.
        foldPendingRestoreIntoCommitted();

        if (change.rateHz.has_value())
            setRate (*change.rateHz);

        commit (change.preset.value_or (presetState));
    }

    if (change.rateHz.has_value())
        tellHostTheRate();
}

StateCoordinator::Transition StateCoordinator::applyGesture (float rateHz)
{
    Transition transition;

    {
        const juce::ScopedLock scopedLock (stateLock);

        foldPendingRestoreIntoCommitted();
        transition.before = presetState;
        // The name is read after the fold, so a preset name restored a moment before survives the
        // gesture.
        transition.after = PresetState (true, presetState.getName());
        setRate (rateHz);
        commit (transition.after);
    }

    tellHostTheRate();
    return transition;
}

StateCoordinator::NamedState StateCoordinator::name (const PresetState& named)
{
    const juce::ScopedLock scopedLock (stateLock);

    foldPendingRestoreIntoCommitted();

    NamedState result;
    result.previous = presetState;
    commit (named);
    // Built from the rate read in the same locked step, so the returned state matches what a save
    // at that instant would see.
    result.state = createState (rate.get(), named);
    return result;
}

// No fold here: the pending restore keeps priority for every read, and the committed state is only
// seen after a later takeOverPendingRestore or message-thread change.
void StateCoordinator::commitUnderPendingRestore (const PresetState& preset)
{
    const juce::ScopedLock scopedLock (stateLock);
    commit (preset);
}

void StateCoordinator::cacheInternalState()
{
    const juce::ScopedLock scopedLock (stateLock);
    cachedInternalStateXml = internalStateText (presetState);
}

StateCoordinator::SaveSnapshot StateCoordinator::readForSave() const
{
    const juce::ScopedLock scopedLock (stateLock);

    SaveSnapshot snapshot;
    snapshot.rateHz = rate.get();

    // While a restore is pending, the cached text is ignored because it describes the committed
    // preset state, not the pending one.
    if (pendingStateBlob.has_value())
    {
        // For example, a blob that carried a preset tree and set the rate to a stored 2000 comes
        // back byte for byte while the parameter still reads 2000; once automation moves it,
        // pendingBlobAsItCame turns false and writeSave patches the rate.
        snapshot.pendingBlob = pendingStateBlob->blob;
        snapshot.preset = currentPresetState();
        // Until the state moves on, the host gets back the very bytes it gave.
        snapshot.pendingBlobAsItCame = pendingStateBlob->blobHasPreset && pendingStateBlob->rateHz.has_value()
                                    && *pendingStateBlob->rateHz == snapshot.rateHz;
        return snapshot;
    }

    snapshot.cachedText = cachedInternalStateXml;
    return snapshot;
}

void StateCoordinator::writeSave (const SaveSnapshot& snapshot, juce::MemoryBlock& destination)
{
    // A pending blob always wins over the cache: either its bytes are copied back or a patched
    // copy is written, and the cache is never read.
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

    // The cached text is parsed again through the same guard as any outside XML, then turned into
    // a value tree with its text nodes dropped.
    const auto cachedXml = XmlInputGuard::parse (snapshot.cachedText);

    if (cachedXml == nullptr)
        return;

    auto internal = stateTreeFromXml (*cachedXml);

    if (! internal.isValid())
        return;

    juce::ValueTree state (stateIds::pluginState);
    state.setProperty (stateIds::version, stateTreeVersion, nullptr);
    state.appendChild (parameterStateOf (snapshot.rateHz), nullptr);
    state.appendChild (internal, nullptr);
    writeState (state, destination);
}

juce::String StateCoordinator::getCachedInternalStateXml() const
{
    const juce::ScopedLock scopedLock (stateLock);
    return cachedInternalStateXml;
}

void StateCoordinator::setCachedInternalStateXml (const juce::String& text)
{
    const juce::ScopedLock scopedLock (stateLock);
    cachedInternalStateXml = text;
}

float StateCoordinator::setRate (float rateHz)
{
    // The parameter stores the normalised value turned back into Hz; so does
    // this, without reading the parameter again.
    const auto normalised = rate.convertTo0to1 (rateHz);
    // setValue is used rather than setValueNotifyingHost so the host is not told while the lock is
    // held; tellHostTheRate does that afterwards.
    static_cast<juce::AudioProcessorParameter&> (rate).setValue (normalised);
    return rate.convertFrom0to1 (normalised);
}

// Only a pending restore that carried a preset state, its own or an inherited one, changes the
// committed one; the pending entry is dropped either way.
void StateCoordinator::foldPendingRestoreIntoCommitted()
{
    if (! pendingStateBlob.has_value())
        return;

    if (pendingStateBlob->preset.has_value())
        presetState = *pendingStateBlob->preset;

    pendingStateBlob.reset();
}

void StateCoordinator::commit (const PresetState& preset)
{
    // The copy first: the argument may be the committed state itself.
    const PresetState value (preset);
    presetState = value;
    // The cache is rewritten on every commit, so a save with nothing pending always finds the
    // committed preset state's text.
    cachedInternalStateXml = internalStateText (value);
}

PresetState StateCoordinator::currentPresetState() const
{
    if (pendingStateBlob.has_value() && pendingStateBlob->preset.has_value())
        return *pendingStateBlob->preset;

    return presetState;
}

void StateCoordinator::tellHostTheRate()
{
    // The live value: another thread may have set a newer one since.
    rate.sendValueChangedMessageToListeners (rate.convertTo0to1 (rate.get()));
}
