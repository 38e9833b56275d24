/*
 * Tests the plain XML reader and its UTF-8 check. Local helpers build deeply nested documents,
 * split the tests' UTF-8 into code points and re-encode them as UTF-8 with or without a byte-order
 * mark, as UTF-16 in either byte order or as ISO-8859-1, so one document can reach readPlainXml in
 * several forms. The cases check that malformed, hostile or too deeply nested input gives a null
 * result in every encoding. They also check that declared encodings come out as UTF-8 names and
 * values, that code units naming no code point are refused, and that attributes and child elements
 * keep their document order.
 */
#include "processor/PlainXmlReader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The innermost element sits depth + 1 levels deep, counting the root: nested ("<a>", 2, "</a>")
// gives "<r><a><a></a></a></r>", three levels.
std::string nested (const std::string& open, int depth, const std::string& close)
{
    std::string text = "<r>";
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text + "</r>";
}

// Passes size() rather than relying on a terminator, so embedded zero bytes reach the reader. The
// default depth of 32 is the limit the nesting cases are built around.
std::unique_ptr<PlainXmlElement> read (const std::string& text, int maximumDepth = 32)
{
    return readPlainXml (text.data(), text.size(), maximumDepth);
}

// The code points of UTF-8 text (the tests' own texts, all valid).
std::u32string codePointsOf (const std::string& utf8)
{
    std::u32string text;
    for (std::size_t i = 0; i < utf8.size();)
    {
        const auto lead = (unsigned char) utf8[i];
        // Counts continuation bytes from the lead byte. For é (c3 a9), the lead c3 gives extra 1,
        // the code starts at c3 & 0x1f = 3, and the loop makes (3 << 6) | 0x29 = 0xe9.
        const int extra = lead < 0x80 ? 0 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
        // The mask 0x3f >> extra keeps the lead's payload bits: 5 for a two-byte form, 4 for three
        // bytes and 3 for four.
        char32_t code = extra == 0 ? lead : lead & (0x3f >> extra);
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) | ((unsigned char) utf8[i + (std::size_t) k] & 0x3f);
        text += code;
        i += (std::size_t) extra + 1;
    }
    return text;
}

enum class Encoding
{
    utf8,
    utf8WithMark,
    utf16LittleEndian,
    utf16BigEndian,
    latin1,
};

// The text in that encoding; the UTF-16 forms start with their byte-order mark.
std::string encode (const std::string& utf8, Encoding encoding)
{
    std::string bytes;
    auto put16 = [&] (char32_t unit) {
        // Anything but little-endian is written high byte first, so the big-endian case needs no
        // branch of its own.
        const char low = (char) (unit & 0xff), high = (char) (unit >> 8);
        bytes += encoding == Encoding::utf16LittleEndian ? std::string { low, high } : std::string { high, low };
    };
    switch (encoding)
    {
        case Encoding::utf8:
            return utf8;
        case Encoding::utf8WithMark:
            return "\xef\xbb\xbf" + utf8;
        case Encoding::utf16LittleEndian:
        case Encoding::utf16BigEndian:
            // The byte-order mark goes first so the reader can tell the byte order.
            put16 (0xfeff);
            for (const char32_t code : codePointsOf (utf8))
            {
                if (code < 0x10000)
                {
                    put16 (code);
                    continue;
                }
                // Splits a code point into a surrogate pair. U+1F3B8 less 0x10000 is 0xF3B8,
                // giving 0xd800 + 0x3c = d83c and 0xdc00 + 0x3b8 = dfb8.
                put16 (0xd800 + ((code - 0x10000) >> 10));
                put16 (0xdc00 + ((code - 0x10000) & 0x3ff));
            }
            return bytes;
        case Encoding::latin1:
            for (const char32_t code : codePointsOf (utf8))
                bytes += (char) code; // the tests give only code points below 256 here
            return bytes;
    }
    return bytes;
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
        // Each byte sequence gets two verdicts that must agree: from isValidUtf8 directly, and
        // from the reader with the sequence inside an attribute value.
        EXPECT_EQ (isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
        const auto document = "<r a=\"" + c.bytes + "\"/>";
        EXPECT_EQ (read (document) != nullptr, c.valid) << c.what;
    }
}

TEST (PlainXmlReader, RefusesHostileAndMalformedDocuments)
{
    // Built once and reused. substr (3) drops its "<r>" so later cases can put their own, odder
    // root start tag in front of the 30000 levels.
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
             // The <= gives one attribute more than maximumAttributesPerElement allows.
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
    {
        EXPECT_EQ (read (c.text), nullptr) << c.what;
        // A refused text must stay refused as UTF-16 in both byte orders and as declared
        // ISO-8859-1. The empty case then becomes a lone byte-order mark or a lone declaration.
        for (const auto encoding : { Encoding::utf16LittleEndian, Encoding::utf16BigEndian })
            EXPECT_EQ (read (encode (c.text, encoding)), nullptr) << c.what << " in UTF-16";
        const auto declared = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + c.text;
        EXPECT_EQ (read (encode (declared, Encoding::latin1)), nullptr) << c.what << " declared ISO-8859-1";
    }
}

