// What both halves of korvel-cli share: the error line, the checks of
// numbers on the command line, loading a document, and printing document
// texts on a terminal.
#include "tools/cli/cli_commands.h"

#include "document/korveler_doc.h"
#include "document/kvx_file.h"
#include "document/preset_ranges.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

// Every message goes to standard error with the program name in front, such as "korvel-cli: a.kvx:
// cannot read the file", so standard output carries only what a command produces.
void CliError(const std::string& text) { std::fprintf(stderr, "korvel-cli: %s\n", text.c_str()); }

// Runs check on a copy of the word, so the check cannot change what the option stores. Any message
// from check is dropped and the refusal built from the original word is thrown instead. An empty
// return tells CLI11 the word passed, and check's description is kept for the help text.
CLI::Validator RefusedWith(const CLI::Validator& check, const Refusal& refusal)
{
    return CLI::Validator(
        [check, refusal](std::string& value) {
            std::string copy = value;
            if (!check(copy).empty())
                throw refusal(value);
            return std::string();
        },
        check.get_description());
}

CLI::Option* AddWholeNumber(CLI::Option* option, int lo, int hi, const Refusal& notNumber, const Refusal& outOfRange)
{
    // std::from_chars takes no '+', no spaces and no trailing text. So "007" becomes "7", while
    // "", "7x" or a number too large for int (ec set) throws notNumber. Writing the plain form
    // back means the range check and the option both see the same number.
    option->transform(CLI::Validator(
        [notNumber](std::string& value) {
            int number = 0;
            const char* end = value.data() + value.size();
            const auto [stop, ec] = std::from_chars(value.data(), end, number);
            if (value.empty() || ec != std::errc() || stop != end)
                throw notNumber(value);
            value = std::to_string(number);
            return std::string();
        },
        ""));
    // CLI11's own range message is replaced by outOfRange: with lo 0 and hi 9, the word "12" is
    // refused.
    option->check(RefusedWith(CLI::Range(lo, hi), outOfRange));
    return option;
}

bool LoadDocument(CKorvelerDoc& doc, const std::string& path, int* fileVersion)
{
    // The document is reset to its defaults before anything is read.
    doc.OnNewDocument();
    std::vector<std::uint8_t> bytes;
    const FileReadStatus read = ReadFileBytes(path, bytes, kKvxReadLimitBytes);
    if (read == FileReadStatus::CannotRead) {
        CliError(path + ": cannot read the file");
        return false;
    }
    if (doc.LoadFromBytes(bytes.data(), bytes.size()) != KvxReadStatus::Ok) {
        CliError(path + ": Unexpected file format.");
        return false;
    }
    // Reached only after a successful load. The version is the first two bytes, low byte first:
    // 0x02 then 0x01 gives 0x0102, which is 258.
    if (fileVersion)
        *fileVersion = bytes[0] | (bytes[1] << 8);
    // Read as it is, but said once: the unit only ever gets the nearest legal values.
    const std::vector<std::string> outOfRange = OutOfRangeReport(doc);
    // Out-of-range values stay in the document as read. They are only listed, each line escaped
    // for the terminal, and the load still succeeds.
    if (!outOfRange.empty()) {
        CliError(path + ": values out of range, sent as the nearest legal ones:");
        for (const std::string& line : outOfRange)
            std::fprintf(stderr, "  %s\n", TerminalText(line).c_str());
    }
    return true;
}

// Works byte by byte. The backslash is doubled first so that every escape below reads back
// unambiguously. Tab, line feed and carriage return get their C escapes, and other C0 controls and
// DEL become \xHH (ESC gives \x1B). All remaining bytes are copied, multibyte characters included.
std::string TerminalText(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    char hex[8];
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // U+0080..U+009F: the C1 controls, among them CSI (U+009B), which
            // some terminals take as ESC [.
            std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned char>(utf8[i + 1]));
            out += hex;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
