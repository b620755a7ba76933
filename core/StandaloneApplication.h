#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class StandaloneWindow;

// The standalone program: JUCE's own standalone application, except that its
// settings file is opened through the settings store's guarded path instead
// of by JUCE, that its window has the program's own options menu
// (StandaloneWindow), and that being told to quit by a signal closes it as
// its close button does. A file JUCE must not read can only be kept from it
// here, since JUCE's application opens the file itself and a file that cannot
// be moved aside would otherwise reach it. Built into the standalone program
// only.
class StandaloneApplication : public juce::JUCEApplication
{
public:
    StandaloneApplication();
    ~StandaloneApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    // Ctrl+C, a logout or `kill`, and a closed terminal (SIGINT, SIGTERM,
    // SIGHUP) end the program through systemRequestedQuit on the message
    // thread, so that it keeps the session as its close button does. A quit
    // signal the program was started ignoring stays ignored, and once a quit
    // is under way further ones change nothing, to the process's end.
    void listenForQuitSignals();
    void stopListeningForQuitSignals();

    void closeMainWindow();

    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<StandaloneWindow> mainWindow;

    int quitRequests = -1;
    bool quittingBySignal = false;
};
