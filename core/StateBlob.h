#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The XML inside a host session blob (JUCE's binary wrapping), or nothing.
// The bytes come from outside the plug-in, so before JUCE parses them the text
// must be valid UTF-8, must not have been cut short, and must not nest deeper
// than any saved state can: the parser recurses once per level and a crafted
// blob would exhaust the stack of the host's thread.
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

// The deepest element nesting that a blob may have; the saved state uses three.
constexpr int maximumStateBlobNesting = 64;
