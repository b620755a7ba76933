#include "editor/AdComponent.h"

#include "core/Constants.h"
#include "editor/ButtonFace.h"
#include "editor/ExternalOpener.h"
#include "editor/TextSearch.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
constexpr float wideButtonWidth = 211.0f;
constexpr float narrowButtonWidth = 127.0f;
constexpr float gapBetweenButtons = 15.0f;
constexpr float buttonsAboveCardBottom = 28.5f;
constexpr float copyFontHeight = 23.0f;
constexpr float buttonFontHeight = 14.0f;

const juce::Colour buttonFill { 0xFF000000u };
const juce::Colour buttonHoverFill { 0xFF2A2A2Au };
const juce::Colour noBorder { 0x00000000u };
const juce::Colour buttonTextColour { 0xFFFFFFFFu };
const juce::Colour copyColour { 0xFF000000u };

std::unique_ptr<juce::Drawable> faceOf (juce::Colour fill, float width)
{
    return createButtonFaceDrawable (fill, noBorder, width, 0.0f);
}

std::unique_ptr<juce::Drawable> drawableFrom (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

juce::Font fontFrom (const char* data, int size)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size)).withHeight (14.0f);
}

juce::Rectangle<float> transformedBounds (const juce::Drawable& drawable)
{
    return drawable.getDrawableBounds().transformedBy (drawable.getTransform());
}

int widthOf (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

// Lays out one piece of the line as drawing it into the given box, left
// justified and never shortened, would; keeps the glyphs that reach into the
// visible span.
void addPiece (juce::GlyphArrangement& line, const juce::Font& font, const juce::String& text,
               juce::Rectangle<int> box, juce::Range<float> visible)
{
    if (text.isEmpty())
        return;

    juce::GlyphArrangement piece;
    const auto area = box.toFloat();
    piece.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), false);
    piece.justifyGlyphs (0, piece.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                         juce::Justification::left);

    for (int i = 0; i < piece.getNumGlyphs(); ++i)
    {
        const auto& glyph = piece.getGlyph (i);

        if (visible.intersects ({ glyph.getLeft(), glyph.getRight() }))
            line.addGlyph (glyph);
    }
}
} // namespace

juce::Colour AdComponent::hoverColourFor (juce::Colour colour)
{
    return colour.getBrightness() > 0.9f ? colour.darker (0.2f) : colour.brighter (0.2f);
}

AdComponent::AdComponent()
    : adManager (std::make_unique<AdManager>())
{
    closeFace = faceOf (buttonFill, wideButtonWidth);
    closeHoverFace = faceOf (buttonHoverFill, wideButtonWidth);

    newIconDrawable = drawableFrom (BinaryData::ad_new_icon_svg, BinaryData::ad_new_icon_svgSize);
    logoDrawable = drawableFrom (BinaryData::large_logo_name_svg, BinaryData::large_logo_name_svgSize);

    smallCloseFace = faceOf (buttonFill, narrowButtonWidth);
    smallCloseHoverFace = faceOf (buttonHoverFill, narrowButtonWidth);
    linkFace = faceOf (constants::accentColour, narrowButtonWidth);
    linkHoverFace = faceOf (hoverColourFor (constants::accentColour), narrowButtonWidth);

    backgroundImage = juce::ImageFileFormat::loadFrom (BinaryData::ad_background_png,
                                                       (size_t) BinaryData::ad_background_pngSize);

    highlightFont = fontFrom (BinaryData::SofiaSansBold_ttf, BinaryData::SofiaSansBold_ttfSize);
    copyFont = fontFrom (BinaryData::SofiaSansRegular_ttf, BinaryData::SofiaSansRegular_ttfSize);
    buttonFont = fontFrom (BinaryData::SofiaSansLight_ttf, BinaryData::SofiaSansLight_ttfSize);

    createButtons();

    addChildComponent (*closeButton);
    addChildComponent (*smallCloseButton);
    addChildComponent (*linkButton);

    // The panel covers the whole editor: clicks beside the card must not reach
    // the hidden screen below.
    setInterceptsMouseClicks (true, true);

    adManager->onAdLoaded = [safeThis = juce::Component::SafePointer<AdComponent> (this)]
    {
        if (auto* self = safeThis.getComponent())
            self->handleAdLoaded();
    };
}

