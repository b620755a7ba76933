/*
 * Builds the leaf trees of the saved state and reads them back tolerantly, turning missing or
 * out-of-range values into nothing or defaults, and strips text nodes from XML before it becomes a
 * value tree.
 */
#include "core/StateTrees.h"

#include <vector>

#include "core/Constants.h"

#include <cmath>
#include <limits>

using constants::minimumRateHz;
using constants::maximumRateHz;

juce::ValueTree createVaZeTree (const juce::AudioParameterFloat* rateParameter)
{
    // Without a parameter, the rate is maximumRateHz, which the header calls the bypass rate.
    const auto rate = rateParameter != nullptr ? static_cast<double> (rateParameter->get())
                                               : static_cast<double> (maximumRateHz);

    juce::ValueTree tree (stateIds::vaZeTree);
    tree.setProperty (stateIds::version, stateTreeVersion, nullptr);
    tree.setProperty (stateIds::rateHz, rate, nullptr);
    return tree;
}

juce::ValueTree createPresetTree (const PresetState& presetState)
{
    juce::ValueTree tree (stateIds::presetTree);
    tree.setProperty (stateIds::version, stateTreeVersion, nullptr);
    tree.setProperty (stateIds::isPresetDirty, presetState.isDirty(), nullptr);
    tree.setProperty (stateIds::presetName, presetState.getName(), nullptr);
    return tree;
}

std::optional<float> readVaZeTreeRate (const juce::ValueTree& vaZeTree)
{
    if (! vaZeTree.isValid() || ! vaZeTree.hasType (stateIds::vaZeTree))
        return std::nullopt;

    if (! vaZeTree.hasProperty (stateIds::version) || ! vaZeTree.hasProperty (stateIds::rateHz))
        return std::nullopt;

    const auto stored = static_cast<double> (vaZeTree[stateIds::rateHz]);

    // A value beyond float's range becomes an infinity when narrowed, and an
    // infinity is no rate; the test is made before narrowing because that
    // conversion is undefined for such values.
    if (! std::isfinite (stored) || std::abs (stored) > static_cast<double> (std::numeric_limits<float>::max()))
        return std::nullopt;

    // A finite value is clamped rather than refused: a stored 1e9 becomes maximumRateHz.
    return juce::jlimit (minimumRateHz, maximumRateHz, static_cast<float> (stored));
}

PresetState readPresetTree (const juce::ValueTree& presetTree)
{
    PresetState result;

    // Without a version, the default PresetState is returned; without the dirty flag, the name is
    // ignored as well, so a name alone never loads.
    if (! presetTree.hasProperty (stateIds::version))
        return result;

    if (presetTree.hasProperty (stateIds::isPresetDirty))
    {
        result.setDirty (static_cast<bool> (presetTree[stateIds::isPresetDirty]));

        if (presetTree.hasProperty (stateIds::presetName))
            result.setName (presetTree[stateIds::presetName].toString());
    }

    return result;
}

void removeTextElements (juce::XmlElement& root)
{
    // An explicit stack instead of recursion keeps the nesting depth off the call stack; each
    // element is handled alone, so the visiting order does not matter.
    std::vector<juce::XmlElement*> elements { &root };

    while (! elements.empty())
    {
        auto* element = elements.back();
        elements.pop_back();
        element->deleteAllTextElements();

        for (auto* child : element->getChildIterator())
            elements.push_back (child);
    }
}

juce::ValueTree stateTreeFromXml (const juce::XmlElement& xml)
{
    if (xml.isTextElement())
        return {};

    // Works on a copy so that the caller's element keeps its text nodes.
    auto copy = xml;
    removeTextElements (copy);
    return juce::ValueTree::fromXml (copy);
}
