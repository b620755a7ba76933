#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>

class PluginProcessor;

// What every fuzz target shares. A target is one pair of libFuzzer entry
// points; the same pair runs under libFuzzer in the fuzz build and under the
// corpus replay program in the test builds.
namespace fuzzing
{
// Points HOME at a fresh folder (removed at exit) so that settings and preset
// files are real files nobody else sees, keeps ad requests on a closed local
// port, and makes the calling thread the message thread.
void startEnvironment();

// What a target made for all its inputs, deleted by endEnvironment before
// the message manager goes: JUCE's singletons and leak checks expect an
// orderly end.
void deleteAtExit (std::function<void()> deleter);

// The orderly end, for programs that return from main. Under libFuzzer, which
// ends the process itself, everything stays reachable instead: an exit
// handler would run after JUCE's own statics made later are gone.
void endEnvironment();

// Runs every message already posted to the message thread, and every message
// those post, until none is left. Call on the message thread.
void dispatchPendingMessages();

// Stops the run with the reason when a property of the product does not hold,
// so that libFuzzer keeps the input like any crash.
void check (bool holds, const char* what);

// What the processor saves must read back, and its rate must be a rate.
void checkProcessorState (PluginProcessor& processor, const char* when);

juce::MemoryBlock toBlock (const std::uint8_t* data, std::size_t size);
} // namespace fuzzing

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
