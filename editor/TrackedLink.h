#pragma once

#include <juce_core/juce_core.h>

// Opens the company's web page with the marks that tell where the visit came
// from; the caller's text goes into the last of them (empty is allowed).
void openTrackedLink (const juce::String& value);

// The address that openTrackedLink opens for this text.
juce::URL makeTrackedLink (const juce::String& value);
