/*
 * Tests the information bar in two ways. InfobarTest drives it without a window, calling its
 * handlers and timer directly. It checks the layout, the centre text, the jokes, and what Shift
 * and Alt clicks on the logo do (the debug report and the screenshots). InfobarWindowTest shows
 * the editor in a desktop window and feeds it moves and clicks, for the hover, link and menu
 * behaviour. InfobarPointerTest places that window so its logo sits under the real pointer, for
 * code that asks where the pointer is. Every launch goes to the fixture's recorder, and every
 * screenshot goes to the temporary HOME's Desktop folder.
 */
#include "MenuItems.h"
#include "../editor/DesktopWindow.h"
#include "EditorFixture.h"
#include "core/BuildDate.h"
#include "core/Constants.h"
#include "core/DebugReport.h"
#include "editor/SvgButton.h"
#include "editor/TrackedLink.h"

namespace
{
// Everything of the bar without a window: layout, texts and the button actions.
class InfobarTest : public EditorFixture
{
protected:
    // Calling the timer callback directly applies the editor's status text at once, without
    // waiting for the timer.
    void tick() { infobar().timerCallback(); }

    juce::File desktopFolder() const { return home().getChildFile ("Desktop"); }

    juce::Array<juce::File> screenshots() const
    {
        // This looks only in the folder itself, not in subfolders, and only at files named like
        // the bar's screenshots.
        return desktopFolder().findChildFiles (juce::File::findFiles, false, "Screenshot *.png");
    }

    void clickLogoWith (juce::ModifierKeys mods)
    {
        // The click handler reads the global modifier keys rather than an event, so they are set
        // just around the call and cleared again straight after.
        juce::ModifierKeys::currentModifiers = mods;
        infobar().onSettingsButtonClicked();
        juce::ModifierKeys::currentModifiers = {};
    }
};

// The editor shown in a window of its own, fed mouse events as the window
// system would. The window stays clear of the real pointer, whose own events
// would otherwise reach the bar at times no test chooses.
class InfobarWindowTest : public InfobarTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp only ends that function, so the check on the next line
        // stops here too.
        InfobarTest::SetUp();
        ASSERT_FALSE (HasFatalFailure());

        // The virtual call picks the window's placement for the derived test class, since the
        // object is fully built by the time SetUp runs.
        window = realPointerOnLogo() ? std::make_unique<DesktopWindow> (*editor, logoCentre().toInt())
                                     : std::make_unique<DesktopWindow> (*editor);
        ASSERT_TRUE (testing_support::pumpUntil ([this] { return infobar().isShowing(); }, 10000))
            << "the information bar came up after the splash";

        // Moving the pointer to a spot over no control means the bar starts each test with nothing
        // hovered and the link in the centre.
        window->moveTo (emptyBarSpace());
        ASSERT_TRUE (testing_support::pumpUntil ([this] { return infobar().isCentreTextLink(); }))
            << "the link in the centre of the bar";
    }

    virtual bool realPointerOnLogo() const { return false; }

    void TearDown() override
    {
        // The window shows the editor, so it is destroyed before the base TearDown closes the
        // editor.
        window.reset();
        InfobarTest::TearDown();
    }

    // Positions in the editor's coordinates.
    juce::Point<float> inBar (juce::Point<int> p) const { return (p + infobar().getPosition()).toFloat(); }
    juce::Point<float> logoCentre() const { return inBar (infobar().settingsButton->getBounds().getCentre()); }
    juce::Point<float> versionCentre() const { return inBar (infobar().versionButton->getBounds().getCentre()); }
    juce::Point<float> linkCentre() const { return inBar (infobar().getLocalBounds().getCentre()); }
    // x 5 lies left of the version button, which starts at x 17, and y 14 is half the bar's
    // 28-unit height, so nothing is hovered there.
    juce::Point<float> emptyBarSpace() const { return inBar ({ 5, 14 }); }

    std::unique_ptr<DesktopWindow> window;
};

