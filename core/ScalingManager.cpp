#include "core/ScalingManager.h"

#include "core/Constants.h"

#include <cmath>

ScalingManager::ScalingManager() = default;

ScalingManager::~ScalingManager() = default;

void ScalingManager::setScale (float scale)
{
    SettingsManager::setValue (constants::uiScaleSettingKey(), juce::String (scale));
    desiredScale = scale;
    currentScale = scale;
}

float ScalingManager::interpretSavedScale (const juce::String& text)
{
    const auto value = static_cast<float> (text.getDoubleValue());

    // Hand edits and rounding in the file get a little tolerance; anything
    // else, NaN and infinities included, is the normal size.
    if (std::abs (value - 1.5f) <= 0.001f)
        return 1.5f;

    return 1.0f;
}

void ScalingManager::loadSavedScale()
{
    const auto saved = SettingsManager::getValue (constants::uiScaleSettingKey());

    if (saved.isEmpty())
    {
        setScale (1.0f);
        return;
    }

    const auto scale = interpretSavedScale (saved);
    desiredScale = scale;
    currentScale = scale;
}
