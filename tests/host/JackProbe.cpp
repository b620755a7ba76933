// A JACK client that plays a known stereo signal into another client's audio
// inputs, records that client's audio outputs, and checks that the recording
// is the signal itself, sample for sample, once aligned by the delay found.
//
//   vonta_jack_probe CLIENT SECONDS
//
// CLIENT must have the ports audio_in_1, audio_in_2, audio_out_1 and
// audio_out_2 (as jalv names an LV2 plug-in's ports). The JACK server is the
// one that JACK_DEFAULT_SERVER names.
#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int numChannels = 2;
constexpr size_t maximumDelay = 16384;

struct Probe
{
    jack_port_t* playPorts[numChannels] {};
    jack_port_t* recordPorts[numChannels] {};
    std::vector<float> signal[numChannels];
    std::vector<float> recording[numChannels];
    size_t position = 0;
    std::atomic<unsigned long> cycles { 0 };
    std::atomic<bool> running { false };
    std::atomic<bool> finished { false };
};

int process (jack_nframes_t numFrames, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    probe.cycles.fetch_add (1);
    const bool live = probe.running.load() && ! probe.finished.load();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (probe.playPorts[channel], numFrames));
        const auto* in = static_cast<const float*> (jack_port_get_buffer (probe.recordPorts[channel], numFrames));
        const auto& signal = probe.signal[channel];
        auto& recording = probe.recording[channel];

        for (jack_nframes_t i = 0; i < numFrames; ++i)
        {
            const auto index = probe.position + i;
            out[i] = live && index < signal.size() ? signal[index] : 0.0f;

            if (live && index < recording.size())
                recording[index] = in[i];
        }
    }

    if (live)
    {
        probe.position += numFrames;

        if (probe.position >= probe.recording[0].size())
            probe.finished = true;
    }

    return 0;
}

bool waitFor (const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}

// The delay at which the recording starts with the signal, or -1.
long findDelay (const std::vector<float>& signal, const std::vector<float>& recording)
{
    constexpr size_t probeLength = 64;

    for (size_t delay = 0; delay < maximumDelay && delay + probeLength <= recording.size(); ++delay)
    {
        size_t matching = 0;

        while (matching < probeLength && recording[delay + matching] == signal[matching])
            ++matching;

        if (matching == probeLength)
            return static_cast<long> (delay);
    }

    return -1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s CLIENT SECONDS\n", argv[0]);
        return 2;
    }

    const std::string target = argv[1];
    const auto seconds = std::atof (argv[2]);

    // A server that has just started, on a busy machine, may turn the first
    // clients away; it is asked again until it takes this one.
    jack_status_t status {};
    jack_client_t* client = nullptr;

    if (! waitFor ([&] { return (client = jack_client_open ("vonta-probe", JackNoStartServer, &status)) != nullptr; }, 60.0))
    {
        std::fprintf (stderr, "cannot reach the JACK server within 60 s (status 0x%x)\n", static_cast<unsigned> (status));
        return 1;
    }

    Probe probe;
    const auto sampleRate = jack_get_sample_rate (client);
    const auto length = static_cast<size_t> (seconds * sampleRate);
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto suffix = std::to_string (channel + 1);
        probe.playPorts[channel] = jack_port_register (client, ("play_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        probe.recordPorts[channel] = jack_port_register (client, ("record_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

        probe.signal[channel].resize (length);

        for (auto& sample : probe.signal[channel])
            sample = noise (random);

        probe.recording[channel].assign (length + maximumDelay, 0.0f);
    }

    jack_set_process_callback (client, process, &probe);

    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "cannot activate the client\n");
        return 1;
    }

    const auto portName = [&] (const char* kind, int channel) { return target + ":audio_" + kind + "_" + std::to_string (channel + 1); };

    if (! waitFor ([&] { return jack_port_by_name (client, portName ("out", numChannels - 1).c_str()) != nullptr; }, 60.0))
    {
        std::fprintf (stderr, "%s did not show its ports within 60 s\n", target.c_str());
        return 1;
    }

    // jalv registers its ports before it activates its client, and the server
    // refuses to connect the ports of an inactive client; on a busy machine
    // the gap is long. So each connection is tried until the client takes it.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto play = std::string (jack_port_name (probe.playPorts[channel]));
        const auto record = std::string (jack_port_name (probe.recordPorts[channel]));
        const auto connected = [client] (const std::string& source, const std::string& destination)
        {
            const auto result = jack_connect (client, source.c_str(), destination.c_str());
            return result == 0 || result == EEXIST;
        };

        if (! waitFor ([&] { return connected (play, portName ("in", channel)) && connected (portName ("out", channel), record); }, 60.0))
        {
            std::fprintf (stderr, "cannot connect to %s: its client did not become active within 60 s\n", target.c_str());
            return 1;
        }
    }

    // A connection takes effect at the start of the server's next cycle; a
    // cycle already under way runs on without it. The signal starts only in a
    // cycle that began after the connections were made, so that none of it is
    // played into ports that are not connected yet.
    const auto cyclesWhenConnected = probe.cycles.load();

    if (! waitFor ([&] { return probe.cycles.load() >= cyclesWhenConnected + 2; }, 60.0))
    {
        std::fprintf (stderr, "the JACK server ran no cycle within 60 s of the connections\n");
        return 1;
    }

    probe.running = true;
    const auto done = waitFor ([&] { return probe.finished.load(); }, seconds * 4.0 + 60.0);
    jack_deactivate (client);
    jack_client_close (client);

    if (! done)
    {
        std::fprintf (stderr, "the recording did not finish within %.0f s\n", seconds * 4.0 + 60.0);
        return 1;
    }

    long commonDelay = -1;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto& signal = probe.signal[channel];
        const auto& recording = probe.recording[channel];
        const auto delay = findDelay (signal, recording);

        if (delay < 0)
        {
            std::fprintf (stderr, "channel %d: the signal does not come out unchanged at any delay\n", channel + 1);
            return 1;
        }

        if (commonDelay >= 0 && delay != commonDelay)
        {
            std::fprintf (stderr, "channel %d is delayed by %ld samples, channel 1 by %ld\n", channel + 1, delay, commonDelay);
            return 1;
        }

        commonDelay = delay;

        for (size_t i = 0; i < signal.size(); ++i)
        {
            if (recording[i + static_cast<size_t> (delay)] != signal[i])
            {
                std::fprintf (stderr, "channel %d, %ld samples late, differs at sample %zu: %.9g instead of %.9g\n",
                              channel + 1, delay, i, static_cast<double> (recording[i + static_cast<size_t> (delay)]), static_cast<double> (signal[i]));
                return 1;
            }
        }
    }

    std::printf ("%zu samples at %u Hz came back unchanged, %ld samples late\n", length, sampleRate, commonDelay);
    return 0;
}
