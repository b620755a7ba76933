#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace testing_support
{
// A host transport that a test moves by hand.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    void setPlaying (bool shouldPlay) { playing = shouldPlay; }
    void setPositionInSamples (std::int64_t samples) { position = samples; }
    void advance (std::int64_t samples) { position += samples; }

    // A host that answers without a position, or without a time in samples.
    void setHasPosition (bool shouldHave) { hasPosition = shouldHave; }
    void setHasTimeInSamples (bool shouldHave) { hasTimeInSamples = shouldHave; }

private:
    std::atomic<bool> playing { false };
    std::atomic<std::int64_t> position { 0 };
    std::atomic<bool> hasPosition { true };
    std::atomic<bool> hasTimeInSamples { true };
};
} // namespace testing_support
