/*
 * Drives the strip along the bottom of the editor with a 60 Hz timer. Each tick reads the editor's
 * shared statusText into the centre line, watches Shift while the pointer is over the logo, and
 * rebuilds the version label when its text changes. The button handlers never draw anything
 * themselves; they only set or clear editor.statusText, and the next tick shows it. When
 * statusText is empty the centre line shows the default link text. Only then is it underlined on
 * hover and opened on click. Button callbacks hold a SafePointer, so one that fires after the bar
 * is gone does nothing.
 */
#include "editor/Infobar.h"

#include "core/BuildDate.h"
#include "core/Constants.h"
#include "core/DebugReport.h"
#include "core/files/UserFolders.h"
#include "core/files/WholeFileWriter.h"
#include "editor/PluginProcessorEditor.h"
#include "editor/SettingsMenu.h"
#include "editor/SvgButton.h"
#include "editor/TrackedLink.h"

#include <BinaryData.h>

namespace
{
// Must hold exactly numJokes entries: more will not compile, and onVersionButtonEnter cycles
// through all numJokes slots of the copied array.
const char* const jokeTable[Infobar::numJokes] = {
    "Why was the audio engineer a good detective? He could always track the signal.",
    "How many singers does it take to change a light bulb? None, we'll fix it in the mix.",
    "Why did the audio engineer join a dating app? To find someone on the same frequency.",
    "Why couldn't the audio engineer laugh? Her humour was limited.",
    "An audio engineer dropped a subwoofer on his foot today. Said it megahertz.",
    "Why did the singer bring a ladder to the studio? To reach the high notes.",
    "What did the audio engineer say to the lazy musician? 'You need to amp up your game.'",
    "Why did the sound tech die at the zoo? He tried to mic the lion for 'better roar fidelity.'",
    "Why was the audio engineer banned from the bakery? He wouldn't stop compressing the dough.",
    "Why did the audio engineer bring a telescope to the studio? She needed more space in the mix.",
    "Why did the audio engineer break up with the microphone? Too much feedback in the relationship.",
    "meow meow meow meow, meow meow meow meow, meow meow meow meow meow meow meow meow",
};

// Written to statusText when the pointer enters the logo, and again when Shift is released over
// it, unless Command (Ctrl on Linux) is held.
const juce::String settingsHint { "View plugin settings." };

const juce::Colour barColour = juce::Colour::fromString ("FF1F1F1F");
const juce::Colour centreTextColour = juce::Colour::fromString ("FFE6E6E8");
const juce::Colour versionLabelColour = juce::Colour::fromString ("FF878787");

// Added to the icon's width and height in setButtonBounds and handed to each SvgButton, so each
// button is this many pixels larger than its icon in both directions.
constexpr float buttonPadding = 3.0f;
// Width of the box that paint draws the centre text in, centred across the bar: on a bar 800 wide
// it starts at x = (800 - 550) * 0.5 = 125. The hover and click area comes from
// getCentreTextBounds, not from this box.
constexpr int centreTextBoxWidth = 550;

// The area the drawable covers once its own transform is applied, rather than its untransformed
// bounds, so buttons are sized to the icon as drawn.
juce::Rectangle<float> transformedBounds (const juce::Drawable& drawable)
{
    return drawable.getDrawableBounds().transformedBy (drawable.getTransform());
}

// The button's size follows its own icon and padding, truncated like the
// button does it itself.
void setButtonBounds (SvgButton& button, float x, float y)
{
    // Without an icon the button is only as big as its padding; with an icon 40.7 wide and padding
    // 3 it is (int) 43.7 = 43 pixels wide.
    const auto icon = button.icon != nullptr ? transformedBounds (*button.icon) : juce::Rectangle<float>();
    button.setBounds ((int) x, (int) y, (int) (icon.getWidth() + button.padding), (int) (icon.getHeight() + button.padding));
}

// The handler is copied into a lambda that holds a SafePointer, not a reference. If the bar has
// been deleted by the time the button calls it, getComponent returns null and the handler is
// skipped.
template <typename Function>
std::function<void()> whileAlive (Infobar& bar, Function function)
{
    return [safeThis = juce::Component::SafePointer<Infobar> (&bar), function]
    {
        if (auto* self = safeThis.getComponent())
            function (*self);
    };
}
} // namespace

