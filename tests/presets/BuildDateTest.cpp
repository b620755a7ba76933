/*
 * Checks getBuildDateDescription, which turns a date text, a time text and a current time in
 * milliseconds into a phrase. The phrase may be relative ("Today - 5 hours ago at 12:36am",
 * "Yesterday - at 11:59pm"), a plain date, or "Unknown". Each case gives the current moment as
 * local clock fields, which localMs turns into milliseconds with mktime. mktime reads them in the
 * zone that useZone set through TZ and tzset, and TearDown restores the zone the process started
 * with. The cases cover same-day spans, builds ahead of now, calendar days across daylight-saving
 * changes, and malformed texts.
 */
#include "core/BuildDate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
struct LocalTime
{
    int year, month, day, hour, minute, second;
};

// mktime reads the fields as local time in the current TZ, and tm_isdst of -1 lets it decide
// whether daylight saving applies. Its result is in seconds, so it is scaled to milliseconds.
juce::int64 localMs (const LocalTime& t)
{
    std::tm fields {};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    fields.tm_isdst = -1;
    return static_cast<juce::int64> (std::mktime (&fields)) * 1000;
}

struct Case
{
    const char* date;
    const char* time;
    LocalTime now;
    // Added to the whole-second moment, so a case can land just before or after the edge of a
    // second.
    int extraMs;
    const char* expected;
};

// Puts the process into a time zone for the length of a test.
class BuildDateTest : public ::testing::Test
{
protected:
    // Puts TZ back, or removes it if it was unset, then calls tzset so later code reads the
    // restored zone.
    void TearDown() override
    {
        if (hadZone)
            ::setenv ("TZ", previousZone.toRawUTF8(), 1);
        else
            ::unsetenv ("TZ");

        ::tzset();
    }

    void useZone (const char* zone)
    {
        ::setenv ("TZ", zone, 1);
        ::tzset();
    }

    void expectPhrases (const std::vector<Case>& cases) const
    {
        for (const auto& c : cases)
            EXPECT_EQ (getBuildDateDescription (c.date, c.time, localMs (c.now) + c.extraMs), c.expected)
                << c.date << " " << c.time;
    }

private:
    // Read when the fixture is built, before any useZone. The text is copied into previousZone
    // because the pointer getenv returns may not stay valid after setenv.
    const char* zoneAtStart = std::getenv ("TZ");
    bool hadZone = zoneAtStart != nullptr;
    juce::String previousZone = juce::String::fromUTF8 (zoneAtStart != nullptr ? zoneAtStart : "");
};
} // namespace

TEST_F (BuildDateTest, TheSameDayIsToldInSecondsMinutesOrHours)
{
    // A POSIX zone three hours ahead of UTC with no daylight saving.
    useZone ("XYZ-3");

    // Build at 00:36:17. 44.999 s later is still "a few seconds", and 45 s is "a minute". 90 s is
    // still "a minute" and 120 s is "2 minutes", so minutes round down. 59:59.999 is "59 minutes",
    // and exactly 60 minutes starts "an hour".
    expectPhrases ({
        { "Nov 21 2026", "00:36:17", { 2026, 11, 21, 0, 36, 47 }, 0, "Today - a few seconds ago" },
        { "Nov 21 2026", "00:36:17", { 2026, 11, 21, 0, 37, 1 }, 999, "Today - a few seconds ago" },
        { "Nov 21 2026", "00:36:17", { 2026, 11, 21, 0, 37, 2 }, 0, "Today - a minute ago" },
        { "Nov 21 2026", "00:36:17", { 2026, 11, 21, 0, 37, 47 }, 0, "Today - a minute ago" },
        { "Nov 21 2026", "00:36:17", { 2026, 11, 21, 0, 38, 17 }, 0, "Today - 2 minutes ago" },
        { "Nov 21 2026", "00:36:17", { 2026, 11, 21, 1, 35, 17 }, 0, "Today - 59 minutes ago" },
        { "Nov 21 2026", "00:36:17", { 2026, 11, 21, 1, 36, 16 }, 999, "Today - 59 minutes ago" },
        { "Nov 21 2026", "00:36:17", { 2026, 11, 21, 1, 36, 17 }, 0, "Today - an hour ago at 12:36am" },
        { "Nov 21 2026", "00:36:17", { 2026, 11, 21, 2, 6, 17 }, 0, "Today - an hour ago at 12:36am" },
        { "Nov 21 2026", "00:36:17", { 2026, 11, 21, 5, 36, 17 }, 0, "Today - 5 hours ago at 12:36am" },
        { "Nov 21 2026", "00:36:17", { 2026, 11, 21, 23, 59, 59 }, 0, "Today - 23 hours ago at 12:36am" },
    });
}

