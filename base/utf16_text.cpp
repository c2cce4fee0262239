/*
 * Converts between UTF-16 arrays and UTF-8 strings one code point at a time, turning unpaired
 * surrogates and malformed bytes into U+FFFD. StoreUtf16 converts with Utf8ToUtf16 and then
 * truncates the result into a fixed array.
 */
#include "base/utf16_text.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Example: U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // Example: U+1F600 becomes 0xF600, which splits into D83D and DE00.
        cp -= 0x10000;
        out += char16_t(0xD800 | (cp >> 10));
        out += char16_t(0xDC00 | (cp & 0x3FF));
    }
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

std::string Utf16ToUtf8(const char16_t* text, std::size_t maxUnits)
{
    std::string out;
    std::size_t n = 0;
    // Counting stops at maxUnits, so an array without a terminator is read no further than that.
    while (n < maxUnits && text[n] != 0)
        ++n;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = text[i];
        // A high surrogate forms a pair only with a low one inside the counted length, and both
        // units are consumed.
        if (IsHigh(u) && i + 1 < n && IsLow(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (IsHigh(u) || IsLow(u)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, minimum = 0x10000;
        } else {
            out += char16_t(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= std::size_t(extra); ++j) {
            // A short or broken sequence stops here. The loop then moves on only past the bytes it
            // took, so for C3 41 the byte 41 is decoded again as "A".
            if (i + j >= n || (s[i + j] & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (s[i + j] & 0x3F);
        }
        if (j <= std::size_t(extra)) {
            out += char16_t(kReplacement);
            i += j;
            continue;
        }
        i += j;
        // Overlong forms, surrogate code points and values past U+10FFFF are not characters.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = kReplacement;
        AppendUtf16(out, cp);
    }
    return out;
}

void StoreUtf16(char16_t* dst, std::size_t capacity, const std::string& utf8)
{
    if (capacity == 0)
        return;
    const std::u16string text = Utf8ToUtf16(utf8);
    // One unit is kept for the terminator: capacity 4 with 5 units of text gives n = 3.
    std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // Cutting between the halves of a pair would leave a lone surrogate.
    if (n > 0 && n < text.size() && IsHigh(text[n - 1]))
        --n;
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = text[i];
    // n is always below capacity, so the terminator fits.
    dst[n] = 0;
}