// The steps run in a fixed order. The fonts are set before createVersionLabelDrawable, which
// copies labelFont. The label and the settings icons exist before createButtons, which builds each
// button only when its drawable is non-null.
Infobar::Infobar (PluginProcessorEditor& e)
    : editor (e)
{
    // The member array is what onVersionButtonEnter indexes with jokeIndex.
    std::copy (std::begin (jokeTable), std::end (jokeTable), jokes.begin());
    jokeIndex = 0;

    settingsMenu = std::make_unique<SettingsMenu> (editor);

    // A null result leaves the bar without a settings button; createButtons and resized both check
    // for that.
    settingsIcon = juce::Drawable::createFromImageData (BinaryData::small_logo_name_svg,
                                                        (size_t) BinaryData::small_logo_name_svgSize);
    settingsHoverIcon = juce::Drawable::createFromImageData (BinaryData::small_logo_name_hover_svg,
                                                             (size_t) BinaryData::small_logo_name_hover_svgSize);

    // Both typefaces are built from embedded font data, so the bar's text does not depend on fonts
    // installed on the system.
    const auto fredoka = juce::Typeface::createSystemTypefaceFor (BinaryData::Fredoka_ttf,
                                                                  (size_t) BinaryData::Fredoka_ttfSize);
    const auto sofiaSansLight = juce::Typeface::createSystemTypefaceFor (BinaryData::SofiaSansLight_ttf,
                                                                         (size_t) BinaryData::SofiaSansLight_ttfSize);
    centreFont = juce::Font (fredoka);
    centreFont.setHeight (14.0f);
    labelFont = juce::Font (sofiaSansLight);
    labelFont.setHeight (11.0f);

    versionLabelText = getVersionLabelText();
    createVersionLabelDrawable (versionLabelText);

    createButtons();

    // statusSnapshot is still empty at this point, so the bar always starts on the default link
    // text; the first tick swaps in editor.statusText if it holds anything.
    centreText = statusSnapshot.isNotEmpty() ? statusSnapshot : constants::defaultLinkText();

    // The bar takes clicks itself, for the centre link, while its child buttons still receive
    // their own.
    setInterceptsMouseClicks (true, true);
    // The status line, the Shift hint and the version label are all polled, so each change appears
    // within one tick, about 17 ms.
    startTimerHz (60);
}

Infobar::~Infobar()
{
    // Stopping the timer first keeps any tick from reading members that are about to be destroyed.
    stopTimer();
    // An open menu lets go of the menu's look before the look goes.
    settingsMenu.reset();
}

void Infobar::createButtons()
{
    const juce::Colour black (0xFF000000u);

    if (versionLabel != nullptr)
    {
        versionButton = std::make_unique<SvgButton> ("VersionText", juce::String(), *versionLabel, centreFont, black,
                                                     14.0f, 0.0f, 0.0f, buttonPadding,
                                                     whileAlive (*this, [] (Infobar& bar) { bar.onVersionButtonClicked(); }));
        versionButton->setComponentID ("versionButton");
        versionButton->onMouseEnter = whileAlive (*this, [] (Infobar& bar) { bar.onVersionButtonEnter(); });
        versionButton->onMouseExit = whileAlive (*this, [] (Infobar& bar) { bar.onVersionButtonExit(); });
    }

    if (settingsIcon != nullptr)
    {
        settingsButton = std::make_unique<SvgButton> ("VontaText", juce::String(), *settingsIcon, centreFont, black,
                                                      14.0f, 0.0f, 0.0f, buttonPadding,
                                                      whileAlive (*this, [] (Infobar& bar) { bar.onSettingsButtonClicked(); }));
        settingsButton->setComponentID ("vontaButton");

        if (settingsHoverIcon != nullptr)
        {
            // The button gets its own copy of the hover icon, so settingsHoverIcon stays owned by
            // the bar.
            settingsButton->hoverDrawable = settingsHoverIcon->createCopy();
            settingsButton->repaint();
        }

        settingsButton->onMouseEnter = whileAlive (*this, [] (Infobar& bar) { bar.onSettingsButtonEnter(); });
        settingsButton->onMouseExit = whileAlive (*this, [] (Infobar& bar) { bar.onSettingsButtonExit(); });
    }

    // Added after both buttons are built: the settings button first, then the version button.
    if (settingsButton != nullptr)
        addAndMakeVisible (*settingsButton);

    if (versionButton != nullptr)
        addAndMakeVisible (*versionButton);
}

