#pragma once

#include "core/RegularFileReader.h"

#include <juce_core/juce_core.h>

#include <cstddef>

// Decides from a settings file's size and form, before JUCE reads it, whether
// it is worth reading at all. JUCE's properties file reads binary and
// compressed files as readily as XML, trusts the lengths written in them,
// inserts every key with a search through all the keys before it, and is
// opened afresh for every access; a file of the wrong form or size would cost
// its reader without bound. The plug-in and JUCE's standalone program only
// ever write small XML files, so anything else is treated as unreadable.
class SettingsFileGuard
{
public:
    // Far above any real file: the plug-in's holds two short values in a few
    // hundred bytes, the standalone program's a few more and the plug-in's
    // state, some ten elements in a few KB. JUCE's reading costs a few
    // microseconds for each byte and element, and a search through the keys
    // for each key, every time any instance opens the file.
    static constexpr juce::int64 maximumFileBytes = 256 * 1024;
    static constexpr int maximumElements = 2048;
    static constexpr int maximumKeys = 1000;

    // What a settings text costs its reader, counted as the caps are, up to
    // its first zero byte: start tags, and start tags whose name JUCE reads
    // as VALUE in any case, wherever they stand; more than JUCE will read,
    // never fewer.
    struct Measure
    {
        juce::int64 bytes = 0;
        juce::int64 elements = 0;
        juce::int64 values = 0;

        bool isOverACap() const noexcept;
        Measure& operator+= (const Measure& other) noexcept;
        Measure& operator-= (const Measure& other) noexcept;
    };

    static Measure measure (const char* utf8Text, size_t numBytes);

    // True when something stands at the path that is not worth handing to
    // JUCE: anything but a regular file (after following a link: a named pipe
    // would block its reader for good, a device would never end), or a file
    // larger than maximumFileBytes, in JUCE's binary or compressed form,
    // refused by the XML guard, or holding more than maximumElements elements
    // or maximumKeys values. A missing, empty or unopenable file is not
    // refused; JUCE reads it as an empty set. Nothing but a regular file is
    // ever opened here.
    static bool refuses (const juce::File& file);

    // The same look at a file read once (RegularFileReader, up to
    // maximumFileBytes), so that what is decided on is what was read.
    static bool refuses (const RegularFileReader::Result& file);

    // The same look at bytes already read.
    static bool refuses (const void* data, size_t numBytes);

    // True when JUCE's properties file could not save the value: its save
    // hands every value to the XML parser, to keep one that is XML as
    // elements. Only a value that the parser reads as an element can hurt it;
    // any other (a path such as "/tmp/Mix <?v2?> final.state") is safe.
    static bool refusesValue (const juce::String& value);

private:
    SettingsFileGuard() = delete;
};
