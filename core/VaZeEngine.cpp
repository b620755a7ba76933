/*
 * Holds each filtered input sample for a whole number of samples, which in effect lowers the
 * sample rate to the sample rate divided by the hold factor, with lowpass cascades before and
 * after the hold and a dry/wet ramp. update reads the processor's atomics and chooses between a
 * full rebuild (prepare), a retarget of the smoothers (setRate) and a restart. process steps a
 * rate ramp and a wet ramp per sample, and the hold factor and cut-offs follow the smoothed rate.
 * alignToTimeline sets the countdown so that samples are taken at timeline positions divisible by
 * the hold factor.
 */
#include "core/VaZeEngine.h"

#include "core/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double cutoffRatio = 0.45;
constexpr double minimumCutoff = 20.0;

bool isUsable (float value) noexcept
{
    return std::isfinite (value) && value > 0.0f;
}
} // namespace

VaZeEngine::VaZeEngine (PluginProcessor& owner) : processor (owner)
{
}

//==============================================================================
int VaZeEngine::computeHoldFactor (double sampleRate, double rate) noexcept
{
    // A zero, negative or NaN input fails this test and gives 1, which holds nothing.
    if (! (sampleRate > 0.0 && rate > 0.0))
        return 1;

    const auto ratio = sampleRate / rate;

    // Anything at or beyond the half-way point above the largest factor rounds
    // to at least one more than it; deciding that before llround keeps an
    // infinite ratio out of it.
    if (! (ratio < static_cast<double> (maximumHoldFactor) + 0.5))
        return maximumHoldFactor;

    const auto rounded = std::llround (ratio);
    // For example, 48000 Hz at a rate of 12000 gives 4; at 30000 the ratio 1.6 rounds to 2; at
    // 40000 the ratio 1.2 rounds to 1, and a factor below 2 lets every sample pass.
    return rounded < 2 ? 1 : static_cast<int> (rounded);
}

float VaZeEngine::quantizeTo24Bit (float value) noexcept
{
    // nextafterf (1, 0), spelled out so that the audio thread never meets a
    // guarded static on its first call.
    constexpr float largestBelowOne = 1.0f - 1.0f / 16777216.0f;

    auto clipped = value;

    if (clipped < -1.0f)
        clipped = -1.0f;

    if (clipped > largestBelowOne)
        clipped = largestBelowOne;

    // Truncates toward zero onto a grid of 2^-23 steps: -1 stays -1, while 2.0 is clipped to just
    // under 1, becomes 8388607.5, truncates to 8388607 and comes out as 1 − 2^-23.
    return static_cast<float> (std::trunc (static_cast<double> (clipped) * 8388608.0) * 1.1920928955078125e-07);
}

//==============================================================================
void VaZeEngine::update (bool shouldReset)
{
    auto rate = processor.rateParameter != nullptr ? processor.rateParameter->get() : currentRate;
    auto newSampleRate = processor.sampleRate.load();
    const auto newNumChannels = processor.numChannels.load();
    const auto newMaxBlockSize = processor.maxBlockSize.load();
    const auto hostIsAudacity = processor.hostIsAudacity.load();

    // A parameter that is not a finite number (a host can send one) would turn
    // every filter state into NaN for good; the last good rate stays instead.
    if (! std::isfinite (rate))
        rate = currentRate;

    // The same for a sample rate that cannot be one: filters and ramps are
    // built from it.
    if (! isUsable (newSampleRate))
        newSampleRate = isUsable (seenSampleRate) ? seenSampleRate : static_cast<float> (sampleRate);

    auto rateChanged = false;
    auto formatChanged = false;

    // The comparisons only mean something after a first call; the first call always prepares.
    if (! firstUpdate)
    {
        rateChanged = rate != currentRate;
        formatChanged = newSampleRate != seenSampleRate || newNumChannels != seenNumChannels;
    }

    seenSampleRate = newSampleRate;
    seenNumChannels = newNumChannels;
    seenMaxBlockSize = newMaxBlockSize;
    currentRate = rate;

    // A new sample rate or channel count rebuilds filters and buffers; a new rate alone only
    // retargets the smoothers, so the change ramps instead of jumping.
    if (firstUpdate || formatChanged)
        prepare();
    else if (rateChanged)
        setRate (static_cast<double> (currentRate));

    // On the first call this is skipped because prepare has just restarted everything.
    if (shouldReset && ! firstUpdate)
        restart();

    // A reset requested through the processor's flag is served here and the flag cleared; the
    // Audacity flag is only honoured when the host is Audacity.
    if (! firstUpdate && processor.resetRequested.load())
    {
        restart();
        processor.resetRequested.exchange (false);
    }

    if (hostIsAudacity && ! firstUpdate && processor.audacityResetRequested.load())
    {
        restart();
        processor.audacityResetRequested.exchange (false);
    }

    firstUpdate = false;
}

