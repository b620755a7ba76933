#include "editor/PresetNaming.h"

namespace preset_naming
{
juce::String cleanTypedName (const juce::String& typed)
{
    return typed.trim().removeCharacters ("<>:\"/\\|?*").trim();
}

juce::String makeUnique (const juce::String& baseName, const juce::StringArray& existingNames)
{
    auto candidate = baseName;

    // The number always goes on the base name: "Name 2", "Name 3", never "Name 2 3".
    for (int number = 2; existingNames.contains (candidate, true); ++number)
        candidate = baseName + " " + juce::String (number);

    return candidate;
}
} // namespace preset_naming
