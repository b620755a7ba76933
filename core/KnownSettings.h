#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The keys that the program itself reads from one settings file, each with
// what its reader can take, in the order in which they are kept when not
// everything fits into the file. Any other key is one the program does not
// know: its value is only ever handed back to JUCE's save.
class KnownSettings
{
public:
    using Accepts = bool (*) (const juce::String& value);

    struct Key
    {
        juce::String name;
        Accepts accepts;
    };

    KnownSettings() = default;
    explicit KnownSettings (std::vector<Key> keysInTheOrderKept);

    // Lower is kept longer; -1 for a key the program does not know.
    int rankOf (const juce::String& key) const;

    // Whether the key's reader can take the value; any value of a key the
    // program does not know.
    bool accepts (const juce::String& key, const juce::String& value) const;

    // Readers shared by several keys.
    static bool acceptsAnything (const juce::String& value);

    // JUCE reads the value as a whole number with the C library's atoi: white
    // space, a sign and the digits that follow, anything after them ignored,
    // a run of digits too long for an int cut down to one. True when the
    // number it ends up with is at most limit either way; any text without
    // digits reads as 0.
    static bool readsAsNumberWithin (const juce::String& value, juce::int64 limit);

private:
    std::vector<Key> keys;
};
