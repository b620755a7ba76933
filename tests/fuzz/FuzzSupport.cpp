/*
 * Sets up and tears down the environment shared by the fuzz targets. startEnvironment makes a
 * private temporary HOME, points the ad endpoints at a closed local port and creates the JUCE GUI
 * initialiser. endEnvironment runs the registered deleters in reverse, drains posted messages and
 * only then deletes that initialiser. Three function-local statics hold the folder path, the
 * deleter list and the initialiser, shared by every call. check aborts with a tagged message so a
 * broken property counts as a crash, and checkProcessorState uses it on a processor's save and
 * rate.
 */
#include "FuzzSupport.h"

#include "core/PluginProcessor.h"
#include "core/StateBlob.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace juce
{
// The platform's dispatcher; JUCE's own modal loops use it, but it is only
// declared inside the framework's sources.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace fuzzing
{
namespace
{
// Constructed on first use in startEnvironment, before the atexit registration that follows, so
// the string outlives removeTemporaryHome at exit.
std::string& temporaryHome()
{
    static std::string path;
    return path;
}

std::vector<std::function<void()>>& deleters()
{
    static std::vector<std::function<void()>> list;
    return list;
}

juce::ScopedJuceInitialiser_GUI*& juceInitialiser()
{
    static juce::ScopedJuceInitialiser_GUI* initialiser = nullptr;
    return initialiser;
}

} // namespace

void endEnvironment()
{
    // Reverse order, so what a target registered last is deleted first.
    for (auto it = deleters().rbegin(); it != deleters().rend(); ++it)
        (*it)();

    deleters().clear();
    // Messages posted while the deleters ran are dispatched while the message manager still
    // exists.
    dispatchPendingMessages();
    delete juceInitialiser();
    juceInitialiser() = nullptr;
}

namespace
{
void removeTemporaryHome()
{
    std::error_code ignored;

    if (! temporaryHome().empty())
        std::filesystem::remove_all (temporaryHome(), ignored);
}
} // namespace

void startEnvironment()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vonta-fuzz-XXXXXX").string();

    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable string;
    // without the folder the run cannot go on.
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::abort();
    }

    temporaryHome() = pattern;
    // Registered once the path is set, so the folder is removed at normal exit even when
    // endEnvironment is never called.
    std::atexit (removeTemporaryHome);
    setenv ("HOME", pattern.c_str(), 1);

    // Nothing a target reads may ever reach the network; these are read only
    // by test builds, and port 9 on this machine is closed.
    setenv ("VONTA_TEST_AD_ENDPOINT", "http://127.0.0.1:9/ad", 1);
    setenv ("VONTA_TEST_VIEW_ENDPOINT", "http://127.0.0.1:9/view", 1);

    juceInitialiser() = new juce::ScopedJuceInitialiser_GUI();
}

void deleteAtExit (std::function<void()> deleter)
{
    deleters().push_back (std::move (deleter));
}

void dispatchPendingMessages()
{
    // Passing true makes each call return false instead of waiting when nothing is queued, which
    // ends the loop; messages posted by handlers are picked up by later iterations.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

void check (bool holds, const char* what)
{
    if (holds)
        return;

    // Flushed before abort, since abort does not flush stdio buffers.
    std::fprintf (stderr, "==vonta-fuzz== property failed: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

void checkProcessorState (PluginProcessor& processor, const char* when)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const juce::String prefix (when);
    // The temporary prefix string lives to the end of the full expression, so the raw UTF-8
    // pointer stays valid for the whole check call.
    check (saved.getSize() > 0, (prefix + ": the processor saved nothing").toRawUTF8());
    check (readStateBlob (saved.getData(), static_cast<int> (saved.getSize())) != nullptr,
           (prefix + ": the processor's own save does not read back").toRawUTF8());

    const auto rate = processor.rateParameter->get();
    // NaN fails isfinite as well as both comparisons, so it is reported like an out-of-range rate.
    check (std::isfinite (rate) && rate >= 700.0f && rate <= 36000.0f,
           (prefix + ": the rate left its range").toRawUTF8());
}

juce::MemoryBlock toBlock (const std::uint8_t* data, std::size_t size)
{
    // Zero bytes give an empty block without the pointer being used at all.
    return size == 0 ? juce::MemoryBlock() : juce::MemoryBlock (data, size);
}
} // namespace fuzzing
