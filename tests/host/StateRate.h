#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace host_testing
{
// The rate that a hosted instance stored in its state, in hertz. Each format
// wraps the plug-in's own blob differently (VST3: XML around JUCE's base-64 of
// the component state; LV2: a Turtle document with the blob as a base-64
// string), so the wrappings are opened until the rate shows.
std::optional<double> findRateInState (const juce::MemoryBlock& state);
} // namespace host_testing
