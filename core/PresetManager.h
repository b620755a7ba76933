#pragma once

#include <juce_data_structures/juce_data_structures.h>

class PluginProcessor;

// The preset folders and the files in them. A preset file is a whole saved
// state as XML; built-in presets also carry the version that wrote them, so a
// new version can replace them without touching what the user saved.
class PresetManager
{
public:
    // Which folder a preset lives in.
    static constexpr int userKind = 0;
    static constexpr int defaultKind = 1;

    PresetManager();

    void installBuiltInPresets();

    // Always the folder's own child: the name is taken literally, never as a
    // path, so files already on disk are found under the names they are listed by.
    juce::File getPresetFile (const juce::String& name, int kind) const;
    juce::StringArray getPresetNames (int kind) const;

    // Returns an empty text on success, else what went wrong.
    juce::String savePreset (const juce::String& name, const juce::ValueTree& tree, int kind) const;

    // Names the processor's current settings and writes them as a user preset.
    // On success the undo history is cleared; on failure the processor keeps
    // the preset it had, since nothing was saved under the new name.
    juce::String saveUserPreset (PluginProcessor& processor, juce::UndoManager& undoManager, const juce::String& name) const;

    // Applies a preset, the user's one first when both folders have the name.
    // A missing or unreadable file changes nothing.
    void loadPreset (PluginProcessor& processor, juce::UndoManager& undoManager, const juce::String& name) const;

    static juce::String readPluginVersion (const juce::File& file);

    // The file-name form of a preset name.
    static juce::String cleanPresetName (const juce::String& name);

    // The longest preset name, in UTF-8 bytes, that can be saved: its file and
    // the temporary file written beside it must both fit the file system's
    // limit on a file name.
    static int getLongestNameBytes();

    static juce::File getPresetRootFolder();

    const juce::File rootFolder;
    const juce::File userFolder;
    const juce::File defaultFolder;
    const juce::String extension;

private:
    const juce::File& getFolder (int kind) const;

    // The preset files directly in the kind's folder: regular files only.
    juce::Array<juce::File> getPresetFiles (int kind) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
