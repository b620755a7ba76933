#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class PluginProcessor;

// The lo-fi sound. Driven only from prepareToPlay and processBlock.
class VaZeEngine
{
public:
    explicit VaZeEngine (PluginProcessor& owner);

    void update (bool reset);
    void alignToTimeline (int blockLength);
    void process (juce::AudioBuffer<float>& buffer);

    float currentRate = 36000.0f;

private:
    PluginProcessor& processor;
};
