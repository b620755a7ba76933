#pragma once

#include "core/PresetState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The saved state is one family of trees rooted at PLUGINSTATE; the host blob,
// preset files, the cached internal state and undo snapshots are all built
// from these. Readers look children and properties up by name, so their order
// and anything extra never matter.
namespace stateIds
{
inline const juce::Identifier pluginState { "PLUGINSTATE" };
inline const juce::Identifier parameterState { "ParameterState" };
inline const juce::Identifier internalState { "InternalState" };
inline const juce::Identifier vaZeTree { "VaZeTree" };
inline const juce::Identifier presetTree { "PresetTree" };

inline const juce::Identifier version { "version" };
inline const juce::Identifier rateHz { "rateHz" };
inline const juce::Identifier isPresetDirty { "isPresetDirty" };
inline const juce::Identifier presetName { "presetName" };
} // namespace stateIds

// Every level of the tree carries this; readers require it on the leaves but
// never compare it, so a later format can still be read.
constexpr int stateTreeVersion = 1;

// The rate as a VaZeTree; without a parameter it is the bypass rate.
juce::ValueTree createVaZeTree (const juce::AudioParameterFloat* rateParameter);

juce::ValueTree createPresetTree (const PresetState& presetState);

// The rate a VaZeTree holds, clamped to the parameter's range; nothing when
// anything is missing or the value is not finite.
std::optional<float> readVaZeTreeRate (const juce::ValueTree& vaZeTree);

// Reads a PresetTree the way an old or damaged file must be read: the name is
// only trusted when the flag is there, and nothing without a version.
PresetState readPresetTree (const juce::ValueTree& presetTree);

// Text between elements means nothing in a state tree, and JUCE's tree reader
// and its single-line writer both trip over it, so it is dropped on the way in
// and out.
void removeTextElements (juce::XmlElement& root);
juce::ValueTree stateTreeFromXml (const juce::XmlElement& xml);