// For what asks where the real pointer is (whether the logo is hovered): the
// window is placed with its logo under the real pointer.
class InfobarPointerTest : public InfobarWindowTest
{
protected:
    bool realPointerOnLogo() const override { return true; }
};
} // namespace

TEST_F (InfobarTest, ButtonsSitWhereTheDesignPutsThem)
{
    auto& bar = infobar();
    EXPECT_EQ (bar.getComponentID(), "infobar");
    // The bar spans the editor's full 742-unit width, 28 units high with its top at 417, so its
    // bottom edge is at 445.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 417, 742, 28));

    ASSERT_NE (bar.settingsButton, nullptr);
    ASSERT_NE (bar.versionButton, nullptr);
    EXPECT_EQ (bar.settingsButton->getComponentID(), "vontaButton");
    EXPECT_EQ (bar.settingsButton->getName(), "VontaText");
    EXPECT_EQ (bar.settingsButton->getBounds(), juce::Rectangle<int> (666, 7, 59, 16));
    EXPECT_NE (bar.settingsButton->hoverDrawable, nullptr);
    EXPECT_EQ (bar.versionButton->getComponentID(), "versionButton");
    EXPECT_EQ (bar.versionButton->getName(), "VersionText");
    EXPECT_EQ (bar.versionButton->getBounds(), juce::Rectangle<int> (17, 5, 33, 23));

    EXPECT_EQ (bar.versionLabelText, "v" + constants::versionText());
    EXPECT_EQ (bar.centreText, constants::defaultLinkText());
    EXPECT_TRUE (bar.isCentreTextLink());
}

TEST_F (InfobarTest, TheCentreShowsTheStatusLineOrTheLinkWhenItIsEmpty)
{
    auto& bar = infobar();

    editor->statusText = "Rate: 8.0 kHz";
    tick();
    // A non-empty status text replaces the link and stops it from acting as one.
    EXPECT_EQ (bar.centreText, "Rate: 8.0 kHz");
    EXPECT_FALSE (bar.isCentreTextLink());

    // A status text that reads like the link is the link.
    editor->statusText = constants::defaultLinkText();
    tick();
    EXPECT_TRUE (bar.isCentreTextLink());

    editor->statusText.clear();
    tick();
    // An empty status brings back the default link text.
    EXPECT_EQ (bar.centreText, constants::defaultLinkText());
}

TEST_F (InfobarTest, TheHoverAreaIsTheMeasuredTextPlusTwentyCentredButNeverWiderThanTheBar)
{
    auto& bar = infobar();

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (bar.centreFont, "quenlarde", 0.0f, 0.0f);
    // This repeats the bar's own measurement: the glyph box of the text plus 20 units, 10 of hover
    // margin on each side.
    const auto measured = glyphs.getBoundingBox (0, -1, true).getWidth() + 20.0f;

    const auto area = bar.getCentreTextBounds ("quenlarde");
    EXPECT_EQ (area.getWidth(), juce::roundToInt (measured));
    // The area is centred in the bar: with a measured width of 102, x is (742 - 102) / 2 = 320.
    EXPECT_EQ (area.getX(), juce::roundToInt ((742.0f - measured) * 0.5f));
    EXPECT_EQ (area.getY(), 0);
    EXPECT_EQ (area.getHeight(), 28);

    // Text wider than the bar is clamped to the bar's full bounds rather than reaching past its
    // edges.
    EXPECT_EQ (bar.getCentreTextBounds (juce::String::repeatedString ("W", 200)), juce::Rectangle<int> (0, 0, 742, 28));
}

