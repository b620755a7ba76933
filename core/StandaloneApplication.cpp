#include "core/StandaloneApplication.h"

#include "core/StandaloneAppSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

StandaloneApplication::StandaloneApplication() = default;

// Windows and settings go before JUCE's singletons do.
StandaloneApplication::~StandaloneApplication()
{
    mainWindow = nullptr;
    settings = nullptr;
}

const juce::String StandaloneApplication::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneApplication::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void StandaloneApplication::initialise (const juce::String&)
{
    // Opened as late as JUCE's application opens its own, when the window
    // asks for it, and on the message thread.
    settings = StandaloneAppSettings::open();

    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        settings.get(),
        false);

    mainWindow->setVisible (true);
}

void StandaloneApplication::shutdown()
{
    mainWindow = nullptr;

    if (settings != nullptr)
        settings->saveIfNeeded();
}

void StandaloneApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

// JUCE's standalone wrapper starts the application that this makes.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApplication();
}
