#include "core/StandaloneApplication.h"

#include "core/StandaloneAppSettings.h"
#include "core/StandaloneWindow.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

#if VONTA_TEST_HOOKS
 #include <cstdlib>
 #include <cstring>
 #include <linux/capability.h>
 #include <sys/syscall.h>
#endif

namespace
{
#if VONTA_TEST_HOOKS
// A test that runs as root needs the program to meet a file its user cannot
// read as any other user would: told so by VONTA_TEST_FILE_MODES_APPLY=1, the
// program sets aside root's power to read and write past a file's mode.
// Setting a power aside needs none; threads started later inherit it.
void applyFileModesWhenTestsSaySo()
{
    const auto* told = std::getenv ("VONTA_TEST_FILE_MODES_APPLY");

    if (told == nullptr || std::strcmp (told, "1") != 0)
        return;

    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};

    if (::syscall (SYS_capget, &header, data) != 0)
        return;

    for (const auto power : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
    {
        data[CAP_TO_INDEX (power)].effective &= ~CAP_TO_MASK (power);
        data[CAP_TO_INDEX (power)].permitted &= ~CAP_TO_MASK (power);
    }

    ::syscall (SYS_capset, &header, data);
}
#endif

// Where a quit signal is told to the message thread. A signal can come on any
// thread at any moment, so its handler does no more than count it here.
std::atomic<int> quitRequestsForSignals { -1 };

static_assert (std::atomic<int>::is_always_lock_free, "read in a signal handler");

extern "C" void countQuitRequest (int)
{
    const auto savedErrno = errno;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (quitRequestsForSignals.load(), &one, sizeof (one));
    errno = savedErrno;
}
} // namespace

StandaloneApplication::StandaloneApplication() = default;

// Windows and settings go before JUCE's singletons do.
StandaloneApplication::~StandaloneApplication()
{
    mainWindow = nullptr;
    settings = nullptr;
    stopListeningForQuitSignals();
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
   #if VONTA_TEST_HOOKS
    applyFileModesWhenTestsSaySo();
   #endif

    listenForQuitSignals();

    // Opened as late as JUCE's application opens its own, when the window
    // asks for it, and on the message thread.
    settings = StandaloneAppSettings::open();

    mainWindow = std::make_unique<StandaloneWindow> (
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
        closeMainWindow();
    }
}

// The way the window's close button and the window manager's close go: the
// plug-in's state is kept there, and the window and the audio set-up as the
// window goes. Quitting straight away would lose the plug-in's state.
void StandaloneApplication::closeMainWindow()
{
    if (mainWindow != nullptr)
        mainWindow->userTriedToCloseWindow();
    else
        quit();
}

void StandaloneApplication::listenForQuitSignals()
{
    quitRequests = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    if (quitRequests < 0)
        return;

    quitRequestsForSignals = quitRequests;

    juce::LinuxEventLoop::registerFdCallback (quitRequests, [this] (int fd)
    {
        std::uint64_t count = 0;

        if (::read (fd, &count, sizeof (count)) == (ssize_t) sizeof (count) && count > 0)
            systemRequestedQuit();
    });

    // JUCE's message loop takes SIGINT itself, but only to quit at once; that
    // handler is replaced here. A signal the program was started ignoring (a
    // hangup under nohup) stays ignored.
    for (size_t i = 0; i < std::size (quitSignals); ++i)
    {
        struct sigaction current {};

        if (::sigaction (quitSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;

        struct sigaction action {};
        action.sa_handler = countQuitRequest;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        handling[i] = ::sigaction (quitSignals[i], &action, &previousActions[i]) == 0;
    }
}

void StandaloneApplication::stopListeningForQuitSignals()
{
    if (quitRequests < 0)
        return;

    for (size_t i = 0; i < std::size (quitSignals); ++i)
        if (std::exchange (handling[i], false))
            ::sigaction (quitSignals[i], &previousActions[i], nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (quitRequests);
    quitRequestsForSignals = -1;
    ::close (std::exchange (quitRequests, -1));
}

// JUCE's standalone wrapper starts the application that this makes.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApplication();
}
