#include "editor/QLCopyrightDialog.h"

#include "editor/ButtonFace.h"
#include "editor/DialogParts.h"

#include <BinaryData.h>

namespace
{
const juce::Rectangle<int> textViewArea { 35, 90, 0, 150 };
// The text view leaves this much room on its right, inside the window.
constexpr int textViewRightMargin = 20;

const juce::Colour black { 0xFF000000u };
const juce::Colour white { 0xFFFFFFFFu };
const juce::Colour transparent { 0x00000000u };

juce::Font makeTextFont()
{
    const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::SofiaSansRegular_ttf,
                                                                   (size_t) BinaryData::SofiaSansRegular_ttfSize);
    return juce::Font (typeface).withHeight (14.0f);
}
} // namespace

QLCopyrightDialog::QLCopyrightDialog (const juce::String& title,
                                      const juce::String& message,
                                      juce::Component* associatedComponent)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, associatedComponent),
      textFont (makeTextFont()),
      buttonFont (dialog_parts::makeButtonFont())
{
    okFace = createButtonFaceDrawable (black, transparent, dialog_parts::buttonFaceWidth, 0.0f);
    okHoverFace = createButtonFaceDrawable (juce::Colour (0xFF2A2A2Au), transparent, dialog_parts::buttonFaceWidth, 0.0f);
}

QLCopyrightDialog::~QLCopyrightDialog()
{
    // Both looks are members and go before the window and the text view do.
    setLookAndFeel (nullptr);
    codeEditor.setLookAndFeel (nullptr);
}

void QLCopyrightDialog::createButtons()
{
    juce::Component::SafePointer<QLCopyrightDialog> safeThis (this);

    okButton = std::make_unique<SvgButton> ("", okText, *okFace, buttonFont, white, dialog_parts::buttonFontHeight,
                                            0.0f, 0.0f, 0.0f, [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            if (self->onClose)
                self->onClose();
    });
    okButton->setComponentID ("copyrightOkButton");
    okButton->hoverDrawable = okHoverFace->createCopy();
    okButton->repaint();
    okButton->renderAsImage = false;
    addCustomComponent (okButton.get());
}

void QLCopyrightDialog::visibilityChanged()
{
    juce::AlertWindow::visibilityChanged();

    // The alert window lays its components out by its own rules whenever one
    // is added; once shown, this dialog's own placement wins.
    if (isVisible())
        resized();
}

float QLCopyrightDialog::getDesktopScaleFactor() const
{
    return juce::Desktop::getInstance().getGlobalScaleFactor() * uiScale;
}

bool QLCopyrightDialog::keyPressed (const juce::KeyPress& key)
{
    if (dialog_parts::isPlainReturn (key))
    {
        if (dialog_parts::canBeClicked (okButton.get()))
            okButton->triggerClick();

        return true;
    }

    return juce::AlertWindow::keyPressed (key);
}

void QLCopyrightDialog::resized()
{
    setBounds (getX(), getY(), dialog_parts::width, getHeight());

    const auto width = getWidth();
    const auto height = getHeight();

    // Also before the text view is added: the alert window's layout then
    // counts it at its final height.
    codeEditor.setBounds (textViewArea.withWidth (juce::jmax (0, width - textViewRightMargin) - 2 * textViewArea.getX()));

    if (okButton != nullptr)
    {
        const auto size = dialog_parts::faceSize (*okButton->icon);
        const auto bounds = okButton->icon->getDrawableBounds().transformedBy (okButton->icon->getTransform());
        okButton->setBounds ((width - size.getWidth()) / 2,
                             height - size.getHeight() - dialog_parts::buttonBottomMargin,
                             (int) (okButton->padding + bounds.getWidth()),
                             (int) (okButton->padding + bounds.getHeight()));
    }
}