void VaZeEngine::prepare()
{
    // setRate runs while sampleRate still holds the old value, so its clamp uses the old sample
    // rate; the clamp is redone below once the new one is known.
    setRate (static_cast<double> (currentRate));

    juce::dsp::ProcessSpec spec;
    spec.sampleRate = static_cast<double> (seenSampleRate);
    spec.maximumBlockSize = static_cast<juce::uint32> (std::max (seenMaxBlockSize, 1));
    spec.numChannels = static_cast<juce::uint32> (std::max (seenNumChannels, 1));
    sampleRate = spec.sampleRate;

    for (auto* cascade : { &preHoldFilters, &postHoldFilters })
    {
        for (size_t k = 0; k < cascade->size(); ++k)
        {
            auto& section = (*cascade)[k];
            section.prepare (spec);
            section.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            section.setResonance (sectionResonances[k]);
        }
    }

    heldSamples.assign (spec.numChannels, 0.0f);

    // The ramps are rebuilt for the new sample rate, and the rate ramp is then jumped to its
    // target, so a format change never sweeps.
    rateSmoother.reset (sampleRate, rampSeconds);

    requestedRate = requestedRate < minimumRate ? minimumRate : std::min (requestedRate, std::max (sampleRate, minimumRate));
    rateSmoother.setCurrentAndTargetValue (requestedRate);

    holdFactor = computeHoldFactor (sampleRate, requestedRate);
    effectiveRate = sampleRate / holdFactor;

    const auto preHoldCutoff = cutoffFor (std::min (effectiveRate, requestedRate));
    const auto postHoldCutoff = cutoffFor (effectiveRate);
    holdCountdown = 0;
    setPreHoldCutoff (preHoldCutoff);
    setPostHoldCutoff (postHoldCutoff);

    wetSmoother.reset (sampleRate, rampSeconds);

    resetOnResume = false;

    restart();
}

void VaZeEngine::setRate (double rate)
{
    // Clamped to at least minimumRate and at most the sample rate, unless the sample rate is
    // itself below minimumRate.
    requestedRate = rate < minimumRate ? minimumRate : std::min (rate, std::max (sampleRate, minimumRate));

    // SmoothedValue restarts its ramp on any difference at all; a value that is
    // the target in all but the last bit must leave a running ramp alone.
    if (! juce::approximatelyEqual (requestedRate, rateSmoother.getTargetValue()))
        rateSmoother.setTargetValue (requestedRate);

    // The unclamped rate decides: at or above bypassRate the wet amount ramps to 0, below it to 1;
    // once that ramp rests at 0, process stops touching the audio.
    const auto wetTarget = rate >= bypassRate ? 0.0f : 1.0f;

    if (! juce::approximatelyEqual (wetTarget, wetSmoother.getTargetValue()))
        wetSmoother.setTargetValue (wetTarget);
}

void VaZeEngine::reset()
{
    for (auto* cascade : { &preHoldFilters, &postHoldFilters })
        for (auto& section : *cascade)
            section.reset();

    std::fill (heldSamples.begin(), heldSamples.end(), 0.0f);

    // The rate ramp jumps to its target and the hold factor follows at once, so processing after a
    // reset starts at the final rate with a fresh hold.
    rateSmoother.setCurrentAndTargetValue (rateSmoother.getTargetValue());

    holdFactor = computeHoldFactor (sampleRate, rateSmoother.getTargetValue());
    effectiveRate = sampleRate / holdFactor;
    holdCountdown = 0;
}

void VaZeEngine::restart()
{
    reset();
    wetSmoother.setCurrentAndTargetValue (wetSmoother.getTargetValue());
    // Dropping the alignment makes the next alignToTimeline set the countdown afresh from the play
    // position.
    timelineAligned = false;
}

//==============================================================================
float VaZeEngine::cutoffFor (double frequency) const noexcept
{
    // For example, an effective rate of 12000 gives a cut-off of 5400 Hz; below about 44 Hz the 20
    // Hz floor applies, and the ceiling is 0.45 of the sample rate.
    const auto cutoff = cutoffRatio * frequency;

    if (cutoff < minimumCutoff)
        return static_cast<float> (minimumCutoff);

    return static_cast<float> (std::min (cutoff, cutoffRatio * sampleRate));
}

void VaZeEngine::setPreHoldCutoff (float cutoff)
{
    for (auto& section : preHoldFilters)
        section.setCutoffFrequency (cutoff);

    lastPreHoldCutoff = cutoff;
}

void VaZeEngine::setPostHoldCutoff (float cutoff)
{
    for (auto& section : postHoldFilters)
        section.setCutoffFrequency (cutoff);

    lastPostHoldCutoff = cutoff;
}

