#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

namespace settings_testing
{
// A settings file as JUCE writes it, values escaped.
inline std::string propertiesFile (const std::vector<std::pair<juce::String, juce::String>>& values)
{
    juce::XmlElement properties ("PROPERTIES");

    for (const auto& [key, value] : values)
    {
        auto* element = properties.createNewChildElement ("VALUE");
        element->setAttribute ("name", key);
        element->setAttribute ("val", value);
    }

    return properties.toString().toStdString();
}

// ASCII text as UTF-16 behind its byte-order mark, as an editor may save it.
inline std::string utf16 (const std::string& ascii, bool bigEndian)
{
    std::string bytes = bigEndian ? std::string ("\xFE\xFF", 2) : std::string ("\xFF\xFE", 2);

    for (const auto c : ascii)
        bytes += bigEndian ? std::string { '\0', c } : std::string { c, '\0' };

    return bytes;
}

inline std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Every name in a folder, hidden ones too (a temporary file left behind is
// one), sorted.
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (file.getFileName());

    names.sort (false);
    return names;
}
} // namespace settings_testing
