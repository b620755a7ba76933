#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// JUCE's standalone window with the program's own options menu: the same
// items in the same order, doing the same, except that a state is saved and
// loaded through StateFile rather than JUCE's file calls, which count a cut
// save as written and read whatever is picked, pipe or device, whole. Built
// into the standalone program only.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    using StandaloneFilterWindow::StandaloneFilterWindow;

private:
    // What the menu's save or load asks for and does, in JUCE's words.
    struct StateFileAction
    {
        const char* title;
        int chooserFlags;
        bool (*apply) (juce::AudioProcessor&, const juce::File&);
        const char* errorTitle;
        const char* errorMessage;
    };

    static const StateFileAction saving, loading;

    // The options button's, which JUCE's window listens to.
    void buttonClicked (juce::Button*) override;

    void runMenuItem (int result);
    void askUserForStateFile (const StateFileAction& action);

    JUCE_DECLARE_NON_COPYABLE (StandaloneWindow)
};
