#include "StateTesting.h"

#include "core/Constants.h"
#include "core/StateCoordinator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace state_testing;

namespace
{
// The rate parameter with a hook on every stored value, so that a test can
// land another thread's change at the moment a value has just been stored.
class HookedRateParameter : public juce::AudioParameterFloat
{
public:
    HookedRateParameter()
        : juce::AudioParameterFloat (juce::ParameterID { "VaZe_rateHz", 1 }, "Rate", makeRange(), constants::maximumRateHz)
    {
    }

    std::function<void()> afterEachStore;

private:
    static juce::NormalisableRange<float> makeRange()
    {
        juce::NormalisableRange<float> range (constants::minimumRateHz, constants::maximumRateHz);
        range.setSkewForCentre (constants::rateCentreHz);
        return range;
    }

    void valueChanged (float) override
    {
        if (afterEachStore)
            afterEachStore();
    }
};

void setFromAnotherThread (juce::AudioParameterFloat& parameter, float rateHz)
{
    std::thread host ([&] { parameter.setValueNotifyingHost (parameter.convertTo0to1 (rateHz)); });
    host.join();
}
} // namespace

// A host rate stored right after a restore has set its own is the newer word
// on the rate: saves from then on carry it, not the restore's, although the
// restore's bytes are still pending.
TEST (StateCoordinatorTest, AHostRateLandingJustAfterARestoreSetsItsRateIsWhatSavesCarry)
{
    HookedRateParameter rate;
    PresetState presetState (false, "Default Preset");
    StateCoordinator coordinator (rate, presetState);

    std::atomic<bool> hostHasSpoken { false };
    rate.afterEachStore = [&]
    {
        if (! hostHasSpoken.exchange (true))
            setFromAnotherThread (rate, 9000.0f);
    };

    const auto blob = stateBlob (2000.0f, false, "Restored");
    StateCoordinator::Change change;
    change.rateHz = 2000.0f;
    change.preset = PresetState (false, "Restored");
    coordinator.keepRestore (blob.getData(), blob.getSize(), change);

    ASSERT_TRUE (hostHasSpoken.load());
    ASSERT_NEAR (rate.get(), 9000.0f, 0.01f);

    juce::MemoryBlock saved;
    StateCoordinator::writeSave (coordinator.readForSave(), saved);
    const auto state = readBlob (saved);
    ASSERT_TRUE (state.valid);
    EXPECT_NEAR (state.rate, 9000.0f, 0.01f);
    EXPECT_EQ (state.name, "Restored");
}

// Until anything else happens, the host gets back the very bytes it gave,
// also where the parameter could not hold the blob's rate exactly.
TEST (StateCoordinatorTest, ARestoreIsHandedBackAsItCameWhileItsRateStands)
{
    for (const auto rateHz : { 700.0f, 1234.567f, 4400.0f, 35999.9f, 36000.0f })
    {
        SCOPED_TRACE (rateHz);
        HookedRateParameter rate;
        PresetState presetState (false, "Default Preset");
        StateCoordinator coordinator (rate, presetState);

        const auto blob = stateBlob (rateHz, true, "Restored");
        StateCoordinator::Change change;
        change.rateHz = rateHz;
        change.preset = PresetState (true, "Restored");
        coordinator.keepRestore (blob.getData(), blob.getSize(), change);

        juce::MemoryBlock saved;
        StateCoordinator::writeSave (coordinator.readForSave(), saved);
        EXPECT_EQ (saved, blob);
    }
}
