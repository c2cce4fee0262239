#pragma once
// The two halves of korvel-cli: document commands (new, show, response) and
// unit commands (frames, build, and the --port exchanges). Each returns the
// exit status, or kNotMine when the arguments name none of its commands.
#include <string>
#include <vector>

constexpr int kNotMine = -1;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

int RunDocumentCommand(const std::vector<std::string>& args);
int RunUnitCommand(const std::vector<std::string>& args);
void PrintUsage();
