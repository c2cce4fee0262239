#pragma once
// The two halves of korvel-cli: document commands (new, show, response) and
// unit commands (frames, build, and the --port exchanges). Each half adds its
// commands to the program's parser; main.cpp parses the line, runs the
// command chosen and turns a refused line into the program's own message.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

class CKorvelerDoc;

constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

// The usage text that follows the error line of a refused command line.
enum class UsageText { None, Full, Unit };

// A command line korvel-cli refuses (exit 2): the text after "korvel-cli: ",
// then the usage text. A ParseError, so the checks of option values can
// throw it out of the parser with the program's own words.
class UsageError : public CLI::ParseError {
public:
    UsageError(const std::string& text, UsageText usage)
        : CLI::ParseError("UsageError", text, kExitUsage), m_usage(usage)
    {
    }
    UsageText Usage() const { return m_usage; }

private:
    UsageText m_usage;
};

// What a refused word or value makes the program say, given that word.
using Refusal = std::function<UsageError(const std::string& word)>;

// The same refusal whatever the word.
inline Refusal Always(const UsageError& refusal)
{
    return [refusal](const std::string&) { return refusal; };
}

// A command's refusal of a word it does not take: an option it does not
// know, or an operand beyond those it takes (operands: "one file name").
inline Refusal ExtraWordRefusal(const std::string& command, const std::string& operands)
{
    return [command, operands](const std::string& word) {
        const bool option = word.size() > 1 && word[0] == '-';
        return UsageError(option ? command + ": unknown option '" + word + "'" : command + " takes " + operands,
                          UsageText::Full);
    };
}

// The refusal of an option's value that is not a whole number.
inline Refusal NotANumberRefusal(const std::string& option)
{
    return [option](const std::string& value) {
        return UsageError(option + ": '" + value + "' is not a number", UsageText::Full);
    };
}

// One command: its parser, what it does once its line is read (returning the
// exit status, or throwing a UsageError for a line the parser cannot judge
// alone), and what it says for a line that lacks an operand or option (word
// empty), holds one it does not take (word: the first such) or holds options
// that exclude each other (word empty).
struct CliCommand {
    CLI::App* parser = nullptr;
    std::function<int()> run;
    Refusal refuseMissing;
    Refusal refuseExtra;
    Refusal refuseExcluded;
    // An option given without its value: "--slot needs a number".
    std::string valueWord = "a value";
    UsageText usage = UsageText::Full;
};

// The options every unit exchange takes, on the program's own parser so that
// they may stand before or after the command.
struct PortOptions {
    CLI::Option* portOption = nullptr;
    CLI::Option* baudOption = nullptr;
    std::string device;
    int baud = 115200;
    // --reply-margin MS: added to every reply time-out (also with --rack).
    CLI::Option* marginOption = nullptr;
    int replyMarginMs = 0;
    // --rack FILE [--units NAME,...] [--json]: every unit of a rack file at once.
    CLI::Option* rackOption = nullptr;
    CLI::Option* unitsOption = nullptr;
    CLI::Option* jsonOption = nullptr;
    std::string rack;
    std::string units;
    bool json = false;
};

// One exchange run on every unit of a rack (rack_commands.cpp).
enum class RackCommandKind { Identify, Send, Store, Recall };
struct RackRequest {
    RackCommandKind kind = RackCommandKind::Identify;
    std::string kvx;           // send, store
    int slot = 0;              // send
    std::vector<int> slotList; // store
    int number = 0;            // recall
};
int RunRackCommand(const PortOptions& po, const RackRequest& request);

void AddDocumentCommands(CLI::App& app, std::vector<CliCommand>& commands);
void AddUnitCommands(CLI::App& app, PortOptions& portOptions, std::vector<CliCommand>& commands);
void AddFitCommands(CLI::App& app, std::vector<CliCommand>& commands);
void PrintUsage(std::FILE* to = stderr);
void PrintUnitUsage(std::FILE* to = stderr);

// Shared by both halves (cli_support.cpp).

// "korvel-cli: text" on stderr.
void CliError(const std::string& text);

// An option or operand holding a whole decimal number (digits, a minus sign
// at most) from lo to hi. A value that is no such number is refused with
// notNumber, one out of range with outOfRange. The value reaches the parser's
// conversion as plain decimal, so a leading zero never reads as octal.
CLI::Option* AddWholeNumber(CLI::Option* option, int lo, int hi, const Refusal& notNumber, const Refusal& outOfRange);

// The check refuses the value with the program's own text; its description
// stays the one --help shows.
CLI::Validator RefusedWith(const CLI::Validator& check, const Refusal& refusal);

// Reads a .kvx into a new document as the program opens one (the document
// takes the file's unit type), and the file's own version word. When the file cannot be
// used, says so on stderr with the file's name and returns false.
bool LoadDocument(CKorvelerDoc& doc, const std::string& path, int* fileVersion = nullptr);

// A document text made safe to print on a terminal: control characters (C0,
// DEL and C1) become visible escapes (\t, \n, \r, \xHH, \uHHHH) and a
// backslash is doubled, so a name holding ESC [2J prints as text and the
// escapes read back without ambiguity. Everything else is passed through.
std::string TerminalText(const std::string& utf8);
