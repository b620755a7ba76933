// A preset file as users share them: loaded by name, and met by the scan of
// the built-in presets' folder that reads every file's version.

#include "FuzzSupport.h"

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"

namespace
{
PluginProcessor* processor = nullptr;
PresetManager* presets = nullptr;
juce::UndoManager* undoManager = nullptr;
juce::MemoryBlock* initialState = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::startEnvironment();
    processor = new PluginProcessor();
    presets = new PresetManager();
    undoManager = new juce::UndoManager();
    initialState = new juce::MemoryBlock();
    processor->getStateInformation (*initialState);
    fuzzing::deleteAtExit ([]
    {
        delete initialState;
        initialState = nullptr;
        delete undoManager;
        undoManager = nullptr;
        delete presets;
        presets = nullptr;
        delete processor;
        processor = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = *processor;
    p.setStateInformation (initialState->getData(), static_cast<int> (initialState->getSize()));
    fuzzing::dispatchPendingMessages();

    const auto bytes = fuzzing::toBlock (data, size);
    const juce::String name ("Shared");

    // The same bytes as a user's preset, as a built-in one, and in place of
    // the built-in preset that the scan rewrites.
    for (const auto& file : { presets->getPresetFile (name, PresetManager::userKind),
                              presets->getPresetFile (name, PresetManager::defaultKind),
                              presets->getPresetFile ("Default Preset", PresetManager::defaultKind) })
        fuzzing::check (file.replaceWithData (bytes.getData(), bytes.getSize()), "cannot write the preset file");

    presets->loadPreset (p, *undoManager, name);
    fuzzing::checkProcessorState (p, "preset loaded");

    presets->installBuiltInPresets();

    // Whatever was in its place, the scan leaves the current built-in preset.
    fuzzing::check (PresetManager::readPluginVersion (presets->getPresetFile ("Default Preset", PresetManager::defaultKind))
                        .isNotEmpty(),
                    "the built-in preset was not restored");

    presets->loadPreset (p, *undoManager, "Default Preset");
    fuzzing::checkProcessorState (p, "built-in preset loaded");
    return 0;
}
