/*
 * Stacks the editor's layers: realtime screen, info bar, splash and ad panel. A 60 Hz timer copies
 * the scaling manager's scale and the processor's isBooting and adVisible flags into members.
 * Every change ends in resized, which applies the scale and sets visibility: a splash or an ad
 * hides both the screen and the bar, and the ad panel sits above the splash. The ad panel's
 * callbacks only write adVisible.
 */
#include "editor/PluginInterface.h"

#include "editor/AdComponent.h"
#include "editor/Infobar.h"
#include "editor/PluginProcessorEditor.h"
#include "editor/RealtimeScreen.h"
#include "editor/SplashComponent.h"

PluginInterface::PluginInterface (PluginProcessorEditor& e)
    : editor (e)
{
    constexpr int width = PluginProcessorEditor::designWidth;
    constexpr int height = PluginProcessorEditor::designHeight;

    // The flag outlives the editor: one closed while its ad was up would leave
    // this editor behind an empty panel until an ad of its own arrives, and
    // for good when none does. Each editor shows only the ad it fetched itself.
    editor.pluginProcessor.adVisible.exchange (false);

    infobar = std::make_unique<Infobar> (editor);
    infobar->setComponentID ("infobar");
    // The bar fills the 28 px below the 417 px realtime screen.
    infobar->setBounds (0, 417, width, 28);
    addChildComponent (*infobar);

    adComponent = std::make_unique<AdComponent>();
    adComponent->onAdClosed = [safeThis = juce::Component::SafePointer<PluginInterface> (this)]
    {
        if (auto* self = safeThis.getComponent())
            self->handleAdClosed();
    };
    adComponent->onAdReady = [safeThis = juce::Component::SafePointer<PluginInterface> (this)]
    {
        if (auto* self = safeThis.getComponent())
            self->handleAdReady();
    };
    adComponent->setBounds (0, 0, width, height);
    addChildComponent (*adComponent);

    // The fetch starts only once both callbacks are set, so a ready or closed ad reaches this
    // interface.
    adComponent->adManager->fetchAdvertisement();

    splash = std::make_unique<SplashComponent>();
    splash->setBounds (0, 0, width, height);
    addChildComponent (*splash);

    screen = std::make_unique<RealtimeScreen> (editor);
    screen->setComponentID ("realtimeScreen");
    screen->setBounds (0, 0, width, 417);
    addChildComponent (*screen);

    // resized returns early until this point because it uses all four children.
    initialised = true;
    repaint();
    resized();
    startTimerHz (60);
}

PluginInterface::~PluginInterface()
{
    // Stopping the timer first keeps any tick from calling resized on children that are being
    // destroyed.
    stopTimer();
    splash.reset();
    infobar.reset();
    // Waits for web requests still under way.
    adComponent.reset();
    screen.reset();
}

void PluginInterface::paint (juce::Graphics&) {}

void PluginInterface::resized()
{
    if (! initialised)
        return;

    // The whole interface is scaled; children keep their design coordinates.
    setTransform (juce::AffineTransform::scale (uiScale));

    const auto overlay = showSplash || showAd;

    screen->setVisible (! overlay);

    splash->setVisible (overlay);
    splash->toFront (false);

    adComponent->setVisible (showAd);
    // With an ad up, the splash drops just behind the ad panel: the ad is on top and the splash
    // still covers the screen.
    if (showAd)
        splash->toBehind (adComponent.get());

    infobar->setVisible (! overlay);
}

void PluginInterface::timerCallback()
{
    bool changed = false;

    if (uiScale != editor.scalingManager.currentScale)
    {
        uiScale = editor.scalingManager.currentScale;
        changed = true;
    }

    const bool booting = editor.pluginProcessor.isBooting.load();
    if (showSplash != booting)
    {
        showSplash = booting;
        changed = true;
    }

    const bool adUp = editor.pluginProcessor.adVisible.load();
    if (showAd != adUp)
    {
        showAd = adUp;
        changed = true;
    }

    if (changed && initialised)
    {
        repaint();
        resized();
    }
}

void PluginInterface::handleAdReady()
{
    // resized reads the showAd member, not this flag, so the panel switch happens on the next
    // tick, when the timer copies the flag across.
    editor.pluginProcessor.adVisible.exchange (true);
    resized();
}

void PluginInterface::handleAdClosed()
{
    editor.pluginProcessor.adVisible.exchange (false);
    resized();
}
