#include "editor/DialogsSection.h"

#include "editor/JuceDialogCustomLookAndFeelWhiteSpacerComponent.h"
#include "editor/PluginProcessorEditor.h"
#include "editor/PresetNaming.h"
#include "editor/QLCopyrightDialog.h"
#include "editor/QLSavePresetDialog.h"

#include <BinaryData.h>

namespace
{
// Looks that a dialog's own parts carry besides the window's.
void applyPartLooks (QLCopyrightDialog& dialog)
{
    dialog.codeEditor.setLookAndFeel (&dialog.codeEditorLookAndFeel);

    // Every change of look gives the text view a new caret, read-only or not;
    // going through read-only once more takes it away again.
    dialog.codeEditor.setReadOnly (false);
    dialog.codeEditor.setReadOnly (true);
}

void applyPartLooks (QLSavePresetDialog&) {}

// The last steps of opening, the same for both dialogs, once their parts are in.
template <typename Dialog>
void openDialog (Dialog& dialog, juce::Component* editorAncestor)
{
    dialog.setAlwaysOnTop (true);
    dialog.setLookAndFeel (&dialog.lookAndFeel);
    applyPartLooks (dialog);

    if (editorAncestor != nullptr)
        dialog.centreAroundComponent (editorAncestor, dialog.getWidth(), dialog.getHeight());

    // The modal state never deletes the dialog: the section is its only owner.
    dialog.enterModalState (true, nullptr, false);
    dialog.toFront (true);
}
} // namespace

DialogsSection::DialogsSection (PluginProcessorEditor& e)
    : editor (e)
{
    setOpaque (true);
    setBounds (0, 0, 1, 1);

    // Nothing has been read from the processor yet, so this opens nothing: a
    // dialog that is already requested opens at the first tick.
    updateDialogs();
    startTimerHz (60);
}

DialogsSection::~DialogsSection()
{
    stopTimer();
    // The request flags stay as they are, so the next editor shows these again.
    closeDialog (savePresetDialog);
    closeDialog (eulaDialog);
}

void DialogsSection::paint (juce::Graphics&) {}
void DialogsSection::resized() {}

void DialogsSection::timerCallback()
{
    auto& processor = editor.pluginProcessor;
    bool changed = false;

    const auto eula = processor.eulaDialogRequested.load();
    changed = changed || eula != eulaRequested;
    eulaRequested = eula;

    const auto savePresetFlag = processor.savePresetDialogRequested.load();
    changed = changed || savePresetFlag != savePresetRequested;
    savePresetRequested = savePresetFlag;

    const auto counter = processor.stateChangeCounter.load();
    changed = changed || counter != lastStateCounter;
    lastStateCounter = counter;

    if (changed)
        updateDialogs();
}

void DialogsSection::updateDialogs()
{
    repaint();

    if (eulaShown != eulaRequested)
    {
        eulaShown = eulaRequested;

        if (eulaShown)
            showCopyrightDialog();
        else
            closeDialog (eulaDialog);
    }

    if (savePresetShown != savePresetRequested)
    {
        savePresetShown = savePresetRequested;

        if (savePresetShown)
            showSavePresetDialog();
        else
            closeDialog (savePresetDialog);
    }
}

template <typename Dialog>
void DialogsSection::closeDialog (std::unique_ptr<Dialog>& dialog)
{
    if (dialog == nullptr)
        return;

    dialog->exitModalState (0);
    auto closing = std::move (dialog);
    closing.reset();
    repaint();
}

juce::Component* DialogsSection::findEditorAncestor()
{
    return findParentComponentOfClass<juce::AudioProcessorEditor>();
}

float DialogsSection::getUiScale() const
{
    return editor.scalingManager.currentScale;
}

void DialogsSection::showCopyrightDialog()
{
    juce::Component::SafePointer<DialogsSection> safeThis (this);
    auto* editorAncestor = findEditorAncestor();

    eulaDialog = std::make_unique<QLCopyrightDialog> ("Licence Agreement", juce::String(), editorAncestor);
    auto& dialog = *eulaDialog;
    dialog.setOpaque (false);

    dialog.onClose = [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            self->editor.pluginProcessor.eulaDialogRequested.exchange (false);
    };

    // Copied once: a later change of the editor's scale leaves an open dialog alone.
    dialog.uiScale = getUiScale();
    dialog.setEscapeKeyCancels (false);

    dialog.topSpacer = std::make_unique<JuceDialogCustomLookAndFeelWhiteSpacerComponent>();
    dialog.topSpacer->setSize (5, 5);
    dialog.addCustomComponent (dialog.topSpacer.get());

    auto& textView = dialog.codeEditor;
    textView.setReadOnly (true);
    textView.setFont (dialog.textFont);
    textView.loadContent (juce::String::fromUTF8 (BinaryData::EULA_txt, BinaryData::EULA_txtSize));
    textView.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xFFFFFFFFu));
    textView.setLineNumbersShown (false);
    textView.setScrollbarThickness (10);
    dialog.addCustomComponent (&textView);

    dialog.bottomSpacer = std::make_unique<JuceDialogCustomLookAndFeelWhiteSpacerComponent>();
    dialog.bottomSpacer->setSize (5, 5);
    dialog.addCustomComponent (dialog.bottomSpacer.get());

    dialog.createButtons();

    openDialog (dialog, editorAncestor);
}

void DialogsSection::showSavePresetDialog()
{
    juce::Component::SafePointer<DialogsSection> safeThis (this);
    auto* editorAncestor = findEditorAncestor();

    savePresetDialog = std::make_unique<QLSavePresetDialog> ("Save Preset", "Specify the name of the preset.", editorAncestor);
    auto& dialog = *savePresetDialog;
    dialog.setOpaque (false);

    dialog.onSave = [safeThis] (const juce::String& name)
    {
        if (auto* self = safeThis.getComponent())
            self->savePreset (name);
    };
    dialog.onCancel = [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            self->editor.pluginProcessor.savePresetDialogRequested.exchange (false);
    };

    // Copied once: a later change of the editor's scale leaves an open dialog alone.
    dialog.uiScale = getUiScale();
    dialog.setEscapeKeyCancels (false);

    dialog.createComponents();
    dialog.createButtons();

    openDialog (dialog, editorAncestor);
}

void DialogsSection::savePreset (const juce::String& typedName)
{
    auto& processor = editor.pluginProcessor;

    // The dialog stays up until the next tick after a save; a second click
    // meanwhile would save the same settings once more under the next number.
    if (! processor.savePresetDialogRequested.load())
        return;
    const auto baseName = preset_naming::cleanTypedName (typedName);

    if (baseName.isNotEmpty() && editor.presetManager != nullptr)
    {
        const auto& presets = *editor.presetManager;
        const auto name = preset_naming::makeUnique (baseName, presets.getPresetNames (PresetManager::userKind));

        // On failure the preset manager gives the processor its old preset
        // back: nothing was saved under the new name, so showing it would
        // claim a save that did not happen.
        const auto error = presets.saveUserPreset (processor, editor.undoManager, name);

        if (error.isNotEmpty())
            editor.statusText = "Could not save the preset: " + error;
    }

    processor.savePresetDialogRequested.exchange (false);
}
