// Cost of the lo-fi engine per stereo frame, next to a floor: the same
// arithmetic (eight state-variable sections per channel, hold, 24-bit cut,
// mix, and during a glide the coefficients recomputed once per cascade per
// sample) written as one tight scalar loop without framework classes.
#include "core/PluginProcessor.h"
#include "core/RealtimeManager.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <xmmintrin.h>

namespace
{
// All benchmarks run at 48 kHz in blocks of 512 stereo frames, so a reported nanoseconds-per-frame
// figure is a block's time divided by 512.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr float steadyRate = 700.0f;
// The glide benchmarks switch between these two targets each block; the second is twice the first,
// so a full ramp multiplies the rate by two.
constexpr std::array<float, 2> glideRates { 700.0f, 1400.0f };

//==============================================================================
class Floor
{
public:
    // Must run before setTarget or process: it fixes the ramp length, the hold factor, both
    // coefficient sets and zeroes all filter and hold state.
    void prepare (double newSampleRate, double rate)
    {
        fs = newSampleRate;
        // At 48 kHz this is floor(1440.0) = 1440 samples, so a glide lasts 30 ms.
        rampLength = static_cast<int> (std::floor (0.03 * fs));
        target = current = clampRate (rate);
        rampCountdown = 0;

        for (size_t k = 0; k < 4; ++k)
            r2[k] = static_cast<float> (1.0 / static_cast<double> (resonances[k]));

        holdFactor = computeHoldFactor (fs, target);
        effectiveRate = fs / holdFactor;
        holdCountdown = 0;
        // The pre-hold cascade follows the lower of the held rate and the target; the post-hold
        // cascade follows the held rate alone. At 700 Hz: 48000 / 69 ≈ 695.65 Hz, so both cutoffs
        // are 0.45 × 695.65 ≈ 313.04 Hz.
        setCoefficients (pre, cutoffFor (std::min (effectiveRate, target)));
        setCoefficients (post, cutoffFor (effectiveRate));

        for (auto& channel : state)
            channel = {};

        held = {};
    }

    void setTarget (double rate)
    {
        const auto clamped = clampRate (rate);

        // A change within rounding of the larger rate counts as none, so re-sending the same value
        // starts no ramp.
        if (std::abs (clamped - target) <= 2.220446049250313e-16 * std::max (clamped, target))
            return;

        target = clamped;
        rampCountdown = rampLength;
        // Per-sample factor of a geometric ramp: from 700 to 1400 over 1440 samples, step =
        // 2^(1/1440), so current reaches the target after 1440 multiplications.
        step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / static_cast<double> (rampLength));
    }

    void process (float* const* channels, int numSamples)
    {
        const auto previousCsr = _mm_getcsr();
        // The previous control word is restored at the end, so the flags affect only this block.
        _mm_setcsr (previousCsr | 0x8040); // flush to zero, denormals are zero

        for (int i = 0; i < numSamples; ++i)
        {
            double r = target;

            if (rampCountdown > 0)
            {
                --rampCountdown;
                // The last ramp sample takes the target exactly instead of the product, so
                // rounding in step never leaves current short of or past it.
                current = rampCountdown > 0 ? current * step : target;
                r = current;
            }

            // A new input sample is held only when the countdown has run out; the hold factor is
            // recomputed then, from this sample's rate, so it stays fixed for the whole hold.
            const auto takeNew = holdCountdown < 1;
            int after = holdCountdown - 1;

            if (takeNew)
            {
                holdFactor = computeHoldFactor (fs, r);
                effectiveRate = fs / holdFactor;
                // The countdown starts at holdFactor - 1, so one sample in every holdFactor is
                // taken: 69 samples per held value at 700 Hz.
                after = holdFactor - 1;
            }

            const auto preCutoff = cutoffFor (std::min (effectiveRate, r));
            const auto postCutoff = cutoffFor (effectiveRate);

            // Coefficients are rebuilt only when the float cutoff changes. In the steady state
            // this never happens; during a glide r moves every sample.
            if (preCutoff != pre.cutoff)
                setCoefficients (pre, preCutoff);

            if (postCutoff != post.cutoff)
                setCoefficients (post, postCutoff);

            for (size_t c = 0; c < static_cast<size_t> (numChannels); ++c)
            {
                // State layout per channel: entries 0–3 and 8–11 are the two integrator states of
                // the pre-hold sections, entries 4–7 and 12–15 those of the post-hold sections.
                auto& s = state[c];
                const auto x = channels[c][i];
                auto y = x;

                for (size_t k = 0; k < 4; ++k)
                    y = section (y, pre, k, s[k], s[k + 8]);

                // The pre-hold filter runs every sample so its state stays current, but its output
                // is kept only on a taking sample.
                if (takeNew)
                    held[c] = quantize (y);

                auto z = held[c];

                for (size_t k = 0; k < 4; ++k)
                    z = section (z, post, k, s[k + 4], s[k + 12]);

                // wet is never changed from 1.0 here, so the output is z; the mix branch stays so
                // the arithmetic matches the engine's.
                channels[c][i] = wet >= 1.0f ? z : x + (z - x) * wet;
            }

            holdCountdown = after;
        }

        // Any state within ±1e-8 is zeroed once per block; the negated test also zeroes a NaN,
        // since both comparisons are false for it.
        for (auto& channel : state)
            for (auto& v : channel)
                if (! (v < -1.0e-8f || v > 1.0e-8f))
                    v = 0.0f;

        _mm_setcsr (previousCsr);
    }

private:
    struct Coefficients
    {
        float cutoff = -1.0f;
        float g = 0.0f;
        std::array<float, 4> h {};
    };

