#include "core/PresetManager.h"

#include "core/Constants.h"
#include "core/NameCharacters.h"
#include "core/PluginProcessor.h"
#include "core/files/RegularFileReader.h"
#include "core/files/UserFolders.h"
#include "core/StateTrees.h"
#include "core/files/WholeFileWriter.h"
#include "core/files/XmlInputGuard.h"

#include <utility>
#include <vector>

namespace
{
struct BuiltInPreset
{
    juce::String name;
    juce::ValueTree tree;
};

// The children are in the opposite order to a live state on purpose: readers
// look children up by name, and this keeps them honest about it.
juce::ValueTree createDefaultPresetTree()
{
    juce::ValueTree internalState (stateIds::internalState);
    internalState.setProperty (stateIds::version, stateTreeVersion, nullptr);
    internalState.appendChild (createPresetTree (PresetState (false, "Default Preset")), nullptr);

    auto vaZeTree = createVaZeTree (nullptr);
    vaZeTree.setProperty (stateIds::rateHz, 36000.0, nullptr);

    juce::ValueTree parameterState (stateIds::parameterState);
    parameterState.setProperty (stateIds::version, stateTreeVersion, nullptr);
    parameterState.appendChild (vaZeTree, nullptr);

    juce::ValueTree pluginState (stateIds::pluginState);
    pluginState.setProperty (stateIds::version, stateTreeVersion, nullptr);
    pluginState.appendChild (internalState, nullptr);
    pluginState.appendChild (parameterState, nullptr);
    return pluginState;
}

std::vector<BuiltInPreset> getBuiltInPresets()
{
    std::vector<BuiltInPreset> presets;
    presets.push_back ({ "Default Preset", createDefaultPresetTree() });
    return presets;
}

bool folderIsMissing (const juce::File& folder)
{
    return folder.getFullPathName().isEmpty() || ! folder.exists();
}

void bumpStateChangeCounter (PluginProcessor& processor)
{
    processor.stateChangeCounter.exchange (processor.stateChangeCounter.load() + 1);
}

juce::String makeExtension()
{
    const auto text = constants::presetFileExtension();
    return text.startsWith (".") ? text : "." + text;
}

// The longest file name, in UTF-8 bytes, that the file systems presets live
// on accept.
constexpr int longestFileNameBytes = 255;

// A preset is written through a temporary file beside it, whose name adds
// to the preset's name (see WholeFileWriter). The room kept for it is what
// JUCE's own temporary files took, so the longest name stays what it was.
constexpr int temporaryFileSuffixBytes = 5 + 8 + 4;
static_assert (WholeFileWriter::temporaryNameExtraBytes <= temporaryFileSuffixBytes);

// A leading dot hides a file, and so it does to the eye when only characters
// that show nothing stand before it.
bool looksHidden (const juce::String& fileName)
{
    auto character = fileName.getCharPointer();

    while (! character.isEmpty() && name_characters::showsNothing (*character))
        ++character;

    return *character == '.';
}

// What a file manager shows and the menu lists: a file right in the folder,
// not hidden, with nothing in its name that cannot be seen.
bool isVisibleFileDirectlyIn (const juce::File& folder, const juce::File& file)
{
    const auto fileName = file.getFileName();

    if (file.getParentDirectory() != folder || looksHidden (fileName))
        return false;

    for (auto character : fileName)
        if (name_characters::isControlCharacter (character))
            return false;

    return true;
}

bool writePresetFile (const juce::XmlElement& xml, const juce::File& target)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text);
    return WholeFileWriter::write (target, text.getData(), text.getDataSize());
}
} // namespace

juce::File PresetManager::getPresetRootFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    // The machine-wide documents folder that JUCE names on Linux is /opt, which
    // users cannot write to; presets live in the user's own documents instead.
    const auto base = UserFolders::documents();
   #else
    const auto base = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
   #endif
    return base.getChildFile (constants::presetRootPath());
}

PresetManager::PresetManager()
    : rootFolder (getPresetRootFolder()),
      userFolder (rootFolder.getChildFile ("User Presets")),
      defaultFolder (rootFolder.getChildFile ("Default Presets")),
      extension (makeExtension())
{
    for (const auto* folder : { &rootFolder, &userFolder, &defaultFolder })
        if (folderIsMissing (*folder))
            folder->createDirectory();
}

const juce::File& PresetManager::getFolder (int kind) const
{
    return kind == defaultKind ? defaultFolder : userFolder;
}

juce::String PresetManager::cleanPresetName (const juce::String& name)
{
    auto cleaned = name.trim();

    if (cleaned.isNotEmpty())
        cleaned = cleaned.removeCharacters ("<>:\"/\\|?*");

    return cleaned;
}

juce::File PresetManager::getPresetFile (const juce::String& name, int kind) const
{
    // Not getChildFile: it reads a leading "~" as someone's home folder and
    // leading dots as parent folders, which would put the file elsewhere.
    const auto& folder = getFolder (kind);
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + cleanPresetName (name) + extension);
}

