/*
 * Turns the compiler's build date and time texts into a phrase that says how long ago the build
 * was made, as seen from a given moment on the local clock. The texts are parsed into milliseconds
 * in local time. Both moments are then compared by calendar date. A build from the same day gets a
 * gap in seconds, minutes or hours. Builds up to five days back, or one day ahead, get a named day
 * with the clock time, and any other build gets a plain date.
 */
#include "core/BuildDate.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace
{
// Three letters per month, in calendar order, so a month's index is its position in this text
// divided by 3.
constexpr const char* monthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";

int readNumber (const juce::String& token)
{
    return std::atoi (token.toRawUTF8());
}

// Milliseconds since 1970 of the build, read as local time; 0 when the texts
// are not in the compiler's format.
juce::int64 parseBuildTime (const juce::String& dateText, const juce::String& timeText)
{
    // Days below 10 come with two spaces before them.
    auto dateTokens = juce::StringArray::fromTokens (dateText, " ", "");

    // Walks backwards so that removing a token does not shift the ones still to be checked. For
    // "Nov  2 2026" the empty token between the two spaces goes, and three tokens remain.
    for (int i = dateTokens.size(); --i >= 0;)
        if (dateTokens[i].trim().isEmpty())
            dateTokens.remove (i);

    const auto timeTokens = juce::StringArray::fromTokens (timeText, ":", "");

    if (dateTokens.size() != 3 || timeTokens.size() != 3)
        return 0;

    const auto& month = dateTokens[0];
    const auto monthPosition = juce::String (monthNames).indexOf (month);

    // The multiple-of-3 test rejects a match that straddles two names, such as "anF" at position
    // 1. "Nov" is found at 30, which gives month 10.
    if (month.length() != 3 || monthPosition < 0 || monthPosition % 3 != 0)
        return 0;

    std::tm build {};
    build.tm_sec = readNumber (timeTokens[2]);
    build.tm_min = readNumber (timeTokens[1]);
    build.tm_hour = readNumber (timeTokens[0]);
    build.tm_mday = readNumber (dateTokens[1]);
    build.tm_mon = monthPosition / 3;
    build.tm_year = readNumber (dateTokens[2]) - 1900;
    // -1 lets mktime decide whether daylight saving applies on that date.
    build.tm_isdst = -1;

    return static_cast<juce::int64> (std::mktime (&build)) * 1000;
}

std::tm toLocalTime (juce::int64 milliseconds)
{
    const auto seconds = static_cast<std::time_t> (milliseconds / 1000);
    std::tm local {};

    // If the conversion fails, a default-initialised tm is returned instead of whatever
    // localtime_r left behind.
    if (localtime_r (&seconds, &local) == nullptr)
        local = std::tm {};

    return local;
}

// Midnight of the same calendar date, in milliseconds, so that two moments can be compared by date
// alone.
juce::int64 startOfDay (const std::tm& local)
{
    std::tm midnight {};
    midnight.tm_mday = local.tm_mday;
    midnight.tm_mon = local.tm_mon;
    midnight.tm_year = local.tm_year;
    midnight.tm_isdst = -1;
    return static_cast<juce::int64> (std::mktime (&midnight)) * 1000;
}

juce::String formatTimeOfDay (const std::tm& local)
{
    // Uses a 12-hour clock: hour 0 shows as 12am, and hour 13 with minute 5 shows as 1:05pm.
    auto hour = local.tm_hour % 12;

    if (hour == 0)
        hour = 12;

    return juce::String (hour) + ":" + juce::String (local.tm_min).paddedLeft ('0', 2)
         + (local.tm_hour >= 12 ? "pm" : "am");
}

juce::String describeToday (juce::int64 buildMs, juce::int64 nowMs, const juce::String& timeOfDay)
{
    const auto difference = nowMs - buildMs;
    const auto seconds = std::abs (difference) / 1000;

    juce::String relative;

    // The thresholds apply to the absolute gap, and minutes and hours are truncated: 90 seconds
    // reads "a minute", 3000 reads "50 minutes" and 7300 reads "2 hours".
    if (seconds < 45)
        relative = "a few seconds";
    else if (seconds < 120)
        relative = "a minute";
    else if (seconds < 3600)
        relative = juce::String (seconds / 60) + " minutes";
    else if (seconds < 7200)
        relative = "an hour";
    else
        relative = juce::String (seconds / 3600) + " hours";

    // Clocks a fraction of a second apart should not put the build in the future.
    relative = difference <= -1000 ? "in " + relative : relative + " ago";

    // Only a gap of an hour or more adds the clock time, e.g. "Today - 2 hours ago at 1:05pm".
    if (seconds > 3599)
        return "Today - " + relative + " at " + timeOfDay;

    return "Today - " + relative;
}
} // namespace

juce::String buildDateText()
{
    return __DATE__;
}

juce::String buildTimeText()
{
    return __TIME__;
}

juce::String getBuildDateDescription()
{
    return getBuildDateDescription (buildDateText(), buildTimeText(), juce::Time::currentTimeMillis());
}

juce::String getBuildDateDescription (const juce::String& dateText, const juce::String& timeText, juce::int64 nowMs)
{
    const auto buildMs = parseBuildTime (dateText, timeText);

    // 0 marks texts that did not parse.
    if (buildMs == 0)
        return "Unknown";

    const auto build = toLocalTime (buildMs);
    const auto now = toLocalTime (nowMs);

    // Days between the two calendar dates. Midnights are 23 or 25 hours apart
    // around daylight-saving changes, hence the rounding; halves go to even.
    const auto days = static_cast<int> (std::nearbyint (static_cast<double> (startOfDay (now) - startOfDay (build))
                                                        * 0.001 / 86400.0));
    const auto timeOfDay = formatTimeOfDay (build);

    // -1 is a build dated tomorrow on the local calendar. More than 5 days back, or more than one
    // day ahead, falls through to the plain date below.
    switch (days)
    {
        case -1: return "Tomorrow - at " + timeOfDay;
        case 0:  return describeToday (buildMs, nowMs, timeOfDay);
        case 1:  return "Yesterday - at " + timeOfDay;
        case 2:  return "Two Days Ago - at " + timeOfDay;
        case 3:  return "Three Days Ago - at " + timeOfDay;
        case 4:  return "Four Days Ago - at " + timeOfDay;
        case 5:  return "Five Days Ago - at " + timeOfDay;
        default: break;
    }

    // The clamp keeps the pointer into monthNames within its twelve names. The result reads e.g.
    // "Nov 2, 2026".
    const auto monthIndex = juce::jlimit (0, 11, build.tm_mon);
    return juce::String (monthNames + monthIndex * 3, 3) + " " + juce::String (build.tm_mday) + ", "
         + juce::String (build.tm_year + 1900);
}
