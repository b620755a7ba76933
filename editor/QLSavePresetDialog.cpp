/*
 * Builds the save dialog's content and places it: a spacer and a name box from createComponents,
 * then Cancel and Save from createButtons, each drawn from a face made in the constructor. Typing
 * writes the name into presetName. Save, whether clicked or reached through the dialog's or the
 * box's Return, hands a copy of that name to onSave, and Cancel calls onCancel. Every callback
 * holds a safe pointer, so one that fires after the dialog is deleted does nothing.
 */
#include "editor/QLSavePresetDialog.h"

#include "editor/ButtonFace.h"
#include "editor/DialogParts.h"

namespace
{
constexpr int buttonGap = 10;
constexpr int nameInputX = 35;
// The name box's top edge lies this far above the dialog's bottom edge.
constexpr int nameInputBottomOffset = 45 + 70;

const juce::Colour black { 0xFF000000u };
const juce::Colour white { 0xFFFFFFFFu };
const juce::Colour transparent { 0x00000000u };
} // namespace

QLSavePresetDialog::QLSavePresetDialog (const juce::String& title,
                                        const juce::String& message,
                                        juce::Component* associatedComponent)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, associatedComponent),
      buttonFont (dialog_parts::makeButtonFont())
{
    const auto width = dialog_parts::buttonFaceWidth;
    saveFace = createButtonFaceDrawable (black, transparent, width, 0.0f);
    saveHoverFace = createButtonFaceDrawable (juce::Colour (0xFF2A2A2Au), transparent, width, 0.0f);
    // Cancel is white with a one-unit black outline and Save is filled black; both use the same
    // width.
    cancelFace = createButtonFaceDrawable (white, black, width, 1.0f);
    cancelHoverFace = createOutlinedButtonHoverDrawable();
}

QLSavePresetDialog::~QLSavePresetDialog()
{
    // The look is a member and goes before the window does.
    setLookAndFeel (nullptr);
}

void QLSavePresetDialog::createComponents()
{
    spacer = std::make_unique<JuceDialogCustomLookAndFeelWhiteSpacerComponent>();
    spacer->setSize (5, 5);
    addCustomComponent (spacer.get());

    juce::Component::SafePointer<QLSavePresetDialog> safeThis (this);

    nameInput = std::make_unique<DialogTextInput> (presetName, "Preset Name", [safeThis] (const juce::String& text)
    {
        if (auto* self = safeThis.getComponent())
            self->presetName = text;
    });
    nameInput->setComponentID ("savePresetNameInput");
    nameInput->onReturnKey = [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            self->clickSaveIfAvailable();
    };
    addCustomComponent (nameInput.get());
}

void QLSavePresetDialog::createButtons()
{
    juce::Component::SafePointer<QLSavePresetDialog> safeThis (this);
    const auto fontHeight = dialog_parts::buttonFontHeight;

    cancelButton = std::make_unique<SvgButton> ("", cancelText, *cancelFace, buttonFont, black, fontHeight, 0.0f, 0.0f, 0.0f, [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            if (self->onCancel)
                self->onCancel();
    });
    cancelButton->setComponentID ("savePresetCancelButton");
    cancelButton->hoverDrawable = cancelHoverFace->createCopy();
    cancelButton->repaint();
    cancelButton->renderAsImage = false;

    saveButton = std::make_unique<SvgButton> ("", saveText, *saveFace, buttonFont, white, fontHeight, 0.0f, 0.0f, 0.0f, [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            if (self->onSave)
                self->onSave (juce::String (self->presetName));
    });
    saveButton->setComponentID ("savePresetSaveButton");
    saveButton->hoverDrawable = saveHoverFace->createCopy();
    saveButton->repaint();
    saveButton->renderAsImage = false;

    addCustomComponent (cancelButton.get());
    addCustomComponent (saveButton.get());
}

void QLSavePresetDialog::clickSaveIfAvailable()
{
    // Both Return paths go through here, so Return does nothing while Save cannot be clicked.
    if (dialog_parts::canBeClicked (saveButton.get()))
        saveButton->triggerClick();
}

void QLSavePresetDialog::visibilityChanged()
{
    juce::AlertWindow::visibilityChanged();

    // The alert window lays its components out by its own rules whenever one
    // is added; once shown, this dialog's own placement wins.
    if (isVisible())
        resized();
}

float QLSavePresetDialog::getDesktopScaleFactor() const
{
    return juce::Desktop::getInstance().getGlobalScaleFactor() * uiScale;
}

bool QLSavePresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (dialog_parts::isPlainReturn (key))
    {
        clickSaveIfAvailable();
        // Consumed even when Save is unavailable, so the alert window never handles a plain Return
        // itself.
        return true;
    }

    return juce::AlertWindow::keyPressed (key);
}

void QLSavePresetDialog::resized()
{
    // The width is forced to the dialog width and the height is kept from the alert window's
    // layout; if the width changed, setBounds re-enters this method once with the width already
    // right.
    setBounds (getX(), getY(), dialog_parts::width, getHeight());

    const auto width = getWidth();
    const auto height = getHeight();

    // Both buttons exist only after createButtons; before that, resized can still run from the
    // alert window's own layout.
    if (cancelButton != nullptr && saveButton != nullptr)
    {
        const auto cancelSize = dialog_parts::faceSize (*cancelButton->icon);
        const auto saveSize = dialog_parts::faceSize (*saveButton->icon);
        // For example, width 400 with two 150-wide faces gives (400 - 310) * 0.5 = 45, so Cancel
        // starts at 45 and Save at 45 + 150 + 10 = 205.
        const auto x = (int) ((float) (width - (cancelSize.getWidth() + saveSize.getWidth() + buttonGap)) * 0.5f);
        // The row's top comes from Cancel's height, and Save gets the same top.
        const auto y = height - cancelSize.getHeight() - dialog_parts::buttonBottomMargin;

        cancelButton->setBounds (x, y, cancelSize.getWidth(), cancelSize.getHeight());
        saveButton->setBounds (x + cancelSize.getWidth() + buttonGap, y, saveSize.getWidth(), saveSize.getHeight());
    }

    if (nameInput != nullptr)
        nameInput->setTopLeftPosition (nameInputX, height - nameInputBottomOffset);
}
