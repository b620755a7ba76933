// Writes the seed corpora from what the product itself saves and sends: run
// it once with the corpus folder as its argument after the formats change,
// then merge the result into the committed corpora.

#include "FuzzSupport.h"

#include "ads/TestImages.h"
#include "core/Constants.h"
#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "core/SettingsManager.h"

#include <cstdio>
#include <string>
#include <thread>

namespace
{
// Creates the folder first so no group's folder has to exist beforehand; a failed write aborts
// through check, so the closing message is only printed when every seed was written.
void write (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.createDirectory();
    fuzzing::check (folder.getChildFile (name).replaceWithData (data, size), "cannot write a seed");
}

void write (const juce::File& folder, const juce::String& name, const std::string& text)
{
    write (folder, name, text.data(), text.size());
}

void write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& block)
{
    write (folder, name, block.getData(), block.getSize());
}

// Captures the processor's saved state as getStateInformation hands it to a host.
juce::MemoryBlock saveOf (PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }

    // Resolved against the working directory, so a relative argument names a folder there.
    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // From here on, presets and settings are written under the temporary HOME, and the corpus
    // copies are taken from there.
    fuzzing::startEnvironment();

    {
        PluginProcessor processor;
        const auto folder = root.getChildFile ("session_state");
        write (folder, "initial", saveOf (processor));

        // The rate is set to 4400 through its 0 to 1 form and a preset state named Warm Tape is
        // restored, so this seed carries both a changed rate and a preset name.
        processor.rateParameter->setValueNotifyingHost (processor.rateParameter->convertTo0to1 (4400.0f));
        processor.restorePresetState (PresetState (true, "Warm Tape"));
        write (folder, "named-dirty", saveOf (processor));

        // A save from a host thread takes the cached copy of the preset state.
        processor.cacheInternalState();
        juce::MemoryBlock fromHost;
        // Joined before the block is written, so the seed is whatever getStateInformation produced
        // on a thread other than this one.
        std::thread host ([&] { processor.getStateInformation (fromHost); });
        host.join();
        write (folder, "host-thread", fromHost);

        PresetManager presets;
        juce::UndoManager undo;
        // Installing the built-in presets first makes the default preset file exist to be copied.
        presets.installBuiltInPresets();
        const auto presetFolder = root.getChildFile ("preset_file");
        presetFolder.createDirectory();
        presets.getPresetFile ("Default Preset", PresetManager::defaultKind).copyFileTo (presetFolder.getChildFile ("built-in"));
        // saveUserPreset's result is read as empty on success.
        fuzzing::check (presets.saveUserPreset (processor, undo, "Lo Fi 700").isEmpty(), "cannot save a preset");
        presets.getPresetFile ("Lo Fi 700", PresetManager::userKind).copyFileTo (presetFolder.getChildFile ("user"));
    }

    {
        // A non-default UI scale is set first so the copied settings file carries a value of its
        // own.
        SettingsManager::setValue (constants::uiScaleSettingKey(), "1.25");
        const SettingsManager store;
        root.getChildFile ("settings_file").createDirectory();
        SettingsManager::getOptions().getDefaultFile().copyFileTo (root.getChildFile ("settings_file").getChildFile ("written"));
    }

    {
        const auto folder = root.getChildFile ("ad_reply");
        // The full reply fills every field the others leave out; its image address uses the same
        // closed local port as startEnvironment's endpoints.
        write (folder, "full", std::string (R"({"ad_public_id":"a1b2","ad_copy":"Try the filter","ad_copy_highlighted":"filter",)")
                                   + R"("image_url":"http://127.0.0.1:9/a.png","link_url":"https://example.invalid/","link_button_text":"More"})");
        write (folder, "copy-only", R"({"ad_copy":"Copy only"})");
        // Mixes a number where the other seeds have a string, escapes, and nested arrays and
        // objects under an unknown key.
        write (folder, "numbers-and-nesting", R"({"ad_public_id":42,"ad_copy":"x\u00e9\n","extra":[1,2.5e3,true,null,{"a":[]}]})");
    }

    {
        using namespace testing_support;
        const auto folder = root.getChildFile ("ad_image");
        write (folder, "png", pngBytes (3, 2, juce::Colours::orange));
        write (folder, "jpeg", jpegBytes (8, 8, juce::Colours::teal));
        write (folder, "webp", webpBytes (3, 2, juce::Colours::purple));
        write (folder, "gif", gifBytes (1, 1));
        // Twelve palette indices cover every pixel of the 3 by 4 image, each row repeating 0, 1,
        // 2.
        write (folder, "gif-interlaced", encodedGif (3, 4, { juce::Colours::red, juce::Colours::green, juce::Colours::blue },
                                                     { 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2 }, true, 1));
    }

    {
        const auto folder = root.getChildFile ("rate_text");
        // Both ends of the rate's range plus values between, including a fraction and a five-digit
        // one.
        const float values[] = { 700.0f, 999.9f, 4400.0f, 12345.0f, 36000.0f };

        for (auto value : values)
        {
            const auto text = PluginProcessor::rateValueToText (value, 64);
            // File names use the integer part, so 999.9 becomes shown-999.
            write (folder, "shown-" + juce::String (static_cast<int> (value)), text.toStdString());
        }

        // Typed forms that rateValueToText does not produce: a k suffix and surrounding spaces.
        write (folder, "typed-k", std::string ("12k"));
        write (folder, "typed-plain", std::string ("  1500 "));
    }

    // Runs the deleters, drains messages and deletes the JUCE initialiser; the temporary HOME
    // itself is removed at exit.
    fuzzing::endEnvironment();
    std::printf ("Seeds written under %s\n", root.getFullPathName().toRawUTF8());
    return 0;
}
