/*
 * Tests the XML guard on both its byte overload and its juce::String overload, on the file reader
 * used for settings and on the parse helpers. A table pairs each input with whether the guard
 * should accept it: what the plug-in writes must pass, while declarations, entities, nesting
 * beyond the limit, broken or cut-off characters and the inputs the parser never returns on must
 * all be refused. Further tests check that the guard stops reading at a zero byte, that parse
 * yields nothing for anything refused or malformed, and how files with and without byte order
 * marks are read.
 */
#include "core/files/SettingsFileGuard.h"
#include "core/files/XmlInputGuard.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Builds depth open tags and then depth closing tags, so nested (2) gives two start tags, each
// with the attribute value "/>", then "</a></a>". The "/>" inside the quotes makes the depth count
// right only if quoted values are passed over and not read as a self-closing tag.
std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a x=\"/>\">";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}

// One row of the table: a label printed when the check fails, the input bytes, and the verdict
// expected from the guard.
struct Case
{
    const char* what;
    std::string text;
    // True when the guard should accept the text.
    bool safe;
};
} // namespace

TEST (XmlInputGuardTest, RefusesDeclarationsAndDeepNestingAndNothingThePluginWrites)
{
    // The cases around maximumNesting pin the limit exactly: depth equal to it passes and one more
    // fails.
    const Case cases[] = {
        // What the plug-in itself writes.
        { "a saved state with its header",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PLUGINSTATE version=\"1\"><ParameterState version=\"1\">"
          "<VaZeTree version=\"1\" rateHz=\"36000.0\"/></ParameterState></PLUGINSTATE>\r\n",
          true },
        { "a settings file", "<PROPERTIES>\r\n  <VALUE name=\"uiScale\" val=\"1.5\"/>\r\n</PROPERTIES>", true },
        { "a name holding markup characters", "<PresetTree presetName=\"&lt;!DOCTYPE a&gt; &lt;!x\"/>", true },
        { "comments and CDATA", "<a><!-- a note --><![CDATA[ <b> ]]></a>", true },
        { "nesting at the limit", nested (XmlInputGuard::maximumNesting), true },
        { "empty text", "", true },

        { "a recursive entity", R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><PLUGINSTATE version="1">&e;</PLUGINSTATE>)", false },
        { "a declaration without a subset", "<!DOCTYPE PLUGINSTATE><PLUGINSTATE/>", false },
        { "a declaration in lower case", "<!doctype a><a/>", false },
        { "a declaration after the header", "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>", false },
        { "a declaration inside a comment", "<!-- <!DOCTYPE a> --><a/>", false },
        { "an entity declaration alone", "<!ENTITY e \"x\"><a/>", false },
        { "nesting one past the limit", nested (XmlInputGuard::maximumNesting + 1), false },
        { "nesting 34000 deep", nested (34000), false },
        { "unclosed start tags", std::string (100000, '<'), false },
        { "a processing instruction followed by text inside an element",
          "<?xml version=\"1.0\"?> <PLUGINSTATE version=\"0\"><?x version=\"1.0\"?> 0<P/></PLUGINSTATE>", false },
        { "a processing instruction behind a broken attribute",
          "<PROPERTIES><VALUE na)e=\"a\"<?!mx jj?>n</PROPERTIES>", false },
        // The smallest forms on which the parser never returns.
        { "a processing instruction followed by text in an open element", "<R><?x?>_", false },
        { "the same with text before the instruction", "<R>a<?x?>_", false },
        { "the same with its closing tag", "<R><?x?>_</R>", false },
        { "the same with a comment before the instruction instead of text", "<R><!--c--><?x?>_", false },
        { "the same with a comment between the instruction and the text", "<R><?x?><!--c-->_", false },
        { "a processing instruction cut off at the end", "<a/><?", false },
        { "a multi-byte character cut off at the end", "<?xml version=\"1.0\"?><a>\xe2\x82</a", false },
        { "a byte that starts no character", "<?<?xml\xff\xff\xff\xff?>", false },
        { "a character outside Unicode", "<a n=\"\xf7\xbf\xbf\xbf\"/>", false },
        { "a character reference cut off after its digits", "<a>\n&#x1F", false },
        { "a character reference cut off after its x", "<a v=\"&#X", false },
        { "a character reference cut off before a zero byte", std::string ("<P>&#x") + '\0' + "a/>", false },
        { "closed character references at the end", "<a>&#x1F;&#65;</a>&#x41;", true },
        { "a declaration, a comment and text before the element", "<?xml version=\"1.0\"?>\n<!-- note --> <?other?>\n<a>x</a>", true },
        { "text holding question marks after a less-than sign's entity", "<a n=\"&lt;?\">&lt;?x?&gt;</a>", true },
        { "two-, three- and four-byte characters", "<a n=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\"/>", true },
    };

    for (const auto& c : cases)
    {
        // The byte overload is given the exact size, so embedded zero bytes and cut-off sequences
        // reach the guard as they stand.
        EXPECT_EQ (XmlInputGuard::isSafeToParse (c.text.data(), c.text.size()), c.safe) << c.what;

        // A juce::String always holds valid UTF-8, so only valid text has the
        // same bytes in one.
        if (juce::CharPointer_UTF8::isValidString (c.text.data(), static_cast<int> (c.text.size())))
        {
            EXPECT_EQ (XmlInputGuard::isSafeToParse (juce::String::fromUTF8 (c.text.data(), static_cast<int> (c.text.size()))), c.safe) << c.what;
        }
    }
}