void VaZeEngine::updateCutoffs (double rateInForce)
{
    // The pre-hold filter follows the lower of the effective and smoothed rates: at 48000 Hz a
    // rate of 20000 gives factor 2 and an effective rate of 24000, so pre-hold cuts at 9000 Hz and
    // post-hold at 10800 Hz.
    const auto preHoldCutoff = cutoffFor (std::min (effectiveRate, rateInForce));
    const auto postHoldCutoff = cutoffFor (effectiveRate);

    // Each new cut-off costs a tangent per section, so only real changes count.
    if (preHoldCutoff != lastPreHoldCutoff)
        setPreHoldCutoff (preHoldCutoff);

    if (postHoldCutoff != lastPostHoldCutoff)
        setPostHoldCutoff (postHoldCutoff);
}

//==============================================================================
void VaZeEngine::alignToTimeline (int blockLength)
{
    // Without a play head, a position or playback, the alignment is dropped and the countdown runs
    // freely.
    auto* playHead = processor.getPlayHead();
    const auto position = playHead != nullptr ? playHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    const auto timeInSamples = position.hasValue() && position->getIsPlaying() ? position->getTimeInSamples()
                                                                                : juce::Optional<std::int64_t>();

    if (! timeInSamples.hasValue())
    {
        timelineAligned = false;
        return;
    }

    const auto p = *timeInSamples;
    const auto n = static_cast<std::int64_t> (std::max (blockLength, 0));

    // Positions are signed (a host may start before zero) and may lie anywhere
    // in their range: the distance is taken as the larger minus the smaller,
    // which as an unsigned number is exact for any two of them.
    const auto larger = std::max (expectedNextPosition, p);
    const auto smaller = std::min (expectedNextPosition, p);
    const auto distance = static_cast<std::uint64_t> (larger) - static_cast<std::uint64_t> (smaller);

    // Realigns on the first aligned block, or when the position lies more than one block from
    // where this block was expected to start; continuous playback keeps its running countdown.
    if (! timelineAligned || distance > static_cast<std::uint64_t> (n))
    {
        const auto g = static_cast<std::int64_t> (holdFactor);
        // The position is reduced to 0..g−1 even when negative: with g = 4, p = 10 gives v = 2 and
        // a countdown of 2, while p = −3 gives v = 1 and a countdown of 3; either way the next
        // sample taken lies at a position divisible by 4.
        const auto v = ((p % g) + g) % g;
        holdCountdown = v == 0 ? 0 : static_cast<int> (g - v);
    }

    // At the very end of the range the next position stays at the end.
    expectedNextPosition = p > std::numeric_limits<std::int64_t>::max() - n ? std::numeric_limits<std::int64_t>::max()
                                                                            : p + n;
    timelineAligned = true;
}

//==============================================================================
void VaZeEngine::process (juce::AudioBuffer<float>& buffer)
{
    // Buffer channels beyond those prepared are left as they came.
    const auto numChannels = std::min (static_cast<int> (heldSamples.size()), buffer.getNumChannels());

    if (numChannels < 1)
        return;

    // Once the wet ramp rests at 0, the buffer passes untouched, and the filters are cleared when
    // processing resumes so that no stale state sounds.
    if (! wetSmoother.isSmoothing() && wetSmoother.getTargetValue() <= 0.0f)
    {
        resetOnResume = true;
        return;
    }

    if (resetOnResume)
    {
        reset();
        resetOnResume = false;
    }

    auto* const* channelData = buffer.getArrayOfWritePointers();
    const auto numSamples = buffer.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto r = rateSmoother.getNextValue();
        const auto w = wetSmoother.getNextValue();

        const auto takeNewValue = holdCountdown < 1;
        int countdownAfter = 0;

        // A new hold factor is taken only when a new sample is held, so a rate change never cuts a
        // running hold short; the countdown then covers the following factor minus one samples.
        if (takeNewValue)
        {
            holdFactor = computeHoldFactor (sampleRate, r);
            effectiveRate = sampleRate / holdFactor;
            countdownAfter = holdFactor - 1;
        }
        else
        {
            countdownAfter = holdCountdown - 1;
        }

        updateCutoffs (r);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = channelData[c][i];
            auto y = x;

            for (auto& section : preHoldFilters)
                y = section.processSample (c, y);

            auto& held = heldSamples[static_cast<size_t> (c)];

            if (takeNewValue)
                held = quantizeTo24Bit (y);

            auto z = held;

            for (auto& section : postHoldFilters)
                z = section.processSample (c, z);

            // At full wet, the held and post-filtered value replaces the input; otherwise it is
            // crossfaded with the dry input by w.
            channelData[c][i] = w >= 1.0f ? z : x + (z - x) * w;
        }

        holdCountdown = countdownAfter;
    }

    // After each block, snapToZero flushes filter states small enough to be denormal.
    for (auto* cascade : { &preHoldFilters, &postHoldFilters })
        for (auto& section : *cascade)
            section.snapToZero();
}
