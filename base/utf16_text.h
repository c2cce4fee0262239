#pragma once
// Conversions between the document's fixed UTF-16 text arrays and the UTF-8
// strings every display text and path uses.
#include <cstddef>
#include <string>

// The text of a fixed array up to its terminator (or the first maxUnits code
// units, or the whole array when it holds no terminator), as UTF-8. A lone
// surrogate becomes U+FFFD rather than a broken byte sequence.
std::string Utf16ToUtf8(const char16_t* text, std::size_t maxUnits);

// Converts UTF-8 to UTF-16; malformed bytes become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

// Writes text into a fixed array of capacity code units: at most
// capacity - 1 code units (never half a surrogate pair) and a terminator.
// The code units after the terminator are left as they were, so an array
// read from a file changes only where the new text lies.
void StoreUtf16(char16_t* dst, std::size_t capacity, const std::string& utf8);
