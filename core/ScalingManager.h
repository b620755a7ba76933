#pragma once

#include "core/SettingsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The UI scale: the one the user chose, kept in the settings, and the one in
// use, which the editor drops to 1.0 when the larger size would not fit.
class ScalingManager : public juce::Component
{
    // Constructed first: it makes sure that the settings file exists.
    SettingsManager settings;

public:
    ScalingManager();
    ~ScalingManager() override;

    // Saves the scale and makes it both the desired and the current one.
    void setScale (float scale);

    // Takes the saved scale; anything but 1.0 or 1.5 counts as 1.0 and is left
    // in the file as it is. With nothing saved, 1.0 is saved.
    void loadSavedScale();

    static float interpretSavedScale (const juce::String& text);

    float desiredScale = 1.0f;
    float currentScale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalingManager)
};
