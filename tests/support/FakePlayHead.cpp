/*
 * Builds each transport answer from atomics that a test sets, leaving out the whole position, or
 * only its sample time, when told to.
 */
#include "support/FakePlayHead.h"

namespace testing_support
{
juce::Optional<juce::AudioPlayHead::PositionInfo> FakePlayHead::getPosition() const
{
    if (! hasPosition)
        return {};

    PositionInfo info;
    info.setIsPlaying (playing);

    if (hasTimeInSamples)
        info.setTimeInSamples (position.load());

    return info;
}
} // namespace testing_support
