#include "ProgramWindow.h"
#include "StandaloneProgram.h"
#include "support/NamedPipe.h"
#include "support/SettingsFileBytes.h"
#include "support/ShortWrites.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <optional>

using settings_testing::bytesOf;
using settings_testing::namesIn;
using testing_support::ShortWrites;
using testing_support::TemporaryHomeTest;

using standalone_testing::clickAgainAfterMs;
using standalone_testing::programTitle;
using standalone_testing::windowDeadlineMs;

namespace
{
// Less than any state the plug-in saves: the save is cut short there, as on
// a full disk.
constexpr rlim_t roomLeft = 128;

struct MenuRow
{
    const char* name;
    // Where the item is among the menu's items and separators.
    int entry;
    bool fullDisk;
    // What the user picks: a file saved earlier, or a named pipe.
    bool pickedIsAPipe;
    const char* errorTitle;
};

void PrintTo (const MenuRow& row, std::ostream* out)
{
    *out << row.name;
}

const MenuRow menuRows[] = {
    { "SaveOverAFileOnAFullDisk", 2, true, false, "Error whilst saving" },
    { "LoadANamedPipe", 3, false, true, "Error whilst loading" },
};

// The options menu as JUCE lays it out, in units: a border of 2, items 22
// high (its font of 17 with room around it) and separators 10. The
// highlight of an item lies 1 inside it.
constexpr int menuBorder = 2;
constexpr int menuEntryHeights[] = { 22, 10, 22, 22, 10, 22 };

int highlightTopOf (int entry, double scale)
{
    auto top = menuBorder + 1;

    for (int i = 0; i < entry; ++i)
        top += menuEntryHeights[i];

    return juce::roundToInt (top * scale);
}

// The rows of a menu, as JUCE paints it, that the highlighted item fills at
// its left edge; empty while no item is highlighted or the menu is not yet
// painted (until then, its window shows what lay under it).
juce::Range<int> highlightedRows (const ProgramWindow& menu, double scale)
{
    const auto picture = menu.capture();
    const auto highlight = juce::LookAndFeel_V4().findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB();
    const auto x = juce::roundToInt (4 * scale);
    juce::Range<int> rows;

    for (int y = 0; x < picture.getWidth() && y < picture.getHeight(); ++y)
        if (picture.getPixelAt (x, y).getARGB() == highlight)
            rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.withEnd (y + 1);

    return rows;
}

// Waits until the program shows a window of that title, for at most the time
// given.
bool waitForWindow (ProgramWindow& window, StandaloneProgram& program, const juce::String& title, int timeoutMs)
{
    return window.waitUntilShown (program.getPid(), title, [&] { return program.isRunning(); }, timeoutMs);
}

class OptionsMenuTest : public TemporaryHomeTest,
                        public ::testing::WithParamInterface<MenuRow>
{
protected:
    juce::File states() const { return home().getChildFile ("States"); }
    juce::File picked() const { return states().getChildFile ("session.state"); }

    // Waits until the condition holds while the pointer moves a pixel to and
    // fro in a corner of the main window, where nothing is. JUCE reads its
    // connection to the X server when data comes on it, and an event that a
    // request of its own took in meanwhile (an open menu asks where the
    // pointer is many times a second) waits there for the next event: the
    // moves are those, so that a key is handled as it comes rather than
    // together with the next one.
    static bool waitMovingThePointer (StandaloneProgram& program, ProgramWindow& mainWindow,
                                      const std::function<bool()>& condition, int timeoutMs)
    {
        const auto corner = mainWindow.getScreenBounds().withZeroOrigin().getBottomRight() - juce::Point<int> { 4, 4 };
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (int step = 0;; ++step)
        {
            mainWindow.moveTo (corner.translated (step % 2, 0));

            if (program.waitUntil (condition, 100))
                return true;

            if (! program.isRunning() || juce::Time::getMillisecondCounter() >= deadline)
                return false;
        }
    }

    // Opens the options menu by its button, at the left of the title bar
    // (JUCE puts it 8 units in and 6 down, 60 wide, 18 high), and picks the
    // item with the arrow keys and Return. A click that came before the
    // program took clicks is made again.
    void pickFromMenu (StandaloneProgram& program, ProgramWindow& mainWindow, int entry)
    {
        const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        const auto scale = primary != nullptr ? primary->scale : 1.0;
        const juce::Point<int> optionsButton { juce::roundToInt (38 * scale), juce::roundToInt (15 * scale) };

        // The keyboard goes to the window before the menu opens: a menu
        // closes when its program loses the keyboard, which a move of it
        // between windows does for a moment.
        mainWindow.takeKeyboard();

        ProgramWindow menu;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) windowDeadlineMs;
        auto shown = false;

        while (! shown && program.isRunning() && juce::Time::getMillisecondCounter() < deadline)
        {
            mainWindow.click (optionsButton);
            shown = waitMovingThePointer (program, mainWindow, [&] { return menu.waitUntilShown (program.getPid(), "menu", [] { return true; }, 0); },
                                          clickAgainAfterMs);
        }

        ASSERT_TRUE (shown) << "no menu from the options button\nIts output:\n" << program.getOutput();

        // The first arrow key up selects the last item, each further one the
        // item above; each is pressed once the menu shows the one before.
        const auto target = highlightTopOf (entry, scale);
        auto highlighted = highlightedRows (menu, scale);

        while (highlighted.isEmpty() || std::abs (highlighted.getStart() - target) > 1)
        {
            const auto before = highlighted;
            mainWindow.pressKey (XK_Up);

            ASSERT_TRUE (waitMovingThePointer (program, mainWindow, [&] { return (highlighted = highlightedRows (menu, scale)) != before; },
                                               windowDeadlineMs))
                << "the menu did not take the arrow key";
        }

        mainWindow.pressKey (XK_Return);
        ASSERT_TRUE (waitMovingThePointer (program, mainWindow, [&] { return ! menu.isShown(); }, windowDeadlineMs)) << "the menu stays";
    }

