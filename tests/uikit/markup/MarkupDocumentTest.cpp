/*
 * Exercises MarkupDocument, which parses XML-like window descriptions from strings, UTF-8 memory
 * or files under the resource path. It also exercises MarkupNode, the handle used to walk parsed
 * elements by child, sibling and parent and to read names, attributes and text. The tests cover
 * entity decoding, bounded copies and the 64-attribute limit. They also cover error messages with
 * the remaining text as location, nesting and file-size limits, and random round trips of short
 * names, values and text.
 */
#include "uikit/markup/MarkupDocument.h"

#include "support/TestSupport.h"
#include "uikit/core/UiContext.h"
#include "uikit/resources/ResourceLocation.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace uikit;

namespace {

// Null becomes a visible marker, so a missing value prints instead of being read through a null
// pointer.
std::string Utf8(const wchar_t* text)
{
    return test::Utf8(text ? text : L"(null)");
}

TEST(MarkupDocumentTest, AWindowDescriptionParsesIntoNavigableElements)
{
    MarkupDocument document;
    ASSERT_TRUE(document.Load(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              L"<!-- the main window -->\n"
                              L"<Window size=\"600,400\" caption=\"0,0,0,30\">\n"
                              L"  <Font id=\"0\" name=\"\u5FAE\u8F6F\u96C5\u9ED1\" size=\"12\"/>\n"
                              L"  <VerticalLayout>\n"
                              L"    <Label name=\"title\" text=\"a &amp; b &lt;c&gt; &quot;d&quot; "
                              L"&apos;e&apos; &x;\" />\n"
                              L"    <Text>Tovanel &amp; friends</Text>\n"
                              L"  </VerticalLayout>\n"
                              L"</Window>\n"))
        << Utf8(document.GetLastErrorMessage().c_str());
    const MarkupNode root = document.GetRoot();
    ASSERT_TRUE(root.IsValid());
    EXPECT_EQ(Utf8(root.GetName()), "Window");
    ASSERT_EQ(root.GetAttributeCount(), 2);
    EXPECT_EQ(Utf8(root.GetAttributeName(1)), "caption");
    EXPECT_EQ(Utf8(root.GetAttributeValue(L"size")), "600,400");
    EXPECT_EQ(root.GetAttributeValue(L"Size"), nullptr) << "names compare exactly";
    EXPECT_FALSE(root.GetParent().IsValid());

    const MarkupNode font = root.GetChild();
    EXPECT_EQ(Utf8(font.GetName()), "Font");
    EXPECT_EQ(Utf8(font.GetAttributeValue(L"name")),
              "\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91");
    EXPECT_FALSE(font.HasChildren());
    EXPECT_TRUE(font.HasSiblings());
    const MarkupNode layout = font.GetSibling();
    EXPECT_EQ(Utf8(layout.GetName()), "VerticalLayout");
    EXPECT_EQ(Utf8(layout.GetParent().GetName()), "Window");
    const MarkupNode label = layout.GetChild();
    // The five standard entities are decoded, while the unknown &x; is kept as written.
    EXPECT_EQ(Utf8(label.GetAttributeValue(L"text")), "a & b <c> \"d\" 'e' &x;");
    // The label's sibling is the Text element, whose content comes back decoded through GetValue.
    EXPECT_EQ(Utf8(label.GetSibling().GetValue()), "Tovanel & friends");
    EXPECT_FALSE(label.GetSibling().GetSibling().IsValid());

    // A buffer of 4 holds three characters and the terminator, so "title" is cut to "tit" and the
    // call still succeeds.
    wchar_t buffer[4];
    EXPECT_TRUE(label.GetAttributeValue(L"name", buffer, 4));
    EXPECT_EQ(Utf8(buffer), "tit");
    EXPECT_FALSE(label.GetAttributeValue(L"missing", buffer, 4));
    // Out-of-range indexes in either direction give an empty string rather than null.
    EXPECT_EQ(Utf8(label.GetAttributeName(5)), "");
    EXPECT_EQ(Utf8(label.GetAttributeValue(-1)), "");

    // A default MarkupNode is invalid; navigating from it stays invalid, and readers give zero or
    // empty values.
    const MarkupNode invalid;
    EXPECT_FALSE(invalid.GetChild().IsValid());
    EXPECT_EQ(invalid.GetAttributeCount(), 0);
    EXPECT_EQ(Utf8(invalid.GetName()), "");
}

TEST(MarkupDocumentTest, OnlyTheFirst64AttributesAreVisible)
{
    std::wstring text = L"<Control";
    for (int i = 0; i < 70; ++i)
        text += L" a" + std::to_wstring(i) + L"=\"" + std::to_wstring(i) + L"\"";
    text += L" spaced = \"yes\"/>";
    MarkupDocument document;
    ASSERT_TRUE(document.Load(text));
    // Seventy-one attributes are written, but only a0 to a63 are kept. a64 and everything after
    // it, the spaced one included, are not visible, though the document still loads.
    EXPECT_EQ(document.GetRoot().GetAttributeCount(), 64);
    EXPECT_EQ(Utf8(document.GetRoot().GetAttributeValue(L"a63")), "63");
    EXPECT_EQ(document.GetRoot().GetAttributeValue(L"a64"), nullptr);
}

TEST(MarkupDocumentTest, ParseErrorsGiveTheirMessageAndWhereTheyHappened)
{
    struct Case {
        std::wstring text;
        std::string message;
        std::string location;
    };
    // The location is the text left where parsing stopped, or empty at the end of input. In the
    // last row the 102 remaining characters are cut to 49.
    const Case cases[] = {
        {L"text", "Expected start tag", "text"},
        {L"<Window", "Error parsing element name", ""},
        {L"<a b>", "Error while parsing attributes", ">"},
        {L"<a b='x'/>", "Expected attribute value", "'x'/>"},
        {L"<a b=\"x", "Error while parsing attribute string", ""},
        {L"<a/x>", "Expected start-tag closing", "/x>"},
        {L"<r><a><b>text", "Expected end-tag start", ""},
        {L"<a></b>", "Unmatched closing tag", "b>"},
        {L"<a></a x>", "Unmatched closing tag", "x>"},
        {L"<a>" + std::wstring(100, L'z') + L"</b>", "Unmatched closing tag", "b>"},
        {L"<a b=\"1\" " + std::wstring(100, L'#') + L"/>", "Error while parsing attributes",
         std::string(49, '#')},
    };
    for (const auto& c : cases) {
        MarkupDocument document;
        EXPECT_FALSE(document.Load(c.text)) << Utf8(c.text.c_str());
        EXPECT_EQ(Utf8(document.GetLastErrorMessage().c_str()), c.message) << Utf8(c.text.c_str());
        EXPECT_EQ(Utf8(document.GetLastErrorLocation().c_str()), c.location)
            << Utf8(c.text.c_str());
        // A failed load leaves no valid root.
        EXPECT_FALSE(document.GetRoot().IsValid());
    }
}

TEST(MarkupDocumentTest, LargeDeepAndUnterminatedDocuments)
{
    std::wstring wide = L"<List>";
    for (int i = 0; i < 3000; ++i)
        wide += L"<Item n=\"" + std::to_wstring(i) + L"\"/>";
    wide += L"</List>";
    MarkupDocument document;
    ASSERT_TRUE(document.Load(wide));
    int items = 0;
    for (MarkupNode item = document.GetRoot().GetChild(); item.IsValid(); item = item.GetSibling())
        ++items;
    EXPECT_EQ(items, 3000) << "the element table grows as it must";

    std::wstring deep;
    for (int i = 0; i < 5000; ++i)
        deep += L"<a>";
    // 5000 nested opening tags exceed the nesting limit, so the load fails with its own message.
    EXPECT_FALSE(document.Load(deep));
    EXPECT_EQ(Utf8(document.GetLastErrorMessage().c_str()), "Elements nested too deep");

    // Reloading the same document replaces what it held. An unclosed top-level element is
    // accepted, as is text inside it, but text after a child element is not.
    ASSERT_TRUE(document.Load(L"<Window><Label/>")) << "a top-level element may stay open";
    EXPECT_EQ(Utf8(document.GetRoot().GetChild().GetName()), "Label");
    ASSERT_TRUE(document.Load(L"<Window>text"));
    EXPECT_EQ(Utf8(document.GetRoot().GetValue()), "text");
    EXPECT_FALSE(document.Load(L"<Window><Label/> trailing text"));
    EXPECT_EQ(Utf8(document.GetLastErrorMessage().c_str()), "Expected start tag");
}

TEST(MarkupDocumentTest, MemoryAndFilesAreUtf8WithOptionalBom)
{
    // The three leading bytes are the UTF-8 byte order mark, which LoadFromMemory skips.
    const std::string bytes = "\xEF\xBB\xBF<Window text=\"\xE5\xAE\x89\xE8\xA3\x85\"/>";
    MarkupDocument document;
    ASSERT_TRUE(
        document.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(Utf8(document.GetRoot().GetAttributeValue(L"text")), "\xE5\xAE\x89\xE8\xA3\x85");

    test::TempDir dir;
    const std::wstring folder = dir.Path() + L"/";
    // Made before the path is set, so the folder becomes this context's resource path and is
    // dropped with it at the end of the test.
    const UiContext context; // the test's own resource location
    ResourceLocation::SetResourcePath(dir.Path());
    struct Case {
        const char* name;
        std::string content; // empty name: no file
        std::string error;
    };
    std::string exactly4MiB = "<Window/>";
    // Padding "<Window/>" with spaces to exactly kMaxFileBytes gives a file at the limit, which
    // loads; the large row is one byte over.
    exactly4MiB.resize(MarkupDocument::kMaxFileBytes, ' ');
    const Case cases[] = {
        {"missing.xml", "", "Error opening file"},
        {"empty.xml", "", "File is empty"},
        {"large.xml", std::string(MarkupDocument::kMaxFileBytes + 1, ' '), "File too large"},
        {"exact.xml", exactly4MiB, ""},
        {"MainWnd.xml", bytes, ""},
    };
    for (const auto& c : cases) {
        const std::wstring name(c.name, c.name + std::strlen(c.name));
        // missing.xml is never written, so opening it fails; an empty content string writes an
        // empty file.
        if (std::string(c.name) != "missing.xml")
            test::WriteFile(folder + name, c.content);
        // A load succeeds exactly when the row expects no error, and file errors never carry a
        // location.
        EXPECT_EQ(document.LoadFromFile(name), c.error.empty()) << c.name;
        EXPECT_EQ(Utf8(document.GetLastErrorMessage().c_str()), c.error) << c.name;
        EXPECT_EQ(Utf8(document.GetLastErrorLocation().c_str()), "") << c.name;
    }
}

TEST(MarkupDocumentTest, NamesValuesAndTextOfEveryLengthComeBackWhole)
{
    // Random names, values and texts, each of a length from 0 to 13 characters, so that every
    // position of a stop within the scanners' four-character steps is met.
    std::mt19937 random(7);
    // The fixed seed makes every run pick the same strings.
    const std::wstring nameChars = L"abzAZ09_:";
    const std::wstring valueChars = L"a Z<>/=\u5B89\U0001F600\t";
    auto pick = [&](const std::wstring& alphabet, std::size_t length) {
        std::wstring text;
        while (text.size() < length)
            text.push_back(alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() -
                                                                                      1)(random)]);
        return text;
    };
    for (int round = 0; round < 300; ++round) {
        // round % 14, (round / 2) % 14 and (round / 3) % 14 step the three lengths at different
        // rates, so many length combinations meet; round 27, for example, gives 13, 13 and 9.
        const std::wstring name = L"E" + pick(nameChars, round % 14);
        const std::wstring attribute = L"a" + pick(nameChars, (round / 2) % 14);
        std::wstring value = pick(valueChars, (round / 3) % 14);
        std::wstring escaped;
        // Only < and > are escaped; every other value character, including / and =, must come back
        // as written.
        for (const wchar_t c : value)
            escaped += c == L'<' ? L"&lt;" : c == L'>' ? L"&gt;" : std::wstring(1, c);
        // Every fifth round also ends the value with an escaped ampersand, so &amp; is decoded at
        // varied positions.
        if (round % 5 == 0) {
            value += L"&";
            escaped += L"&amp;";
        }
        // Text draws only from characters that need no escaping.
        const std::wstring text = pick(L"xy \u5B89", round % 14);
        const std::wstring markup =
            L"<" + name + L" " + attribute + L"=\"" + escaped + L"\">" + text + L"</" + name + L">";
        MarkupDocument document;
        ASSERT_TRUE(document.Load(markup)) << test::Utf8(markup);
        const MarkupNode root = document.GetRoot();
        EXPECT_EQ(std::wstring(root.GetName()), name) << test::Utf8(markup);
        EXPECT_EQ(std::wstring(root.GetAttributeName(0)), attribute) << test::Utf8(markup);
        EXPECT_EQ(std::wstring(root.GetAttributeValue(0)), value) << test::Utf8(markup);
        EXPECT_EQ(std::wstring(root.GetValue()), text) << test::Utf8(markup);
    }
}

} // namespace
