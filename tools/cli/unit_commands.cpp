// Unit commands of korvel-cli (frames, build, --port ...): not written yet.
#include "tools/cli/cli_commands.h"
int RunUnitCommand(const std::vector<std::string>&) { return kNotMine; }
