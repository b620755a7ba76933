#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace settings_testing
{
// As JUCE writes a compressed properties file after its magic number, with an
// empty stored block first: that puts a zero byte right after the zlib header,
// where a text look at the file stops, and zlib reads it as the same stream.
inline std::string compressed (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zipped (out, 9);
        zipped.write (bytes.data(), bytes.size());
    }

    const std::string zlib (static_cast<const char*> (out.getData()), out.getDataSize());
    return std::string ("\x78\x01\x00\x00\x00\xff\xff", 7) + zlib.substr (2);
}
} // namespace settings_testing
