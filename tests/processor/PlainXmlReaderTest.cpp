#include "processor/PlainXmlReader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string nested (const std::string& open, int depth, const std::string& close)
{
    std::string text = "<r>";
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text + "</r>";
}

std::unique_ptr<PlainXmlElement> read (const std::string& text, int maximumDepth = 32)
{
    return readPlainXml (text.data(), text.size(), maximumDepth);
}
} // namespace

TEST (PlainXmlReader, RefusesAnythingButWellFormedUtf8)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        { "ASCII", "<a/>", true },
        { "two-, three- and four-byte forms", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "lone continuation bytes", "\x9d\x9d\x9d\x9d", false },
        { "lead byte without its continuation", "ab\xe2\x82", false },
        { "lead byte followed by ASCII", "\xc3(", false },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong three-byte form", "\xe0\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
        { "0xff", "\xff", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
        const auto document = "<r a=\"" + c.bytes + "\"/>";
        EXPECT_EQ (read (document) != nullptr, c.valid) << c.what;
    }
}

TEST (PlainXmlReader, RefusesHostileAndMalformedDocuments)
{
    const std::string run30000 = nested ("<a>", 30000, "</a>");
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        { "empty", "" },
        { "not XML", "this is not a state" },
        { "unclosed", "<r><a></r>" },
        { "two roots", "<r/><r/>" },
        { "document type", "<!DOCTYPE r><r/>" },
        { "entity declarations", "<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;\">]><r x=\"&b;\"/>" },
        { "declaration inside the root", "<r><!ENTITY x \"y\"></r>" },
        { "attribute given twice", "<r a=\"1\" a=\"2\"/>" },
        { "too many attributes", [] {
             std::string text = "<r";
             for (size_t i = 0; i <= maximumAttributesPerElement; ++i)
                 text += " a" + std::to_string (i) + "=\"\"";
             return text + "/>";
         }() },
        { "nesting one level too deep", nested ("<a>", 32, "</a>") },
        { "deep nesting", run30000 },
        { "deep nesting behind a comment in the start tag", "<r <!--'--> >" + run30000.substr (3) },
        { "deep nesting behind a processing instruction in the start tag", "<r <?'?> >" + run30000.substr (3) },
        { "deep nesting behind a quote in an end tag", "<r><b></b'>" + run30000.substr (3) },
        { "deep self-closing", "<r>" + std::string (200000, '<') },
    };
    for (const auto& c : cases)
        EXPECT_EQ (read (c.text), nullptr) << c.what;
}

TEST (PlainXmlReader, KeepsNamesValuesAndOrder)
{
    // A processing instruction followed by text once looped for ever in another parser.
    const std::string text = "\xef\xbb\xbf<?xml version=\"1.0\"?>\r\n<!-- c --><r b=\"2\" a=\"x&amp;&lt;&#233;&#x1F3B8;\"\r\n"
                             "   c=\"line\r\nend\"><?a?>b<p id=\"1\"/><![CDATA[<q/>]]>text<q><p id=\"2\"/></q></r>\n";
    const auto root = read (text);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->tagName, "r");
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ (root->attributes, (Attributes { { "b", "2" }, { "a", "x&<\xc3\xa9\xf0\x9f\x8e\xb8" }, { "c", "line\r\nend" } }));
    ASSERT_EQ (root->children.size(), 2u);
    EXPECT_EQ (root->children[0].tagName, "p");
    EXPECT_EQ (root->children[0].attributes, (Attributes { { "id", "1" } }));
    EXPECT_EQ (root->children[1].tagName, "q");
    ASSERT_EQ (root->children[1].children.size(), 1u);
    EXPECT_EQ (root->children[1].children[0].attributes, (Attributes { { "id", "2" } }));

    // The deepest allowed nesting, and a text cut at its first zero byte like a C string.
    EXPECT_NE (read (nested ("<a>", 31, "</a>")), nullptr);
    const std::string terminated ("<r/>\0<<<", 8);
    EXPECT_NE (read (terminated), nullptr);
}
