// The rate as a host sends it when the user types into its parameter field.

#include "FuzzSupport.h"

#include "core/PluginProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::startEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A host hands over a string; bytes that are not text never get that far.
    if (size > 4096 || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), static_cast<int> (size)))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));
    const auto value = PluginProcessor::rateTextToValue (text);
    const auto shown = PluginProcessor::rateValueToText (value, 64);

    fuzzing::check (shown.isNotEmpty(), "a rate has no text");
    return 0;
}
