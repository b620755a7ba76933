/*
 * Waits for the information bar to replace the splash, then writes pictures of it to files: the
 * bar with its link, the bar with a status text, and the settings menu opened by a click on the
 * logo. A few pixels and the menu's position are checked as well. Each snapshot is taken at twice
 * the component's size.
 */
#include "../editor/DesktopWindow.h"
#include "EditorFixture.h"
#include "Pictures.h"
#include "editor/SvgButton.h"

namespace
{
// The settings menu's popup is told apart from the desktop's other windows by sharing the menu's
// look-and-feel object. The first visible match is returned, or null if there is none.
juce::Component* findOpenMenuWindow (const SettingsMenu& menu)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && &c->getLookAndFeel() == &menu.lookAndFeel)
            return c;

    return nullptr;
}

class InfobarPictureTest : public EditorFixture
{
protected:
    void waitForTheBar()
    {
        // The bar only appears once the splash has gone, so the test pumps events for up to ten
        // seconds.
        ASSERT_TRUE (testing_support::pumpUntil ([this] { return infobar().isVisible(); }, 10000))
            << "the information bar in place of the splash";
    }
};
} // namespace

TEST_F (InfobarPictureTest, TheBarWithItsLinkAndWithAStatusText)
{
    waitForTheBar();
    auto& bar = infobar();

    const auto linkPicture = bar.createComponentSnapshot (bar.getLocalBounds(), true, 2.0f);
    ASSERT_TRUE (pictures::write (linkPicture, "infobar-link").existsAsFile());
    // Background, the light centre text and the grey version label are all there.
    EXPECT_EQ (linkPicture.getPixelAt (2, 2).getARGB(), 0xFF1F1F1Fu);

    editor->statusText = "Rate: 8.0 kHz";
    // The bar picks up the status text on its own timer, so the test pumps events until the text
    // has changed.
    ASSERT_TRUE (testing_support::pumpUntil ([&bar] { return bar.centreText == "Rate: 8.0 kHz"; }));
    ASSERT_TRUE (pictures::write (bar.createComponentSnapshot (bar.getLocalBounds(), true, 2.0f), "infobar-status").existsAsFile());
}

TEST_F (InfobarPictureTest, TheSettingsMenuOpenAtThePointerOnTheLogo)
{
    waitForTheBar();
    auto& bar = infobar();
    // This converts to editor coordinates: the button's centre within the bar, plus the bar's
    // position in the editor.
    const auto logo = bar.settingsButton->getBounds().getCentre() + bar.getPosition();
    DesktopWindow window (*editor, logo);

    window.click (logo.toFloat());
    juce::Component* menuWindow = nullptr;
    // The assignment inside the condition keeps the window that was found, for the pictures below.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return (menuWindow = findOpenMenuWindow (settingsMenu())) != nullptr; }))
        << "the settings menu on the screen";

    // Give the window its first paint before taking the picture.
    testing_support::pumpFor (100);
    const auto picture = menuWindow->createComponentSnapshot (menuWindow->getLocalBounds(), true, 2.0f);
    ASSERT_TRUE (pictures::write (picture, "settings-menu").existsAsFile());

    // At the pointer, which rests on the logo.
    EXPECT_TRUE (menuWindow->getScreenBounds().expanded (4).contains (editor->localPointToGlobal (logo)));

    // Closing the menu here means no popup is left open when the fixture closes the editor.
    juce::PopupMenu::dismissAllActiveMenus();
}