TEST_F (InfobarTest, EachEntryIntoTheVersionShowsTheNextJokeAndWrapsAfterTheLast)
{
    const juce::StringArray expected {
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
        // and round again
        "Why was the audio engineer a good detective? He could always track the signal.",
    };
    // One entry more than there are jokes shows the count wrapping back to the first joke.
    ASSERT_EQ (expected.size(), Infobar::numJokes + 1);

    auto& bar = infobar();
    juce::StringArray shown;

    for (int i = 0; i < expected.size(); ++i)
    {
        bar.versionButton->onMouseEnter();
        shown.add (editor->statusText);
        bar.versionButton->onMouseExit();
        // Leaving the version button clears the status text straight away.
        EXPECT_EQ (editor->statusText, "");
    }

    ASSERT_EQ (shown.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (shown[i], expected[i]) << "entry " << i;

    // A new bar starts from the first joke again.
    closeEditor();
    // A freshly created editor has a fresh bar, and the joke count lives in the bar, so it starts
    // over.
    editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    infobar().versionButton->onMouseEnter();
    EXPECT_EQ (editor->statusText, expected[0]);
}

TEST_F (InfobarTest, ShiftClickOnTheLogoCopiesTheDebugReport)
{
    juce::SystemClipboard::copyTextToClipboard ("before");
    editor->statusText = "kept";

    // The report is read before and after the click, and the clipboard may match either one, in
    // case the report changes in between.
    const auto before = getDebugInfo (*processor);
    clickLogoWith (juce::ModifierKeys::shiftModifier);
    const auto after = getDebugInfo (*processor);

    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (copied == before || copied == after) << copied;
    EXPECT_TRUE (copied.contains ("Version: " + constants::versionText()));
    // Copying the report leaves the status text as it was.
    EXPECT_EQ (editor->statusText, "kept");

    // Shift wins over Alt: no screenshot.
    clickLogoWith (juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier));
    // When Shift and Alt are both held, only the Shift action runs, so no file is written.
    EXPECT_TRUE (screenshots().isEmpty());
}

TEST_F (InfobarTest, AltClickSavesAPictureOfTheEditorAtFourTimesItsSizeOnTheDesktop)
{
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return infobar().isVisible(); }, 10000))
        << "the information bar in place of the splash";
    // The virtual display is 1920 x 1200: the editor fits at either scale.
    ASSERT_TRUE (editor->fitsOnScreen (1.5f));

    struct Case
    {
        float scale;
        int editorWidth;
        int pictureWidth;
        int pictureHeight;
    };

    const Case cases[] = {
        { 1.0f, 742, 2968, 1784 },
        { 1.5f, 1113, 4452, 2676 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("UI scale " + juce::String (c.scale, 1));
        desktopFolder().deleteRecursively();
        editor->scalingManager.setScale (c.scale);
        editor->applyEffectiveScale();
        ASSERT_EQ (editor->getWidth(), c.editorWidth);
        // The root component takes up the new scale asynchronously, so the test pumps events until
        // it shows.
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return editor->pluginInterface->uiScale == c.scale; }))
            << "the root component took up the scale";

        // The seconds are taken before the click. The name's date may then match either this
        // moment or the moment after the click, in case the click crosses into a new day.
        const auto secondsBefore = juce::Time::currentTimeMillis() / 1000;
        clickLogoWith (juce::ModifierKeys::altModifier);
        EXPECT_EQ (editor->statusText, "Screenshot Taken!");

        const auto files = screenshots();
        ASSERT_EQ (files.size(), 1);
        const auto name = files[0].getFileName();
        EXPECT_TRUE (name.startsWith ("Screenshot " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d ")) ||
                     name.startsWith ("Screenshot " + juce::Time (secondsBefore * 1000).formatted ("%Y-%m-%d "))) << name;
        // The seconds sit between the name's last space and the extension's dot.
        const auto seconds = name.fromLastOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (".", false, false).getLargeIntValue();
        EXPECT_GE (seconds, secondsBefore);
        EXPECT_LE (seconds, juce::Time::currentTimeMillis() / 1000);

        const auto image = juce::ImageFileFormat::loadFrom (files[0]);
        ASSERT_TRUE (image.isValid());
        // The picture is four times the scaled editor: at scale 1.5 the editor is 742 * 1.5 = 1113
        // wide and the picture is 1113 * 4 = 4452.
        EXPECT_EQ (image.getWidth(), c.pictureWidth);
        EXPECT_EQ (image.getHeight(), c.pictureHeight);
        // The bar's own colour at its place in the picture.
        const auto unit = 4.0f * c.scale;
        // The point (400, 444) in unscaled editor units lies inside the bar, which covers y 417 to
        // 445. At scale 1 it lands on pixel (1600, 1776).
        EXPECT_EQ (image.getPixelAt ((int) (unit * 400.0f), (int) (unit * 444.0f)).getARGB(), 0xFF1F1F1Fu);
    }
}