AdComponent::~AdComponent() = default;

void AdComponent::createButtons()
{
    const auto makeButton = [this] (const juce::String& name, const juce::String& text, const juce::Drawable& face,
                                    const juce::Drawable& hoverFace, const juce::String& componentId,
                                    std::function<void()> onClick)
    {
        auto button = std::make_unique<SvgButton> (name, text, face, buttonFont, buttonTextColour, buttonFontHeight,
                                                   0.0f, 0.0f, 0.0f, std::move (onClick));
        button->setComponentID (componentId);
        button->hoverDrawable = hoverFace.createCopy();
        button->repaint();
        return button;
    };

    const juce::Component::SafePointer<AdComponent> safeThis (this);

    closeButton = makeButton ("Close Button", "Close", *closeFace, *closeHoverFace, "adCloseButton", [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            self->closeAd();
    });

    smallCloseButton = makeButton ("Close Button Small", "Close", *smallCloseFace, *smallCloseHoverFace,
                                   "adCloseButtonSmall", [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            self->closeAd();
    });

    linkButton = makeButton ("Ad Link Button", {}, *linkFace, *linkHoverFace, "adLinkButton", [safeThis]
    {
        if (auto* self = safeThis.getComponent())
            self->openAdLink();
    });
}

void AdComponent::paint (juce::Graphics& g)
{
    if (! adShowing)
        return;

    // Kept as floats: the half units of an odd size are truncated only where
    // something is placed on whole pixels.
    const auto cardX = ((float) getWidth() - cardWidth) / 2.0f;
    const auto cardY = ((float) getHeight() - cardHeight) / 2.0f;
    const auto centreX = cardX + cardWidth / 2.0f;

    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, (int) cardX, (int) cardY);

    if (newIconDrawable != nullptr)
        newIconDrawable->draw (g, 1.0f, juce::AffineTransform::translation (cardX + 40.0f, cardY + 38.5f));

    if (logoDrawable != nullptr)
    {
        const auto logoWidth = transformedBounds (*logoDrawable).getWidth();
        logoDrawable->draw (g, 1.0f, juce::AffineTransform::translation (centreX - logoWidth / 2.0f, cardY + 58.5f));
    }

    const auto& image = adManager->adImage;

    if (image.isValid())
    {
        // At its natural size: the server is expected to send a picture that
        // fits the card.
        g.drawImageAt (image,
                       (int) (centreX - (float) image.getWidth() / 2.0f),
                       (int) (cardY + 221.5f - (float) image.getHeight() / 2.0f + 34.0f));
    }

    // The copy line was laid out with the ad; painting only draws its glyphs.
    copyFont.setHeight (copyFontHeight);
    highlightFont.setHeight (copyFontHeight);
    g.setColour (copyColour);

    if (g.clipRegionIntersects (copyLineArea))
        copyLine.draw (g);
}