//==============================================================================
void Infobar::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // The logo is pinned 20 px from the right edge and 8 px from the bottom, measured by its
    // transformed icon. On an 800 x 28 bar, a 60 x 14 icon lands at (720, 6) and gets a 63 x 17
    // button.
    if (settingsButton != nullptr && settingsIcon != nullptr)
    {
        const auto icon = transformedBounds (*settingsIcon);
        setButtonBounds (*settingsButton, width - icon.getWidth() - 20.0f, height - icon.getHeight() - 8.0f);
    }

    // The version button sits at a fixed spot near the top left, sized to its current label.
    if (versionButton != nullptr)
        setButtonBounds (*versionButton, 17.0f, 5.0f);
}

void Infobar::paint (juce::Graphics& g)
{
    g.fillAll (barColour);

    // The underline goes on a copy of the font, so centreFont, which also measures the hit area,
    // never carries it.
    auto font = centreFont;
    if (linkHovered && isCentreTextLink())
        font.setUnderline (true);

    g.setColour (centreTextColour);
    g.setFont (font);
    // The box is 50 high and starts 39 above the bottom, so on a 28-high bar it spans y = -11 to
    // 39 and centres the text at y = 14, the middle of the bar. Text wider than 550 px is cut with
    // an ellipsis.
    g.drawText (centreText,
                juce::Rectangle<int> (juce::roundToInt ((float) (getWidth() - centreTextBoxWidth) * 0.5f),
                                      getHeight() - 39, centreTextBoxWidth, 50),
                juce::Justification::centred, true);
}

//==============================================================================
juce::Rectangle<int> Infobar::getCentreTextBounds (const juce::String& text) const
{
    // Measures the text in centreFont, adds a 20 px margin and caps the result at the bar's width.
    // It centres that width across the full bar height: 200 px of text on an 800 px bar gives x =
    // 290 and width 220. This serves as both the hover area and the repaint area.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (centreFont, text, 0.0f, 0.0f);

    const auto width = (float) getWidth();
    const auto textWidth = juce::jmin (glyphs.getBoundingBox (0, -1, true).getWidth() + 20.0f, width);

    return { juce::roundToInt ((width - textWidth) * 0.5f), 0, juce::roundToInt (textWidth), getHeight() };
}

bool Infobar::isCentreTextLink() const
{
    // Link status is decided by string equality, so a status message that matches the default link
    // text also counts as the link.
    return centreText == constants::defaultLinkText();
}

void Infobar::repaintCentreText (const juce::String& text)
{
    // Clipped to the bar; on a zero-sized bar the area is empty and nothing is repainted.
    const auto area = getCentreTextBounds (text).getIntersection (getLocalBounds());

    if (! area.isEmpty())
        repaint (area);
}

void Infobar::setLinkHovered (bool shouldBeHovered)
{
    linkHovered = shouldBeHovered;
    // A default MouseCursor hands the cursor back to the normal pointer when the hover ends.
    setMouseCursor (shouldBeHovered ? juce::MouseCursor (juce::MouseCursor::PointingHandCursor) : juce::MouseCursor());
    repaintCentreText (centreText);
}

void Infobar::timerCallback()
{
    updateSettingsButtonHint();
    updateCentreText();
    updateVersionLabel();
}

