/*
 * Tests the dialog text input in a white window of its own, with two inputs stacked 100 units
 * apart. The first input reports its initial text and each change to a string list, and both count
 * how often Return reaches their owner. Editing is started by a real click through the window's
 * peer, and the tests check the following: Escape restores the text, the box holds at most 500
 * characters, Return moves on to the next usable input or else reaches the owner, a click outside
 * commits without acting as Return, and the colours of the box.
 */
#include "DialogTesting.h"

#include "editor/DialogTextInput.h"

#include "../editor/ImageProbes.h"

using namespace dialog_testing;

namespace
{
// Paints the whole window white so that rendered inputs are sampled against a known background.
struct WhiteWindow : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
};

// Inputs in a window of their own, with everything they report recorded.
class DialogTextInputTest : public ::testing::Test
{
protected:
    DialogTextInputTest()
    {
        window.setOpaque (true);
        window.setBounds (40, 40, 500, 200);
        window.addAndMakeVisible (first);
        window.addAndMakeVisible (second);
        second.setTopLeftPosition (0, 100);
        // Each input's Return handler only counts, so the tests can tell when Return reached the
        // owner rather than moving focus on.
        first.onReturnKey = [this] { ++firstReturns; };
        second.onReturnKey = [this] { ++secondReturns; };
        window.setVisible (true);
        window.addToDesktop (0);
    }

    // Takes the window off the desktop before its members, the inputs among them, are destroyed.
    ~DialogTextInputTest() override { window.removeFromDesktop(); }

    void startEditing (DialogTextInput& input)
    {
        clickOn (window, input);
        // Editing alone is not enough; key presses go to the focused component, so the test also
        // waits for the editor to hold the keyboard.
        ASSERT_TRUE (waitFor ([&] { return input.isBeingEdited() && input.getCurrentTextEditor()->hasKeyboardFocus (false); },
                              "the input takes the keyboard"));
    }

    void press (int keyCode) { pressKey (window, juce::KeyPress (keyCode)); }

    // Declared before first, so the list already exists when first reports its initial text during
    // construction.
    juce::StringArray firstReports;
    int firstReturns = 0;
    int secondReturns = 0;
    WhiteWindow window;
    DialogTextInput first { "start", "First", [this] (const juce::String& text) { firstReports.add (text); } };
    DialogTextInput second { "", "Second", [] (const juce::String&) {} };
};
} // namespace

TEST_F (DialogTextInputTest, TheOwnerHearsTheInitialTextAndEveryChangeAndEscapeGoesBack)
{
    EXPECT_EQ (firstReports, juce::StringArray ("start"));
    // The input is expected to lay itself out 430 wide and 45 tall.
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 430, 45));

    startEditing (first);
    // The whole text is selected when editing starts: typing replaces it.
    typeText (window, "a");
    typeText (window, "b");
    // Three reports so far: "start", "a" and "ab".
    ASSERT_TRUE (waitFor ([&] { return firstReports.size() == 3; }, "two changes are reported"));

    press (juce::KeyPress::escapeKey);
    ASSERT_TRUE (waitFor ([&] { return ! first.isBeingEdited(); }, "Escape ends the editing"));

    // Escape reports the restored text as a fourth change and does not count as Return.
    EXPECT_EQ (firstReports, juce::StringArray ({ "start", "a", "ab", "start" }));
    EXPECT_EQ (first.getText(), "start");
    EXPECT_EQ (firstReturns, 0);
}

TEST_F (DialogTextInputTest, TheBoxTakesAtMostFiveHundredCharacters)
{
    startEditing (first);
    // Typing 600 characters keeps 500, and the last report must match the text that is kept.
    typeText (window, juce::String::repeatedString ("x", 600));
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (waitFor ([&] { return ! first.isBeingEdited(); }, "Return ends the editing"));

    EXPECT_EQ (first.getText(), juce::String::repeatedString ("x", 500));
    EXPECT_EQ (firstReports.strings.getLast(), first.getText());
}

