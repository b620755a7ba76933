#pragma once

#include "ads/AdManager.h"
#include "editor/SvgButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The advertisement panel laid over the whole editor. It owns the back end that
// fetches one ad per editor opening; once the ad and its image request are back
// it draws an ad card centred in itself, with either one wide close button or a
// narrow close button beside a link button. Message thread only.
class AdComponent : public juce::Component
{
public:
    // The card, in units, whatever the panel's own size.
    static constexpr float cardWidth = 522.0f;
    static constexpr float cardHeight = 443.0f;

    AdComponent();
    ~AdComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Declared in the order they are built; the back end goes last, after
    // every button, face and font that might still refer to what it fetched.
    std::unique_ptr<AdManager> adManager;
    std::unique_ptr<juce::Drawable> closeFace;
    std::unique_ptr<juce::Drawable> closeHoverFace;
    std::unique_ptr<juce::Drawable> newIconDrawable;
    std::unique_ptr<juce::Drawable> logoDrawable;
    juce::Image backgroundImage;
    std::unique_ptr<juce::Drawable> smallCloseFace;
    std::unique_ptr<juce::Drawable> smallCloseHoverFace;
    std::unique_ptr<juce::Drawable> linkFace;
    std::unique_ptr<juce::Drawable> linkHoverFace;
    std::unique_ptr<SvgButton> closeButton;
    std::unique_ptr<SvgButton> smallCloseButton;
    std::unique_ptr<SvgButton> linkButton;
    bool adShowing = false;
    std::function<void()> onAdClosed;
    std::function<void()> onAdReady;
    juce::Font highlightFont { 14.0f };
    juce::Font copyFont { 14.0f };
    juce::Font buttonFont { 14.0f };

    // The hover fill of the link button: a bright accent is darkened, a dark
    // one brightened, so that hovering always shows.
    static juce::Colour hoverColourFor (juce::Colour colour);

private:
    void createButtons();
    void updateLayout();
    void layOutCopyLine();

    // The copy line's glyphs, placed once per ad and panel size: the reply may
    // carry a copy of tens of thousands of characters, and a paint that
    // measured it again would cost as much each time. Only the glyphs that can
    // fall inside the panel are kept.
    juce::GlyphArrangement copyLine;
    // Where those glyphs can leave ink: a repaint elsewhere, such as a button's
    // hover, skips them.
    juce::Rectangle<int> copyLineArea;

    void handleAdLoaded();
    void closeAd();
    void openAdLink();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdComponent)
};