TEST_F (InfobarTest, ScreenshotsInTheSameSecondGoToFilesOfTheirOwn)
{
    clickLogoWith (juce::ModifierKeys::altModifier);
    const auto first = screenshots();
    ASSERT_EQ (first.size(), 1);
    const auto firstSize = first[0].getSize();

    // The second one under the name the first one took.
    const auto takenName = first[0].getFileName();
    // Clicks this quick fall in the same second as the first one, so they would take its name
    // unless the bar picks another.
    for (int i = 0; i < 2; ++i)
        clickLogoWith (juce::ModifierKeys::altModifier);

    const auto all = screenshots();
    EXPECT_GE (all.size(), 3);
    // The first file keeps its size, which shows the later shots did not overwrite it.
    EXPECT_EQ (desktopFolder().getChildFile (takenName).getSize(), firstSize);
    for (const auto& file : all)
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid()) << file.getFileName();
}

TEST_F (InfobarTest, AScreenshotThatCannotBeWrittenSaysSo)
{
    // A file where the desktop folder should be.
    ASSERT_TRUE (desktopFolder().replaceWithText ("not a folder"));

    // With a file standing where the Desktop folder should be, the write fails. The bar reports
    // the failure, and the file's text stays as it was.
    clickLogoWith (juce::ModifierKeys::altModifier);
    EXPECT_EQ (editor->statusText, "Screenshot Failed.");
    EXPECT_EQ (desktopFolder().loadFileAsString(), "not a folder");
}

TEST_F (InfobarTest, TheLogoHintsTheSettingsUnlessCommandIsHeld)
{
    infobar().onSettingsButtonEnter();
    EXPECT_EQ (editor->statusText, "View plugin settings.");

    infobar().onSettingsButtonExit();
    EXPECT_EQ (editor->statusText, "");

    editor->statusText = "Rate: 1.0 kHz";
    // While Command is held, entering the logo keeps the status text that is already there instead
    // of showing the hint.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::commandModifier;
    infobar().onSettingsButtonEnter();
    EXPECT_EQ (editor->statusText, "Rate: 1.0 kHz");
}

TEST_F (InfobarTest, ScreenshotFileNamesCarryTheLocalDateAndTheSecondsSince1970)
{
    const juce::Time moment (2026, 2, 5, 13, 7, 9, 999, true);
    // JUCE's Time counts months from zero, so the name shows the month passed in plus one. The
    // number in the name is the whole seconds of the moment.
    EXPECT_EQ (Infobar::screenshotFileName (moment),
               "Screenshot 2026-03-05 " + juce::String (moment.toMilliseconds() / 1000) + ".png");
}

//==============================================================================
TEST_F (InfobarPointerTest, ShiftClickOnTheLogoUnderThePointerCopiesTheDebugReport)
{
    juce::SystemClipboard::copyTextToClipboard ("before");
    const auto before = getDebugInfo (*processor);

    // The pointer is moved onto the logo before pressing, as a real user would, so the hover
    // handlers run first.
    window->moveTo (logoCentre());
    // The keys come from this global record, so Shift is set around the click and cleared
    // afterwards.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    window->click (logoCentre());
    juce::ModifierKeys::currentModifiers = {};

    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (copied == before || copied == getDebugInfo (*processor)) << copied;
    // The pointer is still on the logo: its hint is back at once.
    EXPECT_EQ (editor->statusText, "View plugin settings.");
    EXPECT_TRUE (screenshots().isEmpty());
}

