/*
 * Helpers build, read and move the processor's saved state as a host would. stateXml writes the
 * expected tree text, and wrapText puts it behind the binary header that setStateInformation
 * reads. readBlob parses a blob back into a SavedState. The save and restore helpers run either on
 * the calling thread or on a new thread that is joined before they return. runPostedMessages
 * drains the message loop up to the point where it was called.
 */
#pragma once

#include "core/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

// Helpers for driving the processor's session state the way hosts do.
namespace state_testing
{
struct SavedState
{
    // True only when the root is PLUGINSTATE and both rateHz and presetName exist; the other
    // fields are filled either way and fall back to defaults when missing.
    bool valid = false;
    float rate = 0.0f;
    bool dirty = false;
    juce::String name;
};

// A blob as JUCE wraps XML text: magic number, text length, text, zero byte.
inline juce::MemoryBlock wrapText (const std::string& text, std::optional<int> declaredLength = {})
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    // A test may pass a length that disagrees with the text; the default counts the trailing zero
    // byte, so "<a/>" gives 5.
    out.writeInt (declaredLength.value_or (static_cast<int> (text.size()) + 1));
    out.write (text.data(), text.size());
    out.writeByte (0);
    // Flushed so the block holds exactly the bytes written before it is returned.
    out.flush();
    return blob;
}

inline std::string stateXml (float rate, bool dirty, const std::string& name)
{
    // std::to_string prints six decimals, so 5000 is written as "5000.000000".
    return "<PLUGINSTATE version=\"1\"><ParameterState version=\"1\"><VaZeTree version=\"1\" rateHz=\""
           + std::to_string (rate) + "\"/></ParameterState><InternalState version=\"1\"><PresetTree version=\"1\" isPresetDirty=\""
           + (dirty ? "1" : "0") + "\" presetName=\"" + name + "\"/></InternalState></PLUGINSTATE>";
}

inline juce::MemoryBlock stateBlob (float rate, bool dirty, const std::string& name)
{
    return wrapText (stateXml (rate, dirty, name));
}

inline SavedState readBlob (const juce::MemoryBlock& blob)
{
    SavedState result;
    // A blob without the header, or whose text does not parse, gives null, and the result stays
    // invalid with its default values.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));

    if (xml == nullptr)
        return result;

    const auto tree = juce::ValueTree::fromXml (*xml);
    const auto vaZe = tree.getChildWithName ("ParameterState").getChildWithName ("VaZeTree");
    const auto preset = tree.getChildWithName ("InternalState").getChildWithName ("PresetTree");

    result.valid = tree.hasType ("PLUGINSTATE") && vaZe.hasProperty ("rateHz") && preset.hasProperty ("presetName");
    // The property goes through double to float; a missing rateHz reads as 0.
    result.rate = static_cast<float> (static_cast<double> (vaZe["rateHz"]));
    result.dirty = preset["isPresetDirty"];
    result.name = preset["presetName"].toString();
    return result;
}

template <typename Function>
void onHostThread (Function&& function)
{
    // The function runs on a fresh thread, and join blocks until it ends, so references captured
    // by the caller stay alive and its effects are visible on return.
    std::thread thread (std::forward<Function> (function));
    thread.join();
}

inline juce::MemoryBlock save (PluginProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

inline juce::MemoryBlock saveOnHostThread (PluginProcessor& processor)
{
    juce::MemoryBlock blob;
    onHostThread ([&] { processor.getStateInformation (blob); });
    return blob;
}

inline void restore (PluginProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

inline void restoreOnHostThread (PluginProcessor& processor, const juce::MemoryBlock& blob)
{
    onHostThread ([&] { restore (processor, blob); });
}

// Messages run in the order they were posted: once a message posted now has
// run, every message posted before it has run too.
inline bool runPostedMessages()
{
    // The flag is shared so it outlives this call even if pumpUntil returns before the callback
    // runs.
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    return testing_support::pumpUntil ([ran] { return *ran; });
}

inline void setRate (PluginProcessor& processor, float rate)
{
    // setValueNotifyingHost takes a 0 to 1 value, so the rate in Hz is mapped through the
    // parameter's range first.
    processor.rateParameter->setValueNotifyingHost (processor.rateParameter->convertTo0to1 (rate));
}
} // namespace state_testing