void Infobar::updateCentreText()
{
    // A snapshot is taken so the constructor and this method choose the text by the same rule,
    // whatever the editor's string holds later.
    statusSnapshot = editor.statusText;

    const auto newText = statusSnapshot.isNotEmpty() ? statusSnapshot : constants::defaultLinkText();

    if (newText != centreText)
    {
        // oldBounds is empty only when centreText was empty. Otherwise the old and new areas are
        // repainted together, so a shorter message does not leave the tail of a longer one on
        // screen.
        const auto oldBounds = centreText.isNotEmpty() ? getCentreTextBounds (centreText) : juce::Rectangle<int>();
        centreText = newText;
        const auto newBounds = getCentreTextBounds (centreText);

        juce::Rectangle<int> area;
        if (oldBounds.isEmpty())
            area = newBounds;
        else if (newBounds.isEmpty())
            area = oldBounds;
        else
            area = oldBounds.getUnion (newBounds);

        area = area.getIntersection (getLocalBounds());
        if (! area.isEmpty())
            repaint (area);
    }

    // When a status message replaces the link under a pointer that is not moving, no mouseMove
    // arrives, so the underline and hand cursor are dropped here.
    if (linkHovered && ! isCentreTextLink())
        setLinkHovered (false);
}

void Infobar::mouseMove (const juce::MouseEvent& e)
{
    // The hit area is the full bar height across the measured text width, not the 550 px box that
    // paint uses.
    const auto hovered = isCentreTextLink() && getCentreTextBounds (centreText).contains (e.getPosition());

    if (hovered != linkHovered)
        setLinkHovered (hovered);
}

void Infobar::mouseExit (const juce::MouseEvent&)
{
    if (linkHovered)
        setLinkHovered (false);
}

void Infobar::mouseUp (const juce::MouseEvent& e)
{
    // JUCE counts Ctrl as a pop-up-menu click on the Mac only; a Ctrl-click on
    // the link opens nothing on any system.
    if (! linkHovered || ! isCentreTextLink() || e.mouseWasDraggedSinceMouseDown()
        || e.mods.isPopupMenu() || e.mods.isCtrlDown())
        return;

    // The underline and hand cursor are cleared before the link is opened.
    setLinkHovered (false);
    openTrackedLink (constants::infobarLinkValue());
}

//==============================================================================
juce::String Infobar::getVersionLabelText()
{
    // Rebuilt from constants::versionText on every call, which lets updateVersionLabel compare it
    // with the shown text on each tick.
    return "v" + constants::versionText();
}

void Infobar::createVersionLabelDrawable (const juce::String& text)
{
    auto label = std::make_unique<juce::DrawableText>();
    label->setText (text);
    auto font = labelFont;
    font.setHeight (11.0f);
    label->setFont (font, true);
    label->setColour (versionLabelColour);
    label->setJustification (juce::Justification::left);
    // Lays the text out in a 30 by 20 box at the origin: the corners are the top left, the top
    // right at x = 30, and the bottom left at y = 20.
    label->setBoundingBox (juce::Parallelogram<float> ({ 0.0f, 0.0f }, { 30.0f, 0.0f }, { 0.0f, 20.0f }));
    versionLabel = std::move (label);
}

void Infobar::updateVersionLabel()
{
    const auto text = getVersionLabelText();

    // Most ticks end here; the drawable and the button are rebuilt only when the text actually
    // differs.
    if (text == versionLabelText)
        return;

    versionLabelText = text;
    createVersionLabelDrawable (versionLabelText);

    if (versionButton != nullptr)
    {
        // The button gets a copy of the new label. Re-bounding it at its current position resizes
        // it to the new text width without moving it.
        versionButton->icon = versionLabel->createCopy();
        versionButton->hoverDrawable.reset();
        versionButton->repaint();
        setButtonBounds (*versionButton, (float) versionButton->getX(), (float) versionButton->getY());
    }
}

//==============================================================================
void Infobar::onVersionButtonClicked() {}

void Infobar::onVersionButtonEnter()
{
    // Each hover shows the next joke and wraps around: from index 11, (11 + 1) % 12 = 0, so twelve
    // hovers show every joke once.
    editor.statusText = jokes[(size_t) jokeIndex];
    jokeIndex = (jokeIndex + 1) % numJokes;
}

void Infobar::onVersionButtonExit()
{
    // Clears whatever statusText holds at that moment, not just the joke, so the next tick falls
    // back to the link.
    editor.statusText.clear();
}

