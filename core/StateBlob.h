#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The XML inside a host session blob (JUCE's binary wrapping), or nothing.
// The bytes come from outside the plug-in, so before JUCE parses them the text
// must be valid UTF-8, must not have been cut short, and must pass the guard
// that every XML reader of the plug-in goes through (XmlInputGuard).
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);
