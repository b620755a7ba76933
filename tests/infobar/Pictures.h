#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pictures
{
// Writes a PNG named after what it shows into the picture folder
// (VONTA_PICTURE_DIR, else a temporary folder) and returns the file.
inline juce::File write (const juce::Image& image, const juce::String& name)
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("VONTA_PICTURE_DIR", {});
    const auto folder = configured.isNotEmpty()
                          ? juce::File (configured)
                          : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vonta-pictures");
    folder.createDirectory();

    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return {};

    return file;
}
} // namespace pictures
