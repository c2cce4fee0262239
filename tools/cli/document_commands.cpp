// Document commands of korvel-cli (new, show, response): not written yet.
#include "tools/cli/cli_commands.h"
#include <cstdio>
int RunDocumentCommand(const std::vector<std::string>&) { return kNotMine; }
void PrintUsage() { std::fprintf(stderr, "usage: korvel-cli COMMAND ...\n"); }
