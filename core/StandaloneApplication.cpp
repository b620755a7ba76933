#include "core/StandaloneApplication.h"

#include "core/StandaloneAppSettings.h"
#include "core/StandaloneWindow.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

#if VONTA_TEST_HOOKS
 #include <cstdlib>
 #include <cstring>
 #include <fcntl.h>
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

// A test that sends a signal in the last stretch of a quit needs the program
// to be there when it comes: told so by VONTA_TEST_HOLD_AT_END, the program
// opens the named pipe it gives as the application goes, and reads it until
// the test closes it.
void holdAtTheEndWhenTestsSaySo()
{
    const auto* pipe = std::getenv ("VONTA_TEST_HOLD_AT_END");

    if (pipe == nullptr)
        return;

    const auto reader = ::open (pipe, O_RDONLY | O_CLOEXEC);

    if (reader < 0)
        return;

    for (char byte = 0;;)
    {
        const auto got = ::read (reader, &byte, 1);

        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }

    ::close (reader);
}
#endif

constexpr int quitSignals[] = { SIGINT, SIGTERM, SIGHUP };

// Which quit signals the program was started ignoring: a hangup under nohup,
// an interrupt in a background job of a script. Looked at as the program is
// loaded, before JUCE's start puts a handler of its own on SIGINT over
// whatever was there, so that what the program inherited is still known.
const auto quitSignalsIgnoredAtStart = []
{
    std::array<bool, std::size (quitSignals)> ignored {};

    for (size_t i = 0; i < std::size (quitSignals); ++i)
    {
        struct sigaction current {};
        ignored[i] = ::sigaction (quitSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }

    return ignored;
}();

void setQuitSignalHandler (int signalNumber, void (*handler) (int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (signalNumber, &action, nullptr);
}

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

   #if VONTA_TEST_HOOKS
    holdAtTheEndWhenTestsSaySo();
   #endif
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

    // Once a quit is under way, by a signal or otherwise, a further signal
    // changes nothing.
    juce::LinuxEventLoop::registerFdCallback (quitRequests, [this] (int fd)
    {
        std::uint64_t count = 0;

        if (::read (fd, &count, sizeof (count)) == (ssize_t) sizeof (count) && count > 0
            && ! std::exchange (quittingBySignal, true)
            && ! juce::MessageManager::getInstance()->hasStopMessageBeenSent())
            systemRequestedQuit();
    });

    // JUCE's message loop takes SIGINT itself, but only to quit at once; that
    // handler is replaced here, by the program's own or, for a signal the
    // program was started ignoring, by that ignore.
    for (size_t i = 0; i < std::size (quitSignals); ++i)
        setQuitSignalHandler (quitSignals[i], quitSignalsIgnoredAtStart[i] ? SIG_IGN : countQuitRequest);
}

// From here the program only ends: a quit signal is ignored rather than given
// its default action back, which would end the process with the session kept
// but an exit status that says it was killed. The eventfd stays open until
// the process ends, since a handler already running on another thread may
// still write to it.
void StandaloneApplication::stopListeningForQuitSignals()
{
    if (quitRequests < 0)
        return;

    for (const auto signalNumber : quitSignals)
        setQuitSignalHandler (signalNumber, SIG_IGN);

    juce::LinuxEventLoop::unregisterFdCallback (quitRequests);
}

// JUCE's standalone wrapper starts the application that this makes.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApplication();
}
