/*
 * Builds the standalone window's options menu and carries out its choices. A click on the options
 * button shows the menu asynchronously, and its result goes to runMenuItem, which opens the audio
 * settings dialog, calls resetToDefaultState, or asks for a state file. Saving and loading share
 * askUserForStateFile and differ only in the StateFileAction passed: chooser title and flags, the
 * StateFile call that does the work, and the error text shown when it fails.
 */
#include "core/StandaloneWindow.h"

#include "core/StateFile.h"

namespace
{
// Ids start at 1 because the popup menu reports 0 when dismissed without a choice; that 0 falls to
// the default case and does nothing.
enum MenuItem
{
    audioSettings = 1,
    saveState,
    loadState,
    resetState
};
} // namespace

const StandaloneWindow::StateFileAction StandaloneWindow::saving {
    "Save current state",
    juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
        | juce::FileBrowserComponent::warnAboutOverwriting,
    StateFile::save,
    "Error whilst saving",
    "Couldn't write to the specified file!"
};

const StandaloneWindow::StateFileAction StandaloneWindow::loading {
    "Load a saved state",
    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
    StateFile::load,
    "Error whilst loading",
    "Couldn't read from the specified file!"
};

void StandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveState, TRANS ("Save current state..."));
    menu.addItem (loadState, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetState, TRANS ("Reset to default state"));

    // The window pointer becomes null if the window is deleted before the menu closes, hence the
    // check before using it.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        juce::ModalCallbackFunction::forComponent (+[] (int result, StandaloneWindow* window)
                        {
                            if (window != nullptr)
                                window->runMenuItem (result);
                        }, this));
}

void StandaloneWindow::runMenuItem (int result)
{
    switch (result)
    {
        case audioSettings: pluginHolder->showAudioSettingsDialog(); break;
        case saveState:     askUserForStateFile (saving); break;
        case loadState:     askUserForStateFile (loading); break;
        case resetState:    resetToDefaultState(); break;
        default: break;
    }
}

// The chooser is the plug-in holder's, as JUCE keeps it, and goes with the
// window: its callback never outlives the window.
void StandaloneWindow::askUserForStateFile (const StateFileAction& action)
{
    auto& holder = *pluginHolder;
    holder.stateFileChooser = std::make_unique<juce::FileChooser> (TRANS (action.title), holder.getLastFile());

    // Both callers pass a static action, so the captured reference is still valid when the chooser
    // calls back later.
    holder.stateFileChooser->launchAsync (action.chooserFlags, [this, &action] (const juce::FileChooser& chooser)
    {
        // A cancelled chooser gives an empty File; then nothing is remembered or applied.
        if (chooser.getResult() == juce::File())
            return;

        pluginHolder->setLastFile (chooser);
        auto* processor = getAudioProcessor();

        // A missing processor and a failed apply end in the same warning, worded by the action.
        if (processor == nullptr || ! action.apply (*processor, chooser.getResult()))
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    TRANS (action.errorTitle),
                                                    TRANS (action.errorMessage));
    });
}
