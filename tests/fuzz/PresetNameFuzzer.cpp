// The name the user types or pastes into the save dialog: the dialog cleans it
// and the core saves it, and the core on its own faces any name a caller hands
// over.

#include "FuzzSupport.h"

#include "core/NameCharacters.h"
#include "core/PresetManager.h"
#include "editor/PresetNaming.h"

namespace
{
PresetManager* presets = nullptr;
juce::ValueTree* tree = nullptr;

juce::Array<juce::File> everythingInTheUserFolder()
{
    return presets->userFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
}

// A name the dialog lets through starts and ends with something that can be
// seen (or what changes the last visible character), starts with no "~" or
// dot, fits in a file with room for a number, and is left as it is when
// cleaned again.
void checkCleanedName (const juce::String& cleaned)
{
    using namespace name_characters;

    fuzzing::check (cleaned.getNumBytesAsUTF8() <= (size_t) preset_naming::getLongestBaseNameBytes(), "the cleaned name is too long");
    fuzzing::check (preset_naming::cleanTypedName (cleaned) == cleaned, "cleaning a cleaned name changes it");

    if (cleaned.isEmpty())
        return;

    const auto first = cleaned[0];
    const auto last = cleaned.getLastCharacter();
    fuzzing::check (! showsNothing (first) && first != '~' && first != '.', "the cleaned name starts with what hides it");
    fuzzing::check (! showsNothing (last) || changesPreviousCharacter (last), "the cleaned name ends with what shows nothing");

    for (auto character : cleaned)
        fuzzing::check (! isControlCharacter (character) && ! isLineSeparator (character)
                            && (isJoiner (character) || ! isInvisibleFormatCharacter (character)),
                        "the cleaned name holds a control, a line break or a direction character");
}

// Whatever a save did, the folder holds at most the one preset it reported,
// listed under its name; it is removed again for the next input.
void checkSaveAndClearFolder (const juce::String& name, const juce::String& error)
{
    const auto files = everythingInTheUserFolder();

    if (error.isNotEmpty())
    {
        fuzzing::check (files.isEmpty(), "a failed save left a file behind");
        return;
    }

    const auto file = presets->getPresetFile (name, PresetManager::userKind);
    fuzzing::check (files.size() == 1 && files.getFirst() == file, "the saved preset is not the one file in the folder");
    fuzzing::check (name_characters::hasVisibleCharacter (PresetManager::cleanPresetName (name)), "a preset that shows nothing was saved");
    fuzzing::check (presets->getPresetNames (PresetManager::userKind) == juce::StringArray (PresetManager::cleanPresetName (name)),
                    "the saved preset is not listed under its name");

    for (const auto& f : files)
        f.deleteRecursively();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::startEnvironment();
    presets = new PresetManager();
    tree = new juce::ValueTree ("PLUGINSTATE");
    fuzzing::deleteAtExit ([]
    {
        delete tree;
        tree = nullptr;
        delete presets;
        presets = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The name box takes text; bytes that are not text never get that far.
    if (size > 4096 || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), static_cast<int> (size)))
        return 0;

    const auto typed = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));

    const auto cleaned = preset_naming::cleanTypedName (typed);
    checkCleanedName (cleaned);

    // What the dialog lets through is saved, and listed as the name it shows.
    if (cleaned.isNotEmpty())
    {
        const auto error = presets->savePreset (cleaned, *tree, PresetManager::userKind);
        fuzzing::check (error.isEmpty(), "a cleaned name could not be saved");
        checkSaveAndClearFolder (cleaned, error);
    }

    // The core on its own refuses what would hide the preset or show nothing.
    checkSaveAndClearFolder (typed, presets->savePreset (typed, *tree, PresetManager::userKind));
    return 0;
}