    // The desktop's file chooser, which JUCE runs where it finds one on the
    // path (zenity, with no kdialog there), answering with the picked file
    // as the user would. JUCE's own chooser, used where there is none, is a
    // window of many parts whose keyboard focus moves as it fills.
    juce::StringPairArray chooserOnThePath() const
    {
        const auto bin = home().getChildFile ("bin");
        const auto chooser = bin.getChildFile ("zenity");

        if (! bin.createDirectory()
            || ! chooser.replaceWithText ("#!/bin/sh\nprintf '%s\\n' '" + picked().getFullPathName() + "'\n", false, false, "\n")
            || ! chooser.setExecutePermission (true)
            || ! juce::File ("/usr/bin/which").createSymbolicLink (bin.getChildFile ("which"), false))
            return {};

        juce::StringPairArray environment;
        environment.set ("PATH", bin.getFullPathName());
        return environment;
    }
};
} // namespace

// The user picks a file in the menu's chooser: a state saved earlier, saved
// over on a full disk, or a named pipe typed as a file's name, to load.
TEST_P (OptionsMenuTest, AStateFileThatCannotBeWrittenWholeOrReadSaysSoAndStaysAsItWas)
{
    const auto& row = GetParam();
    ASSERT_TRUE (states().createDirectory());

    const std::string earlier (286, 'e');

    if (row.pickedIsAPipe)
    {
        ASSERT_TRUE (testing_support::makeNamedPipe (picked()));
    }
    else
    {
        ASSERT_TRUE (picked().replaceWithData (earlier.data(), earlier.size()));
    }

    const auto namesBefore = namesIn (states()).joinIntoString (", ");
    const auto environment = chooserOnThePath();
    ASSERT_TRUE (environment.size() > 0);

    std::optional<StandaloneProgram> program;
    {
        std::optional<ShortWrites> shortWrites;

        if (row.fullDisk)
        {
            shortWrites.emplace (roomLeft);
            ASSERT_TRUE (shortWrites->isInPlace());
        }

        program.emplace (home(), environment);
    }
    ASSERT_TRUE (program->hasStarted());

    ProgramWindow mainWindow;
    ASSERT_TRUE (waitForWindow (mainWindow, *program, programTitle, windowDeadlineMs)) << "Its output:\n" << program->getOutput();

    ProgramWindow error;
    auto errorShown = false;

    const auto useTheMenu = [&]
    {
        pickFromMenu (*program, mainWindow, row.entry);

        if (! HasFatalFailure())
            errorShown = waitForWindow (error, *program, row.errorTitle, windowDeadlineMs);
    };

    // A pipe that the program opens is released at once, so that it goes on
    // and the test sees what it did.
    if (row.pickedIsAPipe)
    {
        EXPECT_TRUE (testing_support::runsWithoutOpening (picked(), useTheMenu)) << "the pipe was opened";
    }
    else
    {
        useTheMenu();
    }

    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (errorShown) << "no \"" << row.errorTitle << "\"\nIts output:\n" << program->getOutput();

    if (errorShown)
    {
        error.pressKey (XK_Return);
        EXPECT_TRUE (waitMovingThePointer (*program, mainWindow, [&] { return ! error.isShown(); }, windowDeadlineMs)) << "the error stays";
    }

    if (row.pickedIsAPipe)
    {
        EXPECT_TRUE (testing_support::isNamedPipe (picked()));
    }
    else
    {
        EXPECT_EQ (bytesOf (picked()), earlier);
    }

    EXPECT_EQ (namesIn (states()).joinIntoString (", "), namesBefore);

    const auto ending = program->closeByItsWindow (mainWindow);
    ASSERT_TRUE (ending.has_value()) << "the program did not end once its window was closed";
    EXPECT_EQ (ending->toStdString(), "exit status 0") << "Its output:\n" << program->getOutput();
}

INSTANTIATE_TEST_SUITE_P (Items, OptionsMenuTest, ::testing::ValuesIn (menuRows),
                          [] (const ::testing::TestParamInfo<MenuRow>& row) { return std::string (row.param.name); });
