/*
 * Gives each test a PluginProcessor built in SetUp. Before that, the ad and view-report endpoints
 * are pointed at a local HTTP server and the external opener is swapped for a recorder, so nothing
 * reaches the network or starts a program. A test sets the server's replies, then calls
 * openEditor, which puts the processor's editor in a DesktopWindow. panelUp and screenUp read
 * which of the panel, screen and infobar are visible, and waitFor pumps the message loop until a
 * condition holds or the deadline passes. TearDown undoes all of this in the reverse order.
 */
#pragma once

// A real processor and its real editor in a window on the X display, with the
// ad requests going to a local server.

#include "ads/LocalHttpServer.h"
#include "ads/TestImages.h"
#include "core/Constants.h"
#include "core/PluginProcessor.h"
#include "editor/AdComponent.h"
#include "editor/DesktopWindow.h"
#include "editor/ExternalOpener.h"
#include "editor/Infobar.h"
#include "editor/PluginInterface.h"
#include "editor/PluginProcessorEditor.h"
#include "editor/ScreenInterface.h"
#include "editor/SplashComponent.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class EditorAdFixture : public testing_support::TemporaryHomeTest
{
protected:
    // Generous: the suite runs on a shared, busy machine.
    static constexpr int deadlineMs = 10000;

    void SetUp() override
    {
        constants::setAdEndpointUrlForTests (server.url ("/ad"));
        constants::setViewReportEndpointUrlForTests (server.url ("/view"));
        // Every view report gets an empty 200 reply unless a test sets another.
        server.setReply ("/view", { 200, "", "text/plain" });

        ExternalOpener::setLauncherForTests ([this] (const juce::StringArray& arguments)
        {
            launched.add (arguments.joinIntoString ("|"));
            return true;
        });

        processor = std::make_unique<PluginProcessor>();
    }

    void TearDown() override
    {
        // The window is built around the editor, and the editor comes from the processor, so they
        // go in that order. The short pump lets messages still queued run while the hooks are in
        // place.
        closeEditor();
        processor.reset();
        testing_support::pumpFor (20);
        ExternalOpener::setLauncherForTests ({});
        constants::setAdEndpointUrlForTests ({});
        constants::setViewReportEndpointUrlForTests ({});
    }

    // The highlighted part "tape hiss" lies inside ad_copy, and image_url points back at this
    // server. The link fields are added only when withLink is set.
    std::string adReply (bool withLink, const std::string& imagePath = "/image") const
    {
        std::string reply = R"({"ad_public_id":"ad-7","ad_copy":"Warm tape hiss for every track",)"
                            R"("ad_copy_highlighted":"tape hiss","image_url":")"
                            + server.url (imagePath).toStdString() + "\"";

        if (withLink)
            reply += R"(,"link_url":"https://example.invalid/offer","link_button_text":"Learn more")";

        return reply + "}";
    }

    void serveImage (juce::Colour colour = juce::Colour (0xFF3A7D44u))
    {
        // A 160 by 120 PNG of one colour.
        server.setReply ("/image", { 200, testing_support::pngBytes (160, 120, colour), "image/png" });
    }

    void openEditor()
    {
        // createEditor returns the base type, so the cast yields null for any other editor and the
        // assertion records it.
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<DesktopWindow> (*editor);
    }

    void closeEditor()
    {
        window.reset();
        editor.reset();
    }

    // Both helpers dereference editor, so they hold only between openEditor and closeEditor.
    PluginInterface& root() const { return *editor->pluginInterface; }
    AdComponent& panel() const { return *root().adComponent; }

    bool panelUp() const
    {
        // panelUp and screenUp never hold together. Neither may hold mid-change, which is why
        // tests wait on them.
        return panel().isVisible() && ! root().screen->isVisible() && ! root().infobar->isVisible();
    }

    // The screen is back only once the processor has finished booting.
    bool screenUp() const
    {
        return ! panel().isVisible() && root().screen->isVisible() && root().infobar->isVisible();
    }

    juce::Point<float> centreOf (juce::Component& component) const
    {
        // Gives a component's centre in editor coordinates, the points the tests pass to
        // window->click and moveTo.
        return editor->getLocalPoint (&component, component.getLocalBounds().getCentre()).toFloat();
    }

    bool waitFor (const std::function<bool()>& condition) const
    {
        // Returns false if the condition is still false after deadlineMs.
        return testing_support::pumpUntil (condition, deadlineMs);
    }

    testing_support::LocalHttpServer server;
    juce::StringArray launched;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    std::unique_ptr<DesktopWindow> window;
};