TEST_F (BuildDateTest, ABuildInTheFutureIsSaidToCome)
{
    useZone ("XYZ-3");

    // Build at 12:05:00. With now 0.999 s earlier it is still "a few seconds ago", and only a full
    // second ahead becomes "in a few seconds". A build on the next calendar day is "Tomorrow", and
    // two days ahead gives the plain date.
    expectPhrases ({
        { "Nov 21 2026", "12:05:00", { 2026, 11, 21, 10, 5, 0 }, 0, "Today - in 2 hours at 12:05pm" },
        { "Nov 21 2026", "12:05:00", { 2026, 11, 21, 12, 4, 0 }, 0, "Today - in a minute" },
        { "Nov 21 2026", "12:05:00", { 2026, 11, 21, 12, 5, 0 }, -999, "Today - a few seconds ago" },
        { "Nov 21 2026", "12:05:00", { 2026, 11, 21, 12, 5, 0 }, -1000, "Today - in a few seconds" },
        { "Nov 22 2026", "09:00:00", { 2026, 11, 21, 23, 0, 0 }, 0, "Tomorrow - at 9:00am" },
        { "Nov 23 2026", "09:00:00", { 2026, 11, 21, 23, 0, 0 }, 0, "Nov 23, 2026" },
    });
}

// Days count calendar midnights, not elapsed hours. Two minutes across midnight is already
// "Yesterday", and almost 47 hours back is still "Yesterday". Two to five days back are spelled
// out, six days give the plain date, and a year's end is crossed like any other day.
TEST_F (BuildDateTest, EarlierDaysCountCalendarDaysNotHours)
{
    useZone ("XYZ-3");

    expectPhrases ({
        { "Nov 20 2026", "23:59:00", { 2026, 11, 21, 0, 1, 0 }, 0, "Yesterday - at 11:59pm" },
        { "Nov 20 2026", "00:05:00", { 2026, 11, 21, 23, 0, 0 }, 0, "Yesterday - at 12:05am" },
        { "Nov 19 2026", "12:05:00", { 2026, 11, 21, 8, 0, 0 }, 0, "Two Days Ago - at 12:05pm" },
        { "Nov 18 2026", "13:30:00", { 2026, 11, 21, 8, 0, 0 }, 0, "Three Days Ago - at 1:30pm" },
        { "Nov 17 2026", "00:36:17", { 2026, 11, 21, 8, 0, 0 }, 0, "Four Days Ago - at 12:36am" },
        { "Nov 16 2026", "11:59:59", { 2026, 11, 21, 8, 0, 0 }, 0, "Five Days Ago - at 11:59am" },
        { "Nov 15 2026", "23:59:59", { 2026, 11, 21, 8, 0, 0 }, 0, "Nov 15, 2026" },
        { "Dec 31 2025", "10:00:00", { 2026, 1, 1, 8, 0, 0 }, 0, "Yesterday - at 10:00am" },
        { "Feb 28 2025", "10:00:00", { 2026, 11, 21, 8, 0, 0 }, 0, "Feb 28, 2025" },
    });
}

