#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

class PluginProcessor;

// The lo-fi sound: an eighth-order low-pass, a sample-and-hold with a 24-bit
// cut of every held value, and a second eighth-order low-pass, per channel.
// Driven only from prepareToPlay and processBlock, which the host never runs
// at the same time, so nothing here takes a lock.
class VaZeEngine
{
public:
    using Section = juce::dsp::StateVariableTPTFilter<float>;
    using Cascade = std::array<Section, 4>;

    // Resonances of the four sections, in processing order: the pole pairs of
    // an eighth-order Butterworth low-pass, 1 / (2 cos ((2k + 1) pi / 16)).
    static constexpr std::array<float, 4> sectionResonances { 0.5097956f, 0.6013449f, 0.8999762f, 2.5629156f };

    static constexpr double minimumRate = 700.0;
    static constexpr double bypassRate = 35999.5;
    static constexpr int maximumHoldFactor = 1048576;
    static constexpr double rampSeconds = 0.03;

    explicit VaZeEngine (PluginProcessor& owner);

    void update (bool reset);
    void alignToTimeline (int blockLength);
    void process (juce::AudioBuffer<float>& buffer);

    static int computeHoldFactor (double sampleRate, double rate) noexcept;
    static float quantizeTo24Bit (float value) noexcept;

    // Read-only views of the running state, for diagnostics and tests.
    int getHoldFactor() const noexcept { return holdFactor; }
    int getHoldCountdown() const noexcept { return holdCountdown; }
    double getEffectiveRate() const noexcept { return effectiveRate; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getRequestedRate() const noexcept { return requestedRate; }
    double getRampedRate() const noexcept { return rateSmoother.getCurrentValue(); }
    float getWetAmount() const noexcept { return wetSmoother.getCurrentValue(); }
    float getPreHoldCutoff() const noexcept { return lastPreHoldCutoff; }
    float getPostHoldCutoff() const noexcept { return lastPostHoldCutoff; }
    const std::vector<float>& getHeldSamples() const noexcept { return heldSamples; }
    const Cascade& getPreHoldFilters() const noexcept { return preHoldFilters; }
    const Cascade& getPostHoldFilters() const noexcept { return postHoldFilters; }
    bool isTimelineAligned() const noexcept { return timelineAligned; }
    bool isBypassed() const noexcept { return resetOnResume; }

private:
    void prepare();
    void setRate (double rate);
    void reset();
    void restart();
    void updateCutoffs (double rateInForce);
    float cutoffFor (double frequency) const noexcept;
    void setPreHoldCutoff (float cutoff);
    void setPostHoldCutoff (float cutoff);

    PluginProcessor& processor;

    Cascade preHoldFilters;
    Cascade postHoldFilters;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> rateSmoother { 1.0 };
    double requestedRate = 36000.0;
    double sampleRate = 44100.0;
    int holdFactor = 1;
    int holdCountdown = 0;
    double effectiveRate = 44100.0;
    float lastPreHoldCutoff = -1.0f;
    float lastPostHoldCutoff = -1.0f;
    std::vector<float> heldSamples;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetSmoother { 0.0f };
    bool resetOnResume = false;
    bool timelineAligned = false;
    std::int64_t expectedNextPosition = 0;
    bool firstUpdate = true;
    float seenSampleRate = 0.0f;
    int seenNumChannels = 0;
    int seenMaxBlockSize = 0;

public:
    // The rate parameter's value as the last update read it (not the ramp's);
    // the debug report prints it.
    float currentRate = 36000.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (VaZeEngine)
};