void AdComponent::layOutCopyLine()
{
    copyLine.clear();

    const auto cardX = ((float) getWidth() - cardWidth) / 2.0f;
    const auto cardY = ((float) getHeight() - cardHeight) / 2.0f;
    const auto regular = copyFont.withHeight (copyFontHeight);
    const auto bold = highlightFont.withHeight (copyFontHeight);

    const auto& copy = adManager->adCopy;
    const auto& highlighted = adManager->adCopyHighlighted;

    // The bold part is the first occurrence of the highlighted text, found in
    // time linear in the copy: the server chooses both texts. A highlighted
    // text that the copy lacks is drawn after the whole copy, so nothing the
    // server sent is lost.
    const auto found = TextSearch::indexOf (copy, highlighted);
    const auto split = found < 0 ? copy.length() : found;
    const auto afterStart = found < 0 ? copy.length() : split + highlighted.length();

    const auto before = copy.substring (0, split);
    const auto after = afterStart < copy.length() ? copy.substring (afterStart) : juce::String();

    const auto widthBefore = widthOf (regular, before);
    const auto widthHighlighted = widthOf (bold, highlighted);
    const auto widthAfter = widthOf (regular, after);

    const auto x0 = cardX + cardWidth / 2.0f - (float) (widthBefore + widthHighlighted + widthAfter) / 2.0f;
    const auto y = (int) (cardY + 128.5f);
    const auto lineHeight = (int) copyFontHeight;

    // A line wider than the panel is cut at its edges; the margin keeps the
    // glyphs whose ink reaches past their advance into the panel.
    const auto visible = juce::Range<float> (0.0f, (float) getWidth()).expanded (copyFontHeight);

    addPiece (copyLine, regular, before, { (int) x0, y, widthBefore, lineHeight }, visible);
    addPiece (copyLine, bold, highlighted, { (int) (x0 + (float) widthBefore), y, widthHighlighted, lineHeight },
              visible);
    addPiece (copyLine, regular, after,
              { (int) (x0 + (float) (widthBefore + widthHighlighted)), y, widthAfter, lineHeight }, visible);

    copyLineArea = copyLine.getBoundingBox (0, -1, true).getSmallestIntegerContainer().expanded (lineHeight);
}

void AdComponent::resized()
{
    if (adShowing)
        updateLayout();
}

void AdComponent::updateLayout()
{
    layOutCopyLine();

    const auto cardX = ((float) getWidth() - cardWidth) / 2.0f;
    const auto cardY = ((float) getHeight() - cardHeight) / 2.0f;
    const auto centreX = cardX + cardWidth / 2.0f;

    if (adManager->linkUrl.isNotEmpty() && adManager->linkButtonText.isNotEmpty())
    {
        const auto size = transformedBounds (*smallCloseFace);
        const auto w = size.getWidth();
        const auto h = size.getHeight();
        const auto xs = centreX - (2.0f * w + gapBetweenButtons) / 2.0f;
        const auto y = cardY + cardHeight - h - buttonsAboveCardBottom;

        smallCloseButton->setBounds ((int) xs, (int) y, (int) w, (int) h);
        linkButton->setBounds ((int) (xs + w + gapBetweenButtons), (int) y, (int) w, (int) h);
        linkButton->text = adManager->linkButtonText;
        linkButton->repaint();

        smallCloseButton->setVisible (true);
        linkButton->setVisible (true);
    }
    else
    {
        const auto size = transformedBounds (*closeFace);
        const auto w = size.getWidth();
        const auto h = size.getHeight();

        closeButton->setBounds ((int) (centreX - w / 2.0f), (int) (cardY + cardHeight - h - buttonsAboveCardBottom),
                                (int) w, (int) h);
        closeButton->setVisible (true);
    }
}

void AdComponent::handleAdLoaded()
{
    adShowing = true;
    updateLayout();

    // Normally the owner shows the panel now, and that paints the card. A
    // panel that is already up would otherwise keep its empty picture.
    if (isShowing())
        repaint();

    if (onAdReady)
        onAdReady();
}

void AdComponent::closeAd()
{
    // The panel stays clickable until its owner's next poll hides it: only the
    // first close of a shown ad counts, and reports the view.
    if (! adShowing)
        return;

    adManager->registerAdView();
    adShowing = false;

    if (onAdClosed)
        onAdClosed();
}

void AdComponent::openAdLink()
{
    // The address comes from the server: the opener takes web pages only and
    // passes them to the browser without a shell.
    ExternalOpener::openWebLink (juce::URL (adManager->linkUrl));
}
