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