// A gap of 23 or 25 hours between midnights still counts as one day. Hours count real time: on the
// spring day 01:30 to 04:30 on the clock is 2 hours, because the clock skips one; on the autumn
// day 00:30 to 05:30 is 6.
TEST_F (BuildDateTest, DaylightSavingChangesDoNotShiftTheDay)
{
    useZone ("CET-1CEST,M3.5.0,M10.5.0/3");

    expectPhrases ({
        // Spring: the night of 29 to 30 March 2026 is 23 hours long.
        { "Mar 29 2026", "12:00:00", { 2026, 3, 30, 12, 0, 0 }, 0, "Yesterday - at 12:00pm" },
        { "Mar 28 2026", "23:30:00", { 2026, 3, 29, 3, 30, 0 }, 0, "Yesterday - at 11:30pm" },
        { "Mar 29 2026", "01:30:00", { 2026, 3, 29, 4, 30, 0 }, 0, "Today - 2 hours ago at 1:30am" },
        // Autumn: 25 October 2026 is 25 hours long.
        { "Oct 24 2026", "12:00:00", { 2026, 10, 25, 12, 0, 0 }, 0, "Yesterday - at 12:00pm" },
        { "Oct 25 2026", "00:30:00", { 2026, 10, 25, 5, 30, 0 }, 0, "Today - 6 hours ago at 12:30am" },
        { "Oct 21 2026", "12:00:00", { 2026, 10, 26, 23, 0, 0 }, 0, "Five Days Ago - at 12:00pm" },
    });
}

TEST_F (BuildDateTest, HalfADayOfDifferenceRoundsToEven)
{
    // A zone whose clocks jump twelve hours at noon: the midnights of 29 and
    // 30 March 2026 are only half a day apart, which rounds to the even 0.
    useZone ("XST0XDT-12,M3.5.0/12,M10.5.0/12");

    // Build at 10:00 and now at 01:00 the next day are 3 real hours apart, so the build is
    // "Today". A build one day earlier sits 1.5 days of midnights back, which rounds to the even
    // 2, "Two Days Ago".
    expectPhrases ({
        { "Mar 29 2026", "10:00:00", { 2026, 3, 30, 1, 0, 0 }, 0, "Today - 3 hours ago at 10:00am" },
        { "Mar 28 2026", "10:00:00", { 2026, 3, 30, 1, 0, 0 }, 0, "Two Days Ago - at 10:00am" },
    });
}

TEST_F (BuildDateTest, ASingleDigitDayIsPaddedWithASpace)
{
    useZone ("XYZ-3");

    // A day below ten comes with a space before its digit, and the plain date printed for it has
    // no padding.
    expectPhrases ({
        { "Nov  1 2026", "08:00:00", { 2026, 11, 1, 8, 0, 10 }, 0, "Today - a few seconds ago" },
        { "Nov  1 2026", "08:00:00", { 2026, 12, 1, 8, 0, 0 }, 0, "Nov 1, 2026" },
    });
}

// Each pair breaks the shape that the valid cases use: a capitalised three-letter month, a day and
// a four-digit year, and a time of exactly hours, minutes and seconds. Shorter, longer,
// lower-case, misspelt or empty texts all give "Unknown".
TEST_F (BuildDateTest, TextsNotInTheCompilersFormatAreUnknown)
{
    useZone ("XYZ-3");
    const auto now = localMs ({ 2026, 11, 21, 8, 0, 0 });

    const std::vector<std::pair<const char*, const char*>> texts {
        { "Nov 21", "00:36:17" },      { "Nov 21 2026 x", "00:36:17" }, { "", "00:36:17" },
        { "nov 21 2026", "00:36:17" }, { "ovD 21 2026", "00:36:17" },  { "Janu 21 2026", "00:36:17" },
        { "Nov 21 2026", "00:36" },    { "Nov 21 2026", "" },           { "Nov 21 2026", "00:36:17:00" },
    };

    for (const auto& [date, time] : texts)
        EXPECT_EQ (getBuildDateDescription (date, time, now), "Unknown") << date << " | " << time;
}

// This build's own texts have the 11 and 8 characters of the date and time shapes above. The call
// without arguments, run in the process's own zone, describes them as something other than
// "Unknown".
TEST_F (BuildDateTest, ThisBuildIsDescribedFromTheCompilersTexts)
{
    const auto date = buildDateText();
    EXPECT_EQ (date.length(), 11) << date;
    EXPECT_EQ (buildTimeText().length(), 8);
    EXPECT_NE (getBuildDateDescription(), "Unknown");
}
