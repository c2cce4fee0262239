#pragma once
// The two halves of korvel-cli: document commands (new, show, response) and
// unit commands (frames, build, and the --port exchanges). Each returns the
// exit status, or kNotMine when the arguments name none of its commands.
#include <string>
#include <vector>

class CKorvelerDoc;

constexpr int kNotMine = -1;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

int RunDocumentCommand(const std::vector<std::string>& args);
int RunUnitCommand(const std::vector<std::string>& args);
void PrintUsage();

// Shared by both halves (cli_support.cpp).

// "korvel-cli: text" on stderr.
void CliError(const std::string& text);

// Reads a .kvx into a new document as the program opens one (its unit type
// becomes unitType), and the file's own version word. When the file cannot be
// used, says so on stderr with the file's name and returns false.
bool LoadDocument(CKorvelerDoc& doc, const std::string& path, int* fileVersion = nullptr);

// A document text made safe to print on a terminal: control characters (C0,
// DEL and C1) become visible escapes (\t, \n, \r, \xHH, \uHHHH) and a
// backslash is doubled, so a name holding ESC [2J prints as text and the
// escapes read back without ambiguity. Everything else is passed through.
std::string TerminalText(const std::string& utf8);