// Everything after the first zero byte must be ignored, so a declaration there does not count
// against the text.
TEST (XmlInputGuardTest, LooksOnlyAsFarAsTheParserReads)
{
    // The parser stops at the first zero byte; what lies behind it is not XML.
    const std::string text = std::string ("<a/>") + '\0' + "<!DOCTYPE x>";
    // "<a/>" is four bytes and the zero byte sits at index 4, so the whole buffer stops being XML
    // after the first element.
    EXPECT_TRUE (XmlInputGuard::isSafeToParse (text.data(), text.size()));
    // Starting at offset 5 skips "<a/>" and the zero byte, so the guard sees only "<!DOCTYPE x>"
    // and must refuse it.
    EXPECT_FALSE (XmlInputGuard::isSafeToParse (text.data() + 5, text.size() - 5));
}

TEST (XmlInputGuardTest, ParsesOnlyWhatItAccepts)
{
    // parse returns an element only when the guard accepts the text and the parser succeeds; the
    // last two checks cover a refused declaration and a well-formed-looking text whose <b> is
    // never closed.
    EXPECT_NE (XmlInputGuard::parse (juce::String ("<a><b/></a>")), nullptr);
    EXPECT_EQ (XmlInputGuard::parse (juce::String (R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><a>&e;</a>)")), nullptr);
    EXPECT_EQ (XmlInputGuard::parse (juce::String ("<a><b></a>")), nullptr);
}

TEST (XmlInputGuardTest, ReadsFilesWithTheirByteOrderMarks)
{
    // Wraps the settings check so each file below reads as a yes-or-no refusal.
    const auto refusesFile = [] (const juce::File& file) { return SettingsFileGuard::refuses (file); };

    // createTempFile only names a fresh path; createDirectory then turns it into a folder for the
    // test files, and the folder is removed at the end.
    const auto folder = juce::File::createTempFile ("guard");
    ASSERT_TRUE (folder.createDirectory());

    const auto utf16 = folder.getChildFile ("utf16.xml");
    {
        juce::FileOutputStream out (utf16);
        ASSERT_TRUE (out.openedOk());
        // The text is written as UTF-16 with its byte order mark, so the declaration can only be
        // found if the reader decodes UTF-16 first.
        out.writeText (R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><a>&e;</a>)", true, true, nullptr);
    }

    const auto plain = folder.getChildFile ("plain.xml");
    ASSERT_TRUE (plain.replaceWithText ("<a v=\"1\"/>"));

    EXPECT_TRUE (refusesFile (utf16));
    EXPECT_EQ (XmlInputGuard::parse (utf16), nullptr);
    EXPECT_FALSE (refusesFile (plain));
    ASSERT_NE (XmlInputGuard::parse (plain), nullptr);
    EXPECT_EQ (XmlInputGuard::parse (plain)->getStringAttribute ("v"), "1");
    // A file that does not exist is not refused by the settings check, yet parse gives nothing for
    // it further down.
    EXPECT_FALSE (refusesFile (folder.getChildFile ("missing.xml")));

    // A settings file without a UTF-16 mark is UTF-8 as it stands or nothing;
    // a preset is converted as loadFileAsString does, broken UTF-8 too.
    const auto broken = folder.getChildFile ("broken.xml");
    const char brokenBytes[] = "\xef\xbb\xbf<PROPERTIES><VALUE name=\"a\" val=\"\xff\xff\"/></PROPERTIES>";
    ASSERT_TRUE (broken.replaceWithData (brokenBytes, sizeof (brokenBytes) - 1));
    // Invalid bytes after a UTF-8 mark make a settings file refused, while parse still converts
    // the same file and returns an element.
    EXPECT_TRUE (refusesFile (broken));
    ASSERT_NE (XmlInputGuard::parse (broken), nullptr);

    const auto marked = folder.getChildFile ("marked.xml");
    const char markedBytes[] = "\xef\xbb\xbf<a v=\"\xc3\xa9\"/>";
    ASSERT_TRUE (marked.replaceWithData (markedBytes, sizeof (markedBytes) - 1));
    EXPECT_FALSE (refusesFile (marked));
    EXPECT_EQ (XmlInputGuard::parse (folder.getChildFile ("missing.xml")), nullptr);

    folder.deleteRecursively();
}