TEST_F (DialogTextInputTest, ReturnMovesOnToTheNextUsableInputOrReachesTheOwner)
{
    struct Case
    {
        const char* what;
        bool secondVisible;
        bool secondEnabled;
        bool movesOn;
    };

    // Only a next input that is both visible and enabled takes the editing; when it is hidden or
    // disabled, Return goes to the first input's owner.
    for (const auto& c : { Case { "next input usable", true, true, true },
                           Case { "next input hidden", false, true, false },
                           Case { "next input disabled", true, false, false } })
    {
        SCOPED_TRACE (c.what);
        firstReturns = 0;
        second.setVisible (c.secondVisible);
        second.setEnabled (c.secondEnabled);

        startEditing (first);
        typeText (window, "go");
        press (juce::KeyPress::returnKey);
        ASSERT_TRUE (waitFor ([&] { return ! first.isBeingEdited(); }, "Return ends the editing"));
        EXPECT_EQ (first.getText(), "go");

        EXPECT_EQ (second.isBeingEdited(), c.movesOn);
        EXPECT_EQ (firstReturns, c.movesOn ? 0 : 1);

        // Return in the second input, the last one, must reach its own owner; the count is reset
        // for the next case.
        if (second.isBeingEdited())
        {
            press (juce::KeyPress::returnKey);
            ASSERT_TRUE (waitFor ([&] { return secondReturns == 1; }, "the last input hands Return to its owner"));
            secondReturns = 0;
        }
    }
}

TEST_F (DialogTextInputTest, AClickOutsideCommitsTheEditWithoutActingAsReturn)
{
    startEditing (first);
    typeText (window, "kept");
    ASSERT_TRUE (waitFor ([&] { return firstReports.strings.getLast() == "kept"; }, "the typed text is reported"));

    // The point (480, 190) lies right of both 430-wide inputs and below the second, so the click
    // lands on the bare window.
    clickAt (window, { 480, 190 });
    EXPECT_FALSE (first.isBeingEdited());
    EXPECT_FALSE (second.isBeingEdited());
    EXPECT_EQ (first.getText(), "kept");
    EXPECT_EQ (firstReturns, 0);
    // The commit must also leave the input's modal flag cleared.
    EXPECT_FALSE (first.modalInputInProgress);
}

TEST_F (DialogTextInputTest, TheBoxIsWhiteWithAThinBlackFrameAndBlackText)
{
    const juce::Colour white (0xFFFFFFFFu);
    const juce::Colour black (0xFF000000u);
    const juce::Colour selection (0xFFADD8E6u);

    // Two hundred W's are far wider than the box, which tests how overflowing text is clipped.
    first.setText (juce::String::repeatedString ("W", 200), juce::dontSendNotification);
    auto image = image_probes::render (first);

    // Caption strip above, box below with its one-unit black frame.
    EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (200, 15), black));
    EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (200, 44), black));
    // Column 0 and column 429 are the left and right frame at row 30, and rows 15 and 44 are its
    // top and bottom.
    EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (0, 30), black));
    EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (429, 30), black));
    EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (2, 17), white));
    // Text too long for the box ends before its frame, with room to spare.
    EXPECT_EQ (image_probes::countPixels (image, { 427, 16, 2, 28 }, white), 56);
    EXPECT_GT (image_probes::countPixels (image, { 5, 20, 420, 20 }, black, 60), 100);

    // While editing: the frame stays the input's own and the selection is light blue.
    startEditing (first);
    image = image_probes::render (first);
    EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (200, 15), black));
    EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (200, 44), black));
    // While the input is edited its whole text is selected, so the box shows the selection colour
    // behind the black text.
    EXPECT_GT (image_probes::countPixels (image, { 1, 16, 428, 28 }, selection, 2), 200);
    EXPECT_GT (image_probes::countPixels (image, { 1, 16, 428, 28 }, black, 60), 100);
}
