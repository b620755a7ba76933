// Where the ad requests of a test build go: to a test's own server while it
// names one, and otherwise to a closed port on this machine, never to the
// shipped server.

#include "core/Constants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Takes a variable out of the environment for one scope and puts it back.
class WithoutVariable
{
public:
    explicit WithoutVariable (const char* variableName) : name (variableName)
    {
        if (const auto* value = std::getenv (name))
            saved = value;

        unsetenv (name);
    }

    ~WithoutVariable()
    {
        if (saved)
            setenv (name, saved->c_str(), 1);
    }

    WithoutVariable (const WithoutVariable&) = delete;
    WithoutVariable& operator= (const WithoutVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> saved;
};
} // namespace

TEST (AdEndpointsTest, AResetEndpointIsTheClosedLocalPort)
{
    struct Case
    {
        const char* name;
        void (*set) (const juce::String&);
        juce::String (*get)();
        const char* variable;
        const char* closedPort;
        bool variableSet; // as the test run sets it, to the closed port
    };

    const Case cases[] {
        { "ad request", constants::setAdEndpointUrlForTests, constants::adEndpointUrl, "VONTA_TEST_AD_ENDPOINT",
          "http://127.0.0.1:9/ad", true },
        { "view report", constants::setViewReportEndpointUrlForTests, constants::viewReportEndpointUrl,
          "VONTA_TEST_VIEW_ENDPOINT", "http://127.0.0.1:9/view", true },
        { "ad request, nothing in the environment", constants::setAdEndpointUrlForTests, constants::adEndpointUrl,
          "VONTA_TEST_AD_ENDPOINT", "http://127.0.0.1:9/ad", false },
        { "view report, nothing in the environment", constants::setViewReportEndpointUrlForTests,
          constants::viewReportEndpointUrl, "VONTA_TEST_VIEW_ENDPOINT", "http://127.0.0.1:9/view", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::optional<WithoutVariable> without;

        if (! c.variableSet)
            without.emplace (c.variable);

        EXPECT_EQ (c.get(), c.closedPort);

        c.set ("http://127.0.0.1:8123/served");
        EXPECT_EQ (c.get(), "http://127.0.0.1:8123/served");

        c.set ({});
        EXPECT_EQ (c.get(), c.closedPort);
    }
}