int PresetManager::getLongestNameBytes()
{
    return longestFileNameBytes - temporaryFileSuffixBytes - (int) makeExtension().getNumBytesAsUTF8();
}

juce::Array<juce::File> PresetManager::getPresetFiles (int kind) const
{
    // JUCE lists everything that is not a folder; a named pipe or a device
    // under a preset's name is no preset, and is never read.
    auto files = getFolder (kind).findChildFiles (juce::File::findFiles, false, "*" + extension);
    files.removeIf ([] (const juce::File& file) { return ! RegularFileReader::isRegularFile (file); });
    return files;
}

juce::StringArray PresetManager::getPresetNames (int kind) const
{
    juce::StringArray names;

    for (const auto& file : getPresetFiles (kind))
        names.add (file.getFileNameWithoutExtension());

    names.sort (true);
    return names;
}

juce::String PresetManager::savePreset (const juce::String& name, const juce::ValueTree& tree, int kind) const
{
    // A name made only of characters that files cannot carry would otherwise
    // be written as a file called just the extension, and count as saved; one
    // made only of characters that show nothing would be a blank menu item.
    if (name.isEmpty() || ! name_characters::hasVisibleCharacter (cleanPresetName (name)))
        return "Preset name is empty";

    const auto& folder = getFolder (kind);

    if (folderIsMissing (folder) && folder.createDirectory().failed())
        return "Cannot create preset folder: " + folder.getFullPathName();

    if (! tree.isValid())
        return "Could not convert ValueTree to XML";

    const auto xml = tree.createXml();

    if (xml == nullptr)
        return "Could not convert ValueTree to XML";

    const auto file = getPresetFile (name, kind);

    if (! isVisibleFileDirectlyIn (folder, file))
        return "Preset file would not be a visible file directly in the preset folder: " + file.getFullPathName();

    if (! writePresetFile (*xml, file))
        return "Failed to write preset file: " + file.getFullPathName();

    return {};
}

juce::String PresetManager::saveUserPreset (PluginProcessor& processor,
                                            juce::UndoManager& undoManager,
                                            const juce::String& name) const
{
    // The preset takes its name at one instant, and the file holds the state
    // of that instant: whatever the host does while the file is written comes
    // after it and stays.
    const auto named = processor.namePresetState (name);

    processor.reachStatePoint (PluginProcessor::StatePoint::presetSaveWrite);
    const auto error = savePreset (name, named.state, userKind);

    if (error.isNotEmpty())
    {
        // Nothing was saved under the new name, so the preset state it had
        // comes back, under any restore given meanwhile.
        processor.restorePresetState (named.previous);
        return error;
    }

    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}.withNonParameterStateChanged (true));

    undoManager.clearUndoHistory();
    bumpStateChangeCounter (processor);
    bumpStateChangeCounter (processor);
    return {};
}

void PresetManager::loadPreset (PluginProcessor& processor, juce::UndoManager& undoManager, const juce::String& name) const
{
    auto file = getPresetFile (name, userKind);

    if (! RegularFileReader::isRegularFile (file))
        file = getPresetFile (name, defaultKind);

    // Read only if it is still a regular file when it is opened.
    const auto xml = XmlInputGuard::parse (file);

    if (xml == nullptr)
        return;

    const auto tree = stateTreeFromXml (*xml);

    if (! tree.isValid())
        return;

    processor.reachStatePoint (PluginProcessor::StatePoint::presetLoadRead);
    processor.applyState (tree);

    // Undo must not reach back across a preset change.
    undoManager.clearUndoHistory();
    bumpStateChangeCounter (processor);
}

juce::String PresetManager::readPluginVersion (const juce::File& file)
{
    // Anything but a regular file of a sane size reads as having no version.
    const auto xml = XmlInputGuard::parse (file);

    if (xml == nullptr)
        return {};

    return xml->getStringAttribute ("pluginVersion");
}

void PresetManager::installBuiltInPresets()
{
    const auto version = constants::versionText();
    juce::StringArray builtInNames;

    for (const auto& preset : getBuiltInPresets())
    {
        builtInNames.add (cleanPresetName (preset.name));
        const auto file = getPresetFile (preset.name, defaultKind);

        // Something other than a file under the preset's name (a pipe, a
        // folder) is not the preset's to replace.
        if (file.exists() && ! RegularFileReader::isRegularFile (file))
            continue;

        if (readPluginVersion (file) == version)
            continue;

        auto tree = preset.tree.createCopy();
        tree.setProperty ("pluginVersion", version, nullptr);
        savePreset (preset.name, tree, defaultKind);
    }

    // Built-in presets of older versions that this one no longer has. Files
    // without a version were put there by the user and stay.
    for (const auto& file : getPresetFiles (defaultKind))
        if (! builtInNames.contains (file.getFileNameWithoutExtension(), false)
            && readPluginVersion (file).isNotEmpty())
            file.deleteFile();
}
