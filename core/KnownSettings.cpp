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
    // As JUCE's own reading steps through the text; the number it would read
    // is followed only as far as the limit, so no digit run can overflow here.
    auto p = value.getCharPointer().findEndOfWhitespace();

    if (*p == '-')
        ++p;

    juce::int64 number = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        number = number * 10 + (c - '0');

        if (number > limit)
            return false;
    }

    return true;
}
