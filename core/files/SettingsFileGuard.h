#pragma once

#include "core/files/RegularFileReader.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Decides from a settings file's size, form and text whether it is read at
// all, and parses the text it judged. The file is read once, as bytes
// (RegularFileReader); its values are taken from the document parsed here,
// never by JUCE from the path. JUCE's properties file inserts every key with
// a search through all the keys before it, and is opened afresh for every
// access; a file of the wrong form or size would cost its reader without
// bound. The plug-in and JUCE's standalone program only ever write small XML
// files, so anything else is treated as unreadable.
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

    // The settings document in a file's bytes: the PROPERTIES element of the
    // text they hold, or nothing when the text is refused or is no such
    // document. The text is UTF-8 up to its first zero byte (a byte-order
    // mark ahead of it skipped), or UTF-16 behind its byte-order mark,
    // converted whole; bytes that are neither are refused. What is parsed is
    // exactly the text that was judged.
    static std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes);

    // True when the bytes are refused: more than maximumFileBytes, no text
    // as above, text the XML guard refuses, or text holding more than
    // maximumElements elements or maximumKeys values.
    static bool refuses (const void* data, size_t numBytes);

    // The same look at a file read once (RegularFileReader, up to
    // maximumFileBytes), where anything but a regular file is refused too: a
    // link that leads nowhere, a named pipe, a device. A missing or
    // unopenable file holds nothing to refuse. Nothing but a regular file is
    // ever opened here.
    static bool refuses (const RegularFileReader::Result& file);
    static bool refuses (const juce::File& file);

    // True when JUCE's properties file could not save the value: its save
    // hands every value to the XML parser, to keep one that is XML as
    // elements. Only a value that the parser reads as an element can hurt it;
    // any other (a path such as "/tmp/Mix <?v2?> final.state") is safe.
    static bool refusesValue (const juce::String& value);

private:
    SettingsFileGuard() = delete;
};