// Linux has no Command key of its own: JUCE reports Ctrl as Command there, so
// Ctrl is what keeps the status line as it is.
void Infobar::onSettingsButtonEnter()
{
    if (! juce::ModifierKeys::currentModifiers.isCommandDown())
        editor.statusText = settingsHint;
}

void Infobar::onSettingsButtonExit()
{
    editor.statusText.clear();
}

// Runs on every tick because a key press while the pointer rests on the logo sends no mouse event.
// shiftHintShown holds the last Shift state, so statusText is written only on a change. Pressing
// Shift shows the build date once, and releasing it brings back the hint unless Command is held.
void Infobar::updateSettingsButtonHint()
{
    if (settingsButton == nullptr)
        return;

    // isMouseOver (true) also counts the button's children. Moving off the button resets the flag,
    // so hovering again with Shift held shows the build date again.
    if (! settingsButton->isMouseOver (true))
    {
        shiftHintShown = false;
        return;
    }

    // The realtime query reads the keyboard now, not the state saved with the last mouse or key
    // event.
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    const auto shiftDown = mods.isShiftDown();

    if (shiftDown == shiftHintShown)
        return;

    shiftHintShown = shiftDown;

    if (shiftDown)
        editor.statusText = "Build Date: " + getBuildDateDescription();
    else if (! mods.isCommandDown())
        editor.statusText = settingsHint;
}

void Infobar::onSettingsButtonClicked()
{
    // Shift is checked before Alt, so Shift+Alt copies the debug report rather than taking a
    // screenshot.
    const auto mods = juce::ModifierKeys::currentModifiers;

    if (mods.isShiftDown())
    {
        juce::SystemClipboard::copyTextToClipboard (getDebugInfo (editor.pluginProcessor));
        return;
    }

    if (mods.isAltDown())
    {
        editor.statusText.clear();
        const auto written = saveScreenshot();
        // saveScreenshot returns a default File on every failure, which is what this compares
        // against.
        editor.statusText = written != juce::File() ? "Screenshot Taken!" : "Screenshot Failed.";
        return;
    }

    if (settingsMenu == nullptr)
        return;

    // The menu opens at the mouse and prefers to open upwards, since the bar sits at the bottom of
    // the editor.
    settingsMenu->buildPopupMenu().showMenuAsync (juce::PopupMenu::Options()
                                                      .withTargetComponent (this)
                                                      .withMousePosition()
                                                      .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards));
}

//==============================================================================
juce::String Infobar::screenshotFileName (juce::Time moment)
{
    // The number is whole seconds, milliseconds divided by 1000 and rounded down, so two shots
    // within the same second get the same name.
    return "Screenshot " + moment.formatted ("%Y-%m-%d") + " " + juce::String (moment.toMilliseconds() / 1000) + ".png";
}

juce::File Infobar::saveScreenshot()
{
    const auto name = screenshotFileName (juce::Time::getCurrentTime());
    const auto desktop = UserFolders::desktop();

    // A zero-sized editor would give an empty image, so the screenshot is refused before any
    // folder or file is touched.
    if (editor.getWidth() <= 0 || editor.getHeight() <= 0)
        return {};

    if (! desktop.isDirectory() && ! desktop.createDirectory().wasOk())
        return {};

    // Two screenshots in the same second get the same name; the second one
    // goes to a new file instead of being appended to the first.
    auto file = desktop.getChildFile (name);
    if (file.exists())
        file = desktop.getNonexistentChildFile (file.getFileNameWithoutExtension(), ".png", true);

    // Captured at four times the desktop scale and never below 1. At scale 1.0 an 800 x 445 editor
    // becomes 3200 x 1780; at 0.2 the factor 0.8 is raised to 1.
    const auto scale = juce::jmax (1.0f, 4.0f * editor.getDesktopScaleFactor());
    // The snapshot covers the whole editor, child components included.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);

    juce::MemoryOutputStream encoded;

    // The image is encoded in memory first, so no file is created when PNG encoding fails.
    if (! juce::PNGImageFormat().writeImageToStream (image, encoded)
        || ! WholeFileWriter::write (file, encoded.getData(), encoded.getDataSize()))
        return {};

    return file;
}
