// Conversions between the document's fixed UTF-16 arrays and UTF-8 texts.
#include "base/utf16_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Appended to expected outputs wherever Utf16ToUtf8 meets a unit that cannot form a character, so
// those checks stay readable.
const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Each malformed row yields one replacement unit and keeps the text around it: "a\x80z" keeps both
// letters, and a sequence cut off at the end gives one replacement, not one per byte.
TEST(DocumentText, Utf8ToUtf16CodesEveryPlaneAndReplacesMalformedBytes)
{
    const struct {
        const char* what;
        std::string in;
        std::u16string out;
    } cases[] = {
        {"ASCII", "Preset 0", u"Preset 0"},
        {"two-byte", "°ü", u"\u00B0\u00FC"},
        {"three-byte", "–€", u"\u2013\u20AC"},
        {"four-byte becomes a surrogate pair", "\xF0\x9F\x94\x8A", u"\xD83D\xDD0A"},
        {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
        {"cut-off sequence", "a\xE2\x82", u"a\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
    };
    // The row name is streamed into the failure message so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.what;
}

TEST(DocumentText, Utf16ToUtf8StopsAtTheTerminatorOrTheLimit)
{
    const char16_t text[] = {u'a', 0x00B0, 0xD83D, 0xDD0A, u'b', 0, u'x', u'y'};
    // Limit 8 reaches past the zero at index 5, yet conversion ends there, so 'x' and 'y' never
    // appear; units 2 and 3 form one pair and come out as four bytes.
    EXPECT_EQ(Utf16ToUtf8(text, 8), "a°\xF0\x9F\x94\x8A"
                                    "b");
    EXPECT_EQ(Utf16ToUtf8(text, 2), "a°");
    // A limit that splits the pair leaves its first half alone.
    EXPECT_EQ(Utf16ToUtf8(text, 3), "a°" + kReplacement);
    // A low half before a high half pairs with nothing, so each unit becomes its own replacement.
    const char16_t reversed[] = {0xDD0A, 0xD83D, 0};
    EXPECT_EQ(Utf16ToUtf8(reversed, 3), kReplacement + kReplacement);
}

TEST(DocumentText, StoreKeepsTheArrayTailAndNeverSplitsAPair)
{
    // The digits show which units StoreUtf16 overwrites and which it leaves as they were.
    char16_t dst[6] = {u'1', u'2', u'3', u'4', u'5', u'6'};
    StoreUtf16(dst, 6, "ab");
    EXPECT_EQ(std::u16string(dst, 6), std::u16string(u"ab\0"
                                                     u"456",
                                                     6));

    // Eight letters into six units: five fit and the terminator takes the last unit.
    StoreUtf16(dst, 6, "abcdefgh");
    EXPECT_EQ(std::u16string(dst, 6), std::u16string(u"abcde\0", 6));

    StoreUtf16(dst, 6, "abcd\xF0\x9F\x94\x8A");
    EXPECT_EQ(std::u16string(dst, 6), std::u16string(u"abcd\0\0", 6)) << "the pair would need units 4 and 5";

    // With three letters the pair fits in units 3 and 4 and the terminator in unit 5.
    StoreUtf16(dst, 6, "abc\xF0\x9F\x94\x8A");
    EXPECT_EQ(std::u16string(dst, 6), std::u16string(u"abc\xD83D\xDD0A\0", 6));
}

} // namespace
