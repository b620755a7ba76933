#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The XML inside a host session blob (JUCE's binary wrapping), or nothing.
// The bytes come from outside the plug-in, so before JUCE parses them the text
// must be valid UTF-8, must not have been cut short, and must pass the guard
// that every XML reader of the plug-in goes through (XmlInputGuard).
// A saved state is a few hundred bytes; a text of more than a mebibyte is no
// state this plug-in wrote, and is not read.
constexpr int maximumStateTextBytes = 1024 * 1024;

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);
