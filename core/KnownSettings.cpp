#include "core/KnownSettings.h"

KnownSettings::KnownSettings (std::vector<Key> keysInTheOrderKept) : keys (std::move (keysInTheOrderKept))
{
}

int KnownSettings::rankOf (const juce::String& key) const
{
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].name == key)
            return static_cast<int> (i);

    return -1;
}

bool KnownSettings::accepts (const juce::String& key, const juce::String& value) const
{
    const auto rank = rankOf (key);
    return rank < 0 || keys[static_cast<size_t> (rank)].accepts (value);
}

bool KnownSettings::acceptsAnything (const juce::String&)
{
    return true;
}

bool KnownSettings::readsAsNumberWithin (const juce::String& value, juce::int64 limit)
{
    // The number is read by the very call its reader makes, so signs, white
    // space and digit runs too long for an int come out as the reader sees
    // them, whatever the C library's rules for them are.
    const auto number = static_cast<juce::int64> (value.getIntValue());
    return number >= -limit && number <= limit;
}