TEST_F (InfobarPointerTest, HoldingShiftOverTheLogoShowsTheBuildDate)
{
    window->moveTo (logoCentre());
    EXPECT_EQ (editor->statusText, "View plugin settings.");

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    // The bar notices Shift by polling rather than through an event, so the test pumps until the
    // text changes.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->statusText.startsWith ("Build Date: "); }))
        << "the build date while Shift is down";
    EXPECT_EQ (editor->statusText, "Build Date: " + getBuildDateDescription());

    juce::ModifierKeys::currentModifiers = {};
    // Releasing Shift brings back the settings hint once the bar next polls.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->statusText == "View plugin settings."; }))
        << "the settings hint once Shift is up";

    window->moveTo (emptyBarSpace());
    // Leaving the bar clears the status text at once, but the link only comes back on the bar's
    // next timer tick.
    EXPECT_EQ (editor->statusText, "");
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return infobar().isCentreTextLink(); }))
        << "the link back in the centre";
}

TEST_F (InfobarWindowTest, HoveringTheVersionTellsJokesInTurn)
{
    for (int i = 0; i < 3; ++i)
    {
        window->moveTo (versionCentre());
        // The jokes are shown in order, one each time the version button is entered.
        EXPECT_EQ (editor->statusText, juce::String (infobar().jokes[(size_t) i]));
        window->moveTo (emptyBarSpace());
        EXPECT_EQ (editor->statusText, "");
    }
}

TEST_F (InfobarWindowTest, ClickingTheLinkOpensTheTrackedPage)
{
    window->moveTo (linkCentre());
    EXPECT_TRUE (infobar().linkHovered);
    // Hovering the link shows a pointing-hand cursor.
    EXPECT_TRUE (infobar().getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    window->click (linkCentre());
    ASSERT_EQ (launches.size(), 1u);
    // The launch carries the opener and the tracked form of the infobar link as one argument list.
    EXPECT_EQ (launches[0], menu_items::texts ({ "xdg-open", makeTrackedLink (constants::infobarLinkValue()).toString (true) }));
    // The click takes the hover away from the link.
    EXPECT_FALSE (infobar().linkHovered);
}

namespace
{
// Rows of the picture where the hovered bar differs from the plain one across
// most of the text's width: a line drawn along the text.
juce::Array<int> rowsLinedAlong (const juce::Image& hovered, const juce::Image& plain, juce::Range<int> text)
{
    // A row counts only when most of the text's span has changed in it: at least 80% of the
    // pixels, so 80 of a 100-pixel span.
    juce::Array<int> rows;

    for (int y = 0; y < hovered.getHeight(); ++y)
    {
        int changed = 0;
        for (int x = text.getStart(); x < text.getEnd(); ++x)
            if (hovered.getPixelAt (x, y) != plain.getPixelAt (x, y))
                ++changed;

        // Multiplying by 10 and 8 keeps the comparison in integers, with no division.
        if (changed * 10 >= text.getLength() * 8)
            rows.add (y);
    }

    return rows;
}
} // namespace

TEST_F (InfobarWindowTest, TheLinkIsUnderlinedWhileThePointerIsOverIt)
{
    auto& bar = infobar();
    constexpr float pictureScale = 2.0f;
    auto picture = [&bar] { return bar.createComponentSnapshot (bar.getLocalBounds(), true, pictureScale); };

    // The measured text without the 10 units of hover margin on each side.
    const auto textBounds = bar.getCentreTextBounds (bar.centreText).reduced (10, 0);
    // The text span is scaled by 2 to match the picture's pixels.
    const juce::Range<int> text ((int) ((float) textBounds.getX() * pictureScale),
                                 (int) ((float) textBounds.getRight() * pictureScale));
    const auto plain = picture();

    window->moveTo (linkCentre());
    ASSERT_TRUE (bar.linkHovered);
    const auto hovered = picture();

    const auto lined = rowsLinedAlong (hovered, plain, text);
    ASSERT_FALSE (lined.isEmpty()) << "no line under the hovered link";
    // Under the text, not through it: below the middle of the bar.
    EXPECT_GT (lined.getFirst(), hovered.getHeight() / 2);

    window->moveTo (emptyBarSpace());
    ASSERT_FALSE (bar.linkHovered);
    EXPECT_TRUE (rowsLinedAlong (picture(), plain, text).isEmpty()) << "the line stayed after the pointer left";
}

TEST_F (InfobarWindowTest, RightClicksCtrlClicksAndDragsOnTheLinkOpenNothing)
{
    struct Case
    {
        const char* label;
        juce::ModifierKeys press;
        juce::Point<float> releaseOffset;
    };

    const Case cases[] = {
        { "right click", juce::ModifierKeys::rightButtonModifier, {} },
        { "ctrl click", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), {} },
        { "drag", juce::ModifierKeys::leftButtonModifier, { 12.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        window->moveTo (linkCentre());
        ASSERT_TRUE (infobar().linkHovered);
        // JUCE takes the keys from the window system's record, the buttons from the event.
        juce::ModifierKeys::currentModifiers = c.press.withoutMouseButtons();
        window->press (linkCentre(), c.press);
        // For the drag case the pointer moves 12 units before the release. In every case the
        // release happens where the last move left the pointer.
        window->moveTo (linkCentre() + c.releaseOffset, c.press);
        window->release (linkCentre() + c.releaseOffset, c.press);
        juce::ModifierKeys::currentModifiers = {};
        // Moving away and clearing the list means each case starts unhovered and is judged only on
        // its own launches.
        window->moveTo (emptyBarSpace());
        EXPECT_TRUE (launches.empty());
        launches.clear();
    }
}

TEST_F (InfobarWindowTest, AStatusTextOverTheLinkTakesTheHoverAway)
{
    window->moveTo (linkCentre());
    ASSERT_TRUE (infobar().linkHovered);

    editor->statusText = "Rate: 2.0 kHz";
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return infobar().centreText == "Rate: 2.0 kHz"; }))
        << "the status text in the centre";
    // When a status text takes the centre, the link loses its hover and the cursor goes back to
    // normal.
    EXPECT_FALSE (infobar().linkHovered);
    EXPECT_TRUE (infobar().getMouseCursor() == juce::MouseCursor::NormalCursor);

    window->click (linkCentre());
    // A click on the same spot then opens nothing.
    EXPECT_TRUE (launches.empty());
}

