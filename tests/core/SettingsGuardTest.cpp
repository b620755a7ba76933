#include "core/files/SettingsFileGuard.h"
#include "core/files/XmlInputGuard.h"
#include "support/SettingsFileBytes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{
// Switches the character classes the C library answers with, for as long as
// it lives; JUCE's parser asks the library what white space and case are.
class CharacterLocale
{
public:
    explicit CharacterLocale (const char* name)
        : previous (std::setlocale (LC_CTYPE, nullptr)),
          switched (std::setlocale (LC_CTYPE, name) != nullptr)
    {
    }

    ~CharacterLocale() { std::setlocale (LC_CTYPE, previous.c_str()); }

    bool isSwitched() const { return switched; }

private:
    std::string previous;
    bool switched;
};

juce::int64 valuesIn (const std::string& text)
{
    return SettingsFileGuard::measure (text.data(), text.size()).values;
}
} // namespace

// JUCE's properties file reads every element whose name it takes for VALUE,
// ignoring case, wherever the parser finds the name.
TEST (SettingsGuardTest, ValuesAreCountedByTheNameTheParserReads)
{
    const std::pair<const char*, std::string> rows[] = {
        { "as JUCE writes it", "<VALUE name=\"a\" val=\"1\"/>" },
        { "in lower case", "<value name=\"a\" val=\"1\"/>" },
        { "in mixed case", "<VaLuE name=\"a\" val=\"1\"/>" },
        { "after a tab", "<\tVALUE name=\"a\" val=\"1\"/>" },
        { "after a line break and spaces", "<\r\n  value name=\"a\" val=\"1\"/>" },
        { "after a comment", "<<!-- x -->VALUE name=\"a\" val=\"1\"/>" },
        { "after a processing instruction", "<<?x?>value name=\"a\" val=\"1\"/>" },
    };

    for (const auto& [what, element] : rows)
    {
        SCOPED_TRACE (what);
        const auto text = "<PROPERTIES>" + element + "</PROPERTIES>";
        EXPECT_EQ (valuesIn (text), 1);

        // What the count stands for: the value JUCE reads from the file.
        const auto xml = juce::parseXML (juce::String (text));
        ASSERT_NE (xml, nullptr);
        ASSERT_NE (xml->getFirstChildElement(), nullptr);
        EXPECT_TRUE (xml->getFirstChildElement()->getTagName().equalsIgnoreCase ("VALUE"));
    }

    const std::pair<const char*, std::string> others[] = {
        { "a longer name", "<PROPERTIES><VALUES/><VALUE_/><VALUE-2/></PROPERTIES>" },
        { "a close tag", "<PROPERTIES></VALUE></PROPERTIES>" },
        { "behind a zero byte", std::string ("<PROPERTIES/>") + '\0' + "<VALUE/><value/>" },
    };

    for (const auto& [what, text] : others)
    {
        EXPECT_EQ (valuesIn (text), 0) << what;
    }
}

// Beyond ASCII, what is white space depends on the locale the host runs in;
// the guards ask the same question as the parser, in the same locale.
TEST (SettingsGuardTest, WhiteSpaceIsWhatTheParserTakesForIt)
{
    const CharacterLocale locale ("C.UTF-8");

    if (! locale.isSwitched())
        GTEST_SKIP() << "no C.UTF-8 locale";

    ASSERT_TRUE (juce::CharacterFunctions::isWhitespace (static_cast<juce::juce_wchar> (0x3000)));

    // An ideographic space ahead of the header and inside a tag.
    const std::string header = "\xe3\x80\x80<?xml version=\"1.0\"?><PROPERTIES/>";
    EXPECT_NE (juce::parseXML (juce::String::fromUTF8 (header.data(), static_cast<int> (header.size()))), nullptr);
    EXPECT_TRUE (XmlInputGuard::isSafeToParse (header.data(), header.size()));

    const std::string spaced = "<PROPERTIES><\xe3\x80\x80value name=\"a\" val=\"1\"/></PROPERTIES>";
    const auto xml = juce::parseXML (juce::String::fromUTF8 (spaced.data(), static_cast<int> (spaced.size())));
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getFirstChildElement(), nullptr);
    EXPECT_EQ (xml->getFirstChildElement()->getTagName(), "value");
    EXPECT_EQ (valuesIn (spaced), 1);
}

namespace
{
using settings_testing::utf16;

// Text that runs from the start to exactly the given byte.
std::string paddedTo (const std::string& head, const std::string& tail, size_t size)
{
    return head + std::string (size - head.size() - tail.size(), 'x') + tail;
}
} // namespace

// The text judged is the one parsed: the whole file, converted from UTF-16
// where it starts with that mark, up to the first zero byte otherwise.
TEST (SettingsGuardTest, TheWholeTextIsJudgedAsItIsParsed)
{
    // Past the 8 KiB that JUCE's own reading of a file first takes.
    const auto farOn = [] (const std::string& head, const std::string& tail) { return paddedTo (head, "", 9000) + tail; };

    const std::pair<const char*, std::string> refused[] = {
        { "UTF-16 with a declaration far on", utf16 (farOn ("<PROPERTIES>", "<!DOCTYPE a></PROPERTIES>"), false) },
        { "UTF-16 with a late processing instruction far on",
          utf16 (farOn ("<PROPERTIES><R>", "<?x?>_</R></PROPERTIES>"), true) },
        { "UTF-16 with elements nested too deep far on",
          utf16 (farOn ("<PROPERTIES>", juce::String::repeatedString ("<a>", XmlInputGuard::maximumNesting + 1).toStdString()), false) },
        { "Latin-1", "<PROPERTIES><VALUE name=\"a\" val=\"caf\xe9\"/></PROPERTIES>" },
        { "a declaration behind a UTF-8 byte-order mark", "\xef\xbb\xbf<!DOCTYPE a><PROPERTIES/>" },
    };

    const std::pair<const char*, std::string> judgedAlike[] = {
        { "UTF-16 with a character reference across JUCE's first 8 KiB",
          utf16 (paddedTo ("<PROPERTIES>", "&#x", 8192 / 2 - 1) + "41;</PROPERTIES>", false) },
        { "UTF-8 whose start tag runs across JUCE's first 8 KiB inside a character",
          paddedTo ("<PROPERTIES v=\"", "\xc3", 8192) + "\xa9\"/>" },
        { "bytes that are not UTF-8 behind a zero byte", std::string ("<PROPERTIES/>") + '\0' + "\xff<!DOCTYPE a>" },
    };

    for (const auto& [what, bytes] : refused)
        EXPECT_TRUE (SettingsFileGuard::refuses (bytes.data(), bytes.size())) << what;

    for (const auto& [what, bytes] : judgedAlike)
        EXPECT_FALSE (SettingsFileGuard::refuses (bytes.data(), bytes.size())) << what;
}
