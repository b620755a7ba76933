#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class PluginProcessorEditor;
class SettingsMenu;
class SvgButton;

// The strip along the bottom of the editor: the version on the left (it tells
// a joke while hovered), the status line in the middle (or the company link
// when there is nothing to say), and the logo on the right, which opens the
// settings menu, copies the debug report (Shift) or saves a screenshot (Alt).
class Infobar : public juce::Component,
                public juce::Timer
{
public:
    static constexpr int numJokes = 12;

    explicit Infobar (PluginProcessorEditor&);
    ~Infobar() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    juce::Rectangle<int> getCentreTextBounds (const juce::String& text) const;
    bool isCentreTextLink() const;
    void updateCentreText();
    void updateVersionLabel();
    static juce::String getVersionLabelText();
    void createVersionLabelDrawable (const juce::String& text);
    void updateSettingsButtonHint();

    void onVersionButtonClicked();
    void onVersionButtonEnter();
    void onVersionButtonExit();
    void onSettingsButtonClicked();
    void onSettingsButtonEnter();
    void onSettingsButtonExit();

    // Writes a picture of the whole editor to a new file in the desktop folder.
    // Returns the file, or a null file when nothing could be written.
    juce::File saveScreenshot();
    static juce::String screenshotFileName (juce::Time moment);

    PluginProcessorEditor& editor;
    bool shiftHintShown = false;
    juce::String statusSnapshot;
    juce::String centreText;
    juce::String versionLabelText;
    bool linkHovered = false;
    std::unique_ptr<juce::Drawable> settingsIcon;
    std::unique_ptr<juce::Drawable> settingsHoverIcon;
    std::unique_ptr<juce::Drawable> versionLabel;
    std::unique_ptr<SvgButton> settingsButton;
    std::unique_ptr<SvgButton> versionButton;
    juce::Font centreFont { 14.0f };
    juce::Font labelFont { 14.0f };
    std::unique_ptr<SettingsMenu> settingsMenu;
    std::array<const char*, numJokes> jokes {};
    int jokeIndex = 0;

private:
    void createButtons();
    void setLinkHovered (bool shouldBeHovered);
    void repaintCentreText (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Infobar)
};