namespace
{
// The windows of open popup menus that use the settings menu's look.
int openSettingsMenuWindows (const SettingsMenu& menu)
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();

    // The settings menu's popups are found by their shared look-and-feel object, so popups of
    // other menus are not counted.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && &c->getLookAndFeel() == &menu.lookAndFeel)
            ++count;

    return count;
}

int openMenuWindows()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();

    // This counts by the "menu" name JUCE gives its popup windows, whatever their look, so it also
    // counts a menu whose look has already gone.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getName() == "menu")
            ++count;

    return count;
}
} // namespace

TEST_F (InfobarWindowTest, APlainClickOnTheLogoOpensTheSettingsMenu)
{
    // A plain click with no modifier keys opens the menu rather than taking a screenshot or
    // copying the report.
    window->click (logoCentre());
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return openSettingsMenuWindows (settingsMenu()) == 1; }))
        << "the settings menu on the screen";
    EXPECT_TRUE (screenshots().isEmpty());

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (testing_support::pumpUntil ([] { return openMenuWindows() == 0; })) << "the menu gone";
}

TEST_F (InfobarWindowTest, AMenuStillOpenWhenTheEditorClosesIsDismissedFirst)
{
    window->click (logoCentre());
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return openSettingsMenuWindows (settingsMenu()) == 1; }))
        << "the settings menu on the screen";

    // Closing must neither trip the look's check for users left behind nor
    // leave a menu drawn with a look that is gone.
    window.reset();
    closeEditor();
    ASSERT_TRUE (testing_support::pumpUntil ([] { return openMenuWindows() == 0; })) << "the menu gone";
}
