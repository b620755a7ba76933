#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessorEditor;

class Infobar : public juce::Component
{
public:
    explicit Infobar (PluginProcessorEditor&);
    ~Infobar() override;

    PluginProcessorEditor& editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Infobar)
};
