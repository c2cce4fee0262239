// korvel-cli: scriptable access to .kvx documents and to a unit on a serial port.
#include "tools/cli/cli_commands.h"

#include "korvel_version.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        PrintUsage();
        return args.empty() ? kExitUsage : 0;
    }
    if (args[0] == "--version") {
        if (args.size() != 1) {
            CliError("--version takes nothing else");
            return kExitUsage;
        }
        std::printf("korvel-cli %s\n", kKorvelVersion);
        return 0;
    }
    int rc = RunDocumentCommand(args);
    if (rc == kNotMine)
        rc = RunUnitCommand(args);
    if (rc == kNotMine) {
        std::fprintf(stderr, "korvel-cli: unknown command '%s'\n", args[0].c_str());
        PrintUsage();
        return kExitUsage;
    }
    return rc;
}
