#include "editor/DialogParts.h"

#include <BinaryData.h>

namespace dialog_parts
{
juce::Font makeButtonFont()
{
    // A typeface is built from the embedded font data on every call; the font then takes the
    // shared button height.
    const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::SofiaSansLight_ttf,
                                                                   (size_t) BinaryData::SofiaSansLight_ttfSize);
    return juce::Font (typeface).withHeight (buttonFontHeight);
}
} // namespace dialog_parts
