#include "core/SettingsFileKeeper.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
#if VONTA_TEST_HOOKS
std::atomic<bool>& failsForTests()
{
    static std::atomic<bool> fails { [] {
        const auto* told = std::getenv ("VONTA_TEST_KEEPING_ASIDE_FAILS");
        return told != nullptr && std::strcmp (told, "1") == 0;
    }() };
    return fails;
}

bool keepingAsideFails() { return failsForTests(); }
#else
constexpr bool keepingAsideFails() { return false; }
#endif

juce::File asideFileFor (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);
}
} // namespace

#if VONTA_TEST_HOOKS
void SettingsFileKeeper::setFailsForTests (bool fails)
{
    failsForTests() = fails;
}
#endif

bool SettingsFileKeeper::moveAside (const juce::File& file)
{
    return ! keepingAsideFails() && file.moveFileTo (asideFileFor (file));
}

bool SettingsFileKeeper::copyAside (const juce::File& file)
{
    return ! keepingAsideFails() && file.copyFileTo (asideFileFor (file));
}
