/*
 * Declares the ad panel component, which owns an AdManager and holds two callbacks for its owner
 * to set.
 */
#pragma once

#include "ads/AdManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The advertisement panel laid over the whole editor.
class AdComponent : public juce::Component
{
public:
    AdComponent();
    ~AdComponent() override;

    // The constructor creates this manager, so it is never null at first.
    std::unique_ptr<AdManager> adManager;
    std::function<void()> onAdClosed;
    std::function<void()> onAdReady;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdComponent)
};
