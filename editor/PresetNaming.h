#pragma once

#include <juce_core/juce_core.h>

// How a name typed into the save dialog becomes the name a preset is saved
// under.
namespace preset_naming
{
// The typed name as a plain file name in the preset folder: without the
// characters that file names cannot carry or that show nothing but steer the
// others (zero-width ones, direction marks and overrides), with control
// characters and line separators as spaces, without anything that shows
// nothing (white space of any kind, fillers, invisible operators) around it
// or before a leading "~" or dot, without those "~" and dots, and shortened
// so that the file, with a number that makes it unique, can be written. Empty
// when nothing visible is left.
juce::String cleanTypedName (const juce::String& typed);

// How long, in UTF-8 bytes, a cleaned name may be.
int getLongestBaseNameBytes();

// The base name, or the base name with the lowest number from 2 up that no
// existing preset has. Saving never replaces a preset the user already has.
// Names are compared ignoring case, since on file systems that do not tell
// case apart the two names would be the same file.
juce::String makeUnique (const juce::String& baseName, const juce::StringArray& existingNames);
} // namespace preset_naming