TEST (PlainXmlReader, ReadsEveryEncodingTheDocumentShows)
{
    // Names and values beyond ASCII that ISO-8859-1 holds too.
    const std::string body = "\r\n<Gravelund presetName=\"Caf\xc3\xa9 Cr\xc3\xa8me \xc2\xbd\" \xc3\xa9t\xc3\xa9=\"&#xe9;\">"
                             "<PARAM id=\"amp gain\" value=\"4.5\"/><PARAM id=\"\xc3\xbc\" value=\"1\"/></Gravelund>\r\n";
    // The declaration is joined to the body before encoding, so it travels in the same encoding it
    // names.
    auto declaring = [&] (const char* name) { return std::string ("<?xml version=\"1.0\" encoding=\"") + name + "\"?>" + body; };
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "UTF-8 without a declaration", encode (body, Encoding::utf8) },
        { "UTF-8", encode (declaring ("UTF-8"), Encoding::utf8) },
        { "UTF-8 with a byte-order mark", encode (declaring ("UTF-8"), Encoding::utf8WithMark) },
        { "UTF-16 little-endian", encode (declaring ("UTF-16"), Encoding::utf16LittleEndian) },
        { "UTF-16 big-endian", encode (declaring ("UTF-16"), Encoding::utf16BigEndian) },
        { "ISO-8859-1", encode (declaring ("ISO-8859-1"), Encoding::latin1) },
        { "iso-8859-1 in small letters", encode (declaring ("iso-8859-1"), Encoding::latin1) },
    };

    using Attributes = std::vector<std::pair<std::string, std::string>>;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto root = read (c.bytes);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->tagName, "Gravelund");
        // The second value, written as &#xe9;, must come out as the same UTF-8 bytes as a literal
        // é. Every name and value comes out as UTF-8 whatever the input encoding.
        EXPECT_EQ (root->attributes, (Attributes { { "presetName", "Caf\xc3\xa9 Cr\xc3\xa8me \xc2\xbd" },
                                                   { "\xc3\xa9t\xc3\xa9", "\xc3\xa9" } }));
        ASSERT_EQ (root->children.size(), 2u);
        EXPECT_EQ (root->children[0].tagName, "PARAM");
        EXPECT_EQ (root->children[0].attributes, (Attributes { { "id", "amp gain" }, { "value", "4.5" } }));
        EXPECT_EQ (root->children[1].attributes, (Attributes { { "id", "\xc3\xbc" }, { "value", "1" } }));
        EXPECT_TRUE (root->children[0].children.empty() && root->children[1].children.empty());
    }

    // UTF-16 holds code points beyond the first 65536 as pairs of surrogates.
    const auto guitar = read (encode ("<r a=\"\xf0\x9f\x8e\xb8\"/>", Encoding::utf16BigEndian));
    ASSERT_NE (guitar, nullptr);
    EXPECT_EQ (guitar->attributes, (Attributes { { "a", "\xf0\x9f\x8e\xb8" } }));
}

TEST (PlainXmlReader, RefusesWhatNoEncodingMakesUtf8)
{
    // UTF-32 code units that are no code point: beyond U+10FFFF, and a surrogate.
    auto utf32BigEndian = [] (const std::u32string& text) {
        // The UTF-32 big-endian byte-order mark begins with zero bytes, so the length 4 is given
        // explicitly.
        std::string bytes = std::string ("\0\0\xfe\xff", 4);
        for (const char32_t unit : text)
            for (const int shift : { 24, 16, 8, 0 })
                bytes += (char) ((unit >> shift) & 0xff);
        return bytes;
    };
    // Shows the UTF-32 form itself is read. The refusals below therefore come from the unit values
    // alone.
    EXPECT_NE (read (utf32BigEndian (U"<r a=\"\U0001F3B8\"/>")), nullptr) << "a code point beyond U+FFFF";
    for (const char32_t unit : { (char32_t) 0x110000, (char32_t) 0x7fffffff, (char32_t) 0xd800 })
    {
        std::u32string value (1, unit);
        EXPECT_EQ (read (utf32BigEndian (U"<r a=\"" + value + U"\"/>")), nullptr) << std::hex << unit << " in a value";
        EXPECT_EQ (read (utf32BigEndian (U"<r " + value + U"=\"1\"/>")), nullptr) << std::hex << unit << " as a name";
    }

    // A declaration of an encoding the reader does not convert leaves the text UTF-8, which
    // bytes of another encoding are not.
    EXPECT_EQ (read ("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"Caf\xe9\"/>"), nullptr);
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
    // Named entities and decimal and hex character references become UTF-8, and the CR LF inside a
    // value is kept as written. Only elements count as children: the processing instruction, text
    // and CDATA add none, and the <q/> inside CDATA is no element.
    EXPECT_EQ (root->attributes, (Attributes { { "b", "2" }, { "a", "x&<\xc3\xa9\xf0\x9f\x8e\xb8" }, { "c", "line\r\nend" } }));
    ASSERT_EQ (root->children.size(), 2u);
    EXPECT_EQ (root->children[0].tagName, "p");
    EXPECT_EQ (root->children[0].attributes, (Attributes { { "id", "1" } }));
    EXPECT_EQ (root->children[1].tagName, "q");
    ASSERT_EQ (root->children[1].children.size(), 1u);
    EXPECT_EQ (root->children[1].children[0].attributes, (Attributes { { "id", "2" } }));

    // The deepest allowed nesting, and a text cut at its first zero byte like a C string.
    EXPECT_NE (read (nested ("<a>", 31, "</a>")), nullptr);
    // The explicit length keeps the bytes after the zero in the string. The document is still
    // accepted, so the "<<<" after it is never parsed.
    const std::string terminated ("<r/>\0<<<", 8);
    EXPECT_NE (read (terminated), nullptr);
}
