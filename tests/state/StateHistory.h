#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

// A record of state calls made on several threads at once, and a checker that
// asks whether some one-at-a-time order of the same calls, keeping every call
// that returned before another began ahead of it, gives everything that was
// observed: what each save returned, what each preset save wrote, and the
// state in the end.
namespace state_history
{
// What a restore hands the processor.
enum class BlobKind
{
    wholeState,          // rate, dirty flag and name
    withoutRate,         // a whole state whose VaZeTree has no rateHz
    nanRate,             // a whole state whose rateHz is not a number
    textBetweenElements, // a whole state with text between its elements
    zeroLength,          // no bytes at all
    notXml,              // bytes that no XML reader takes
    onlyParameterState,  // a PLUGINSTATE holding a rate and nothing else
    otherRoot,           // XML of something else
    withoutPresetTree    // a rate and an InternalState that holds no PresetTree
};

enum class CallKind
{
    restore,    // setStateInformation
    hostRate,   // the host sets the rate parameter
    save,       // getStateInformation
    presetLoad, // message thread only
    presetSave, // message thread only
    gesture,    // a finished drag on the rate knob; message thread only
    undo,       // message thread only
    redo,       // message thread only
    pumpMessages // the message thread runs what was posted; no state call of its own
};

struct Call
{
    CallKind kind = CallKind::save;
    BlobKind blob = BlobKind::wholeState; // restore
    float rate = 0.0f;                    // a restore's blob, the host's rate, a gesture's end, a loaded preset's file
    bool dirty = false;                   // a restore's blob
    std::string name;                     // a restore's blob, the preset loaded or saved
};

// A saved state as a restore reads it.
struct Observed
{
    bool wholeState = false;
    float rate = 0.0f; // as the bytes hold it
    bool dirty = false;
    std::string name;
    // A save may hand back, byte for byte, a blob that a restore gave; its
    // rate then counts as a restore of it would set it.
    bool givenBack = false;
};

struct Record
{
    Call call;
    std::string thread;    // "M" for the message thread, "H1", "H2" for host threads
    std::string note;      // how it was made: held by another call at a point, meanwhile, ...
    bool ran = false;      // a held call runs only if its point is reached
    int began = -1;        // ticks of one clock shared by every thread
    int ended = -1;
    std::optional<Observed> observed; // what a save returned or a preset save wrote
    std::string error;                // a preset save's error text
    float gestureFrom = 0.0f;         // the rate a gesture started from
};

struct History
{
    std::vector<Record> calls;
    Observed final; // the live state once every posted message ran
    // What the history got stuck on: a thread of it waited in vain for another,
    // or for a call that never returned. Its calls stop where they were then,
    // and nothing explains it.
    std::string trouble;
};

struct Verdict
{
    bool explained = false;
    // When nothing explains the history: the order that explained the most
    // and what it could not explain.
    std::string closest;
};

Verdict check (const History& history);

// The bytes a restore gives.
juce::MemoryBlock bytesOf (const Call& restore);

// The text of a whole state, as preset files and blobs hold it.
std::string stateXml (float rate, bool dirty, const std::string& name);

Observed readState (const juce::MemoryBlock& blob);
Observed readState (const juce::File& presetFile);

std::string describe (const Call& call);
std::string describe (const Observed& observed);
std::string describe (const History& history);
} // namespace state_history
