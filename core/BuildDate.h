#pragma once

#include <juce_core/juce_core.h>

// The build's date and time as the compiler wrote them ("Nov 21 2026",
// "00:36:17").
juce::String buildDateText();
juce::String buildTimeText();

// How long ago this build was made, in words, on the local clock.
juce::String getBuildDateDescription();

// The same for any build date and time text, seen at nowMs (milliseconds since
// 1970).
juce::String getBuildDateDescription (const juce::String& dateText, const juce::String& timeText, juce::int64 nowMs);
