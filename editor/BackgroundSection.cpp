/*
 * Draws the main screen's lowest layer and decides when its buffered picture is drawn again. A 60
 * Hz timer compares the processor's state change counter with the last value seen and repaints
 * only when it moved. The constructor loads both images from embedded data before buffering is
 * switched on, so the first buffered paint already has them.
 */
#include "editor/BackgroundSection.h"

#include "editor/PluginProcessorEditor.h"

#include <BinaryData.h>

BackgroundSection::BackgroundSection (PluginProcessorEditor& e)
    : editor (e)
{
    fadeOverlay = juce::Drawable::createFromImageData (BinaryData::faded_rectangle_svg,
                                                       (size_t) BinaryData::faded_rectangle_svgSize);
    backgroundImage = juce::ImageFileFormat::loadFrom (BinaryData::static_background_png,
                                                       (size_t) BinaryData::static_background_pngSize);

    resized();
    repaint();
    setBufferedToImage (true);
    startTimerHz (60);
}

BackgroundSection::~BackgroundSection()
{
    stopTimer();
}

void BackgroundSection::paint (juce::Graphics& g)
{
   #if VONTA_TEST_HOOKS
    ++paintCount;
   #endif

    g.setColour (juce::Colour (0xFF000000u));
    g.fillRect (getLocalBounds().toFloat());

    if (backgroundImage.isValid() && ! g.isClipEmpty())
        g.drawImageTransformed (backgroundImage, juce::AffineTransform());

    if (fadeOverlay != nullptr)
        fadeOverlay->draw (g, 1.0f);
}

void BackgroundSection::resized() {}

void BackgroundSection::timerCallback()
{
    // The counter is narrowed to 32 bits to match lastStateChangeCounter, which starts at 0. A
    // counter already above 0 when the editor opens therefore causes one repaint at the first
    // tick.
    const auto counter = static_cast<std::uint32_t> (editor.pluginProcessor.stateChangeCounter.load());

    // The picture only depends on the saved state, so a plain rate change
    // (automation, a knob drag) leaves the buffered image as it is.
    if (counter != lastStateChangeCounter)
    {
        lastStateChangeCounter = counter;
        repaint();
    }
}