    // Reciprocals of these are taken into r2 in prepare; one value per section, shared by the pre
    // and post cascades.
    static constexpr std::array<float, 4> resonances { 0.5097956f, 0.6013449f, 0.8999762f, 2.5629156f };

    static int computeHoldFactor (double s, double r)
    {
        if (! (s > 0.0 && r > 0.0))
            return 1;

        // Samples per held value: 48000 / 700 = 68.57 rounds to 69. Results below 2 become 1
        // (every sample taken), and results are capped at 1048576; a non-positive or NaN rate also
        // gives 1.
        const auto n = std::llround (s / r);
        return n > 1048576 ? 1048576 : (n < 2 ? 1 : static_cast<int> (n));
    }

    static float quantize (float y)
    {
        // Just under 1 so that y × 2^23 stays below 2^23 and fits a signed 24-bit code.
        constexpr float top = 1.0f - 1.0f / 16777216.0f;
        y = y < -1.0f ? -1.0f : (y > top ? top : y);
        // Scales to 24-bit steps, truncates toward zero, and scales back: 0.5 stays 0.5, while
        // 1e-7 becomes 0.8388608 steps, then 0. The double product keeps the truncation exact.
        return static_cast<float> (std::trunc (static_cast<double> (y) * 8388608.0) * 1.1920928955078125e-07);
    }

    // Rates below 700 Hz are raised to 700, and rates above the sample rate are lowered to it.
    double clampRate (double rate) const { return rate < 700.0 ? 700.0 : std::min (rate, std::max (fs, 700.0)); }

    float cutoffFor (double f) const
    {
        const auto c = 0.45 * f;
        // Cutoff is 45% of the rate, at least 20 Hz and at most 45% of the sample rate, so it
        // stays below Nyquist for the tan in setCoefficients.
        return c < 20.0 ? 20.0f : static_cast<float> (std::min (c, 0.45 * fs));
    }

    void setCoefficients (Coefficients& coefficients, float cutoff)
    {
        // Pre-warped integrator gain g = tan(π·fc/fs) of a trapezoidal state-variable section;
        // h[k] folds in each section's damping term r2[k].
        const auto g = static_cast<float> (std::tan (3.141592653589793 * static_cast<double> (cutoff) / fs));
        coefficients.cutoff = cutoff;
        coefficients.g = g;

        for (size_t k = 0; k < 4; ++k)
            coefficients.h[k] = static_cast<float> (1.0 / (1.0 + static_cast<double> (r2[k] * g) + static_cast<double> (g * g)));
    }

    float section (float x, const Coefficients& coefficients, size_t k, float& s1, float& s2) const
    {
        const auto g = coefficients.g;
        // One section of the trapezoidal state-variable form: high-pass from the input and both
        // states, then band-pass and low-pass by integration, each state advanced by its
        // integrator's input. Only the low-pass output is returned.
        const auto yHP = coefficients.h[k] * (x - s1 * (g + r2[k]) - s2);
        const auto yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const auto yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        return yLP;
    }

