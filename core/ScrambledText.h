#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vonta
{
// Keeps a text constant out of the binary's plain strings: the literal is
// XOR-scrambled while compiling and only the scrambled bytes are emitted.
// This hides nothing from a determined reader and is not meant to.
template <std::size_t N>
class ScrambledText
{
public:
    constexpr ScrambledText (const char (&text)[N], std::uint8_t seed) : key (seed)
    {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = static_cast<char> (static_cast<std::uint8_t> (text[i]) ^ keyAt (i));
    }

    juce::String reveal() const
    {
        std::array<char, N> plain {};

        for (std::size_t i = 0; i < N; ++i)
            plain[i] = static_cast<char> (static_cast<std::uint8_t> (bytes[i]) ^ keyAt (i));

        return juce::String::fromUTF8 (plain.data(), static_cast<int> (N - 1));
    }

private:
    constexpr std::uint8_t keyAt (std::size_t i) const
    {
        return static_cast<std::uint8_t> (key + 0x5B + 31 * i);
    }

    std::array<char, N> bytes {};
    std::uint8_t key;
};
} // namespace vonta

// The constexpr static forces the scrambling to happen at compile time.
#define VONTA_SCRAMBLED(seed, text)                                                    \
    ([] {                                                                              \
        static constexpr ::vonta::ScrambledText<sizeof (text)> scrambled { text, seed }; \
        return scrambled.reveal();                                                     \
    }())
