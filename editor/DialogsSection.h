#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessorEditor;

class DialogsSection : public juce::Component
{
public:
    explicit DialogsSection (PluginProcessorEditor&);
    ~DialogsSection() override;

    PluginProcessorEditor& editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogsSection)
};
