#include "core/VaZeEngine.h"

#include "core/PluginProcessor.h"

VaZeEngine::VaZeEngine (PluginProcessor& owner) : processor (owner)
{
}

void VaZeEngine::update (bool)
{
    if (processor.rateParameter != nullptr)
        currentRate = processor.rateParameter->get();
}

void VaZeEngine::alignToTimeline (int)
{
}

void VaZeEngine::process (juce::AudioBuffer<float>&)
{
}
