#include "core/XmlInputGuard.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a x=\"/>\">";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}

struct Case
{
    const char* what;
    std::string text;
    bool safe;
};
} // namespace

TEST (XmlInputGuardTest, RefusesDeclarationsAndDeepNestingAndNothingThePluginWrites)
{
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
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (XmlInputGuard::isSafeToParse (c.text.data(), c.text.size()), c.safe) << c.what;
        EXPECT_EQ (XmlInputGuard::isSafeToParse (juce::String::fromUTF8 (c.text.data(), static_cast<int> (c.text.size()))), c.safe) << c.what;
    }
}

TEST (XmlInputGuardTest, LooksOnlyAsFarAsTheParserReads)
{
    // The parser stops at the first zero byte; what lies behind it is not XML.
    const std::string text = std::string ("<a/>") + '\0' + "<!DOCTYPE x>";
    EXPECT_TRUE (XmlInputGuard::isSafeToParse (text.data(), text.size()));
    EXPECT_FALSE (XmlInputGuard::isSafeToParse (text.data() + 5, text.size() - 5));
}

TEST (XmlInputGuardTest, ParsesOnlyWhatItAccepts)
{
    EXPECT_NE (XmlInputGuard::parse (juce::String ("<a><b/></a>")), nullptr);
    EXPECT_EQ (XmlInputGuard::parse (juce::String (R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><a>&e;</a>)")), nullptr);
    EXPECT_EQ (XmlInputGuard::parse (juce::String ("<a><b></a>")), nullptr);
}

TEST (XmlInputGuardTest, ReadsFilesWithTheirByteOrderMarks)
{
    const auto folder = juce::File::createTempFile ("guard");
    ASSERT_TRUE (folder.createDirectory());

    const auto utf16 = folder.getChildFile ("utf16.xml");
    {
        juce::FileOutputStream out (utf16);
        ASSERT_TRUE (out.openedOk());
        out.writeText (R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><a>&e;</a>)", true, true, nullptr);
    }

    const auto plain = folder.getChildFile ("plain.xml");
    ASSERT_TRUE (plain.replaceWithText ("<a v=\"1\"/>"));

    EXPECT_TRUE (XmlInputGuard::refusesFile (utf16));
    EXPECT_EQ (XmlInputGuard::parse (utf16), nullptr);
    EXPECT_FALSE (XmlInputGuard::refusesFile (plain));
    ASSERT_NE (XmlInputGuard::parse (plain), nullptr);
    EXPECT_EQ (XmlInputGuard::parse (plain)->getStringAttribute ("v"), "1");
    EXPECT_FALSE (XmlInputGuard::refusesFile (folder.getChildFile ("missing.xml")));
    EXPECT_EQ (XmlInputGuard::parse (folder.getChildFile ("missing.xml")), nullptr);

    folder.deleteRecursively();
}