    double fs = 48000.0;
    int rampLength = 0;
    double current = 700.0, target = 700.0, step = 1.0;
    int rampCountdown = 0;
    float wet = 1.0f;
    std::array<float, 4> r2 {};
    int holdFactor = 1, holdCountdown = 0;
    double effectiveRate = 48000.0;
    Coefficients pre, post;
    std::array<std::array<float, 16>, numChannels> state {};
    std::array<float, numChannels> held {};
};

//==============================================================================
juce::AudioBuffer<float> makeNoise()
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    // Fixed seed, so every call gives the same block of noise in [-0.5, 0.5) and the engine and
    // floor see the same input.
    juce::Random random (42);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);

    return buffer;
}

void copyInto (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source)
{
    for (int c = 0; c < numChannels; ++c)
        std::memcpy (destination.getWritePointer (c), source.getReadPointer (c), sizeof (float) * blockSize);
}

// What a host does on its audio thread when it automates the parameter.
void setRateFromHost (PluginProcessor& processor, float hz)
{
    auto* parameter = processor.rateParameter;
    // The base-class setValue takes a 0..1 value, so the rate in hertz is first mapped through the
    // parameter's own range.
    static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (parameter->convertTo0to1 (hz));
}

struct PreparedProcessor
{
    explicit PreparedProcessor (float rate)
    {
        // The rate is set before prepareToPlay so the processor prepares at it rather than at its
        // default.
        setRateFromHost (processor, rate);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // Past every ramp, into the steady state.
        for (int i = 0; i < 16; ++i)
            run();
    }

    void run()
    {
        copyInto (buffer, input);
        processor.processBlock (buffer, midi);
    }

    PluginProcessor processor;
    juce::AudioBuffer<float> input = makeNoise();
    juce::AudioBuffer<float> buffer { numChannels, blockSize };
    juce::MidiBuffer midi;
};

void setFrames (benchmark::State& state)
{
    // Counts frames (512 per iteration), so the library reports frames per second.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void EngineSteady (benchmark::State& state)
{
    PreparedProcessor p (steadyRate);

    for (auto _ : state)
    {
        p.run();
        benchmark::DoNotOptimize (p.buffer.getReadPointer (0));
    }

    setFrames (state);
}

void EngineGlide (benchmark::State& state)
{
    PreparedProcessor p (glideRates[0]);
    size_t next = 1;

    // A new target every block keeps a 30 ms ramp always under way.
    for (auto _ : state)
    {
        setRateFromHost (p.processor, glideRates[next]);
        next ^= 1;
        p.run();
        benchmark::DoNotOptimize (p.buffer.getReadPointer (0));
    }

    setFrames (state);
}

void EngineBypass (benchmark::State& state)
{
    // In the floor's arithmetic, 48000 / 36000 rounds to 1, a hold of one sample.
    PreparedProcessor p (36000.0f);

    for (auto _ : state)
    {
        p.run();
        benchmark::DoNotOptimize (p.buffer.getReadPointer (0));
    }

    setFrames (state);
}

void FloorSteady (benchmark::State& state)
{
    Floor floor;
    floor.prepare (sampleRate, steadyRate);
    const auto input = makeNoise();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (auto _ : state)
    {
        copyInto (buffer, input);
        floor.process (buffer.getArrayOfWritePointers(), blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setFrames (state);
}

void FloorGlide (benchmark::State& state)
{
    Floor floor;
    floor.prepare (sampleRate, glideRates[0]);
    const auto input = makeNoise();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    size_t next = 1;

    for (auto _ : state)
    {
        floor.setTarget (glideRates[next]);
        next ^= 1;
        copyInto (buffer, input);
        floor.process (buffer.getArrayOfWritePointers(), blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setFrames (state);
}

BENCHMARK (EngineSteady)->Unit (benchmark::kMicrosecond);
BENCHMARK (FloorSteady)->Unit (benchmark::kMicrosecond);
BENCHMARK (EngineGlide)->Unit (benchmark::kMicrosecond);
BENCHMARK (FloorGlide)->Unit (benchmark::kMicrosecond);
BENCHMARK (EngineBypass)->Unit (benchmark::kMicrosecond);

//==============================================================================
// Keeps the fastest repetition of each benchmark for the summary: on a shared
// machine the minimum is the figure that noise disturbs least.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            // Only individual repetitions are considered; mean, median and deviation rows and
            // failed runs are skipped.
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;

            // Accumulated seconds over iterations gives time per block; dividing by 512 and
            // scaling by 1e9 gives nanoseconds per frame.
            const auto nsPerFrame = run.real_accumulated_time * 1.0e9 / static_cast<double> (run.iterations) / blockSize;
            const auto name = run.run_name.function_name;
            const auto found = nsPerFrame_.find (name);

            // Repetitions share one function name, so this keeps the smallest figure seen for each
            // benchmark.
            if (found == nsPerFrame_.end() || nsPerFrame < found->second)
                nsPerFrame_[name] = nsPerFrame;
        }
    }

    double get (const std::string& name) const
    {
        const auto found = nsPerFrame_.find (name);
        // 0.0 for a benchmark that never reported, as when a filter excluded it; main prints no
        // row for a zero.
        return found == nsPerFrame_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> nsPerFrame_;
};

// The floor is only a fair floor if it computes what the engine computes.
bool floorMatchesEngine()
{
    PluginProcessor processor;
    setRateFromHost (processor, steadyRate);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    Floor floor;
    // Takes the rate back from the parameter, so the floor starts from the value the parameter
    // holds after its 0..1 round trip, not from the literal 700.
    floor.prepare (sampleRate, static_cast<double> (processor.rateParameter->get()));

    const auto input = makeNoise();
    juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
    juce::MidiBuffer midi;

    // 32 blocks is 16384 samples, past the 1440-sample ramp, and the comparison is bit-for-bit, so
    // any difference in arithmetic or order fails it.
    for (int block = 0; block < 32; ++block)
    {
        copyInto (a, input);
        copyInto (b, input);
        processor.processBlock (a, midi);
        floor.process (b.getArrayOfWritePointers(), blockSize);

        for (int c = 0; c < numChannels; ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * blockSize) != 0)
                return false;
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor writes its settings file under HOME; keep that out of the
    // real one.
    char homeTemplate[] = "/tmp/vonta-bench-XXXXXX";
    // mkdtemp replaces the X's with a new directory's name, or returns null; HOME is changed only
    // when the directory exists.
    const auto* home = mkdtemp (homeTemplate);

    if (home != nullptr)
        setenv ("HOME", home, 1);

    int result = 0;

    {
        // Scoped so that JUCE and everything made under it end before the temporary home is
        // removed.
        juce::ScopedJuceInitialiser_GUI juce;

        std::vector<char*> arguments (argv, argv + argc);
        std::string repetitions = "--benchmark_repetitions=5";

        // Five repetitions unless the caller chose a count; the summary's minimum needs more than
        // one.
        if (std::none_of (arguments.begin(), arguments.end(), [] (const char* a) { return std::strncmp (a, "--benchmark_repetitions", 23) == 0; }))
            arguments.push_back (repetitions.data());

        auto count = static_cast<int> (arguments.size());
        // Initialize may remove the arguments it consumes, so count is passed by address and used
        // afterwards.
        benchmark::Initialize (&count, arguments.data());

        if (benchmark::ReportUnrecognizedArguments (count, arguments.data()))
            return 1;

        SummaryReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        benchmark::Shutdown();

        const auto steady = reporter.get ("EngineSteady");
        const auto steadyFloor = reporter.get ("FloorSteady");
        const auto glide = reporter.get ("EngineGlide");
        const auto glideFloor = reporter.get ("FloorGlide");
        const auto bypass = reporter.get ("EngineBypass");
        const auto matches = floorMatchesEngine();

        std::printf ("\nPer stereo frame at 48 kHz in blocks of 512 (fastest repetition):\n");
        std::printf ("  %-22s %9s %9s %7s %7s\n", "", "engine", "floor", "ratio", "target");

        if (steady > 0.0 && steadyFloor > 0.0)
            std::printf ("  %-22s %7.2f ns %7.2f ns %7.2f %7s\n", "steady, 700 Hz", steady, steadyFloor, steady / steadyFloor, "<= 2.0");

        if (glide > 0.0 && glideFloor > 0.0)
            std::printf ("  %-22s %7.2f ns %7.2f ns %7.2f %7s\n", "glide, 700-1400 Hz", glide, glideFloor, glide / glideFloor, "<= 4.0");

        if (bypass > 0.0)
            std::printf ("  %-22s %7.2f ns\n", "bypass", bypass);

        std::printf ("  floor output equals engine output: %s\n", matches ? "yes" : "NO");
        // Exit code 2 marks a floor that no longer computes the engine's output, so the ratios
        // above would not compare like with like.
        result = matches ? 0 : 2;
    }

    if (home != nullptr)
        juce::File (home).deleteRecursively();

    return result;
}
