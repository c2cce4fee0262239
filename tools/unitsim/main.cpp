// korvel-unitsim: a simulated amplifier module on a pseudo-terminal.
// Prints the device it serves as the first line of standard output.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "korvel_version.h"
#include "tools/unitsim/pty_host.h"
#include "tools/unitsim/scenario.h"
#include "tools/unitsim/sim_unit.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_dump = 0;

void OnStop(int) { g_stop = 1; }
void OnDump(int) { g_dump = 1; }

void Usage()
{
    std::cerr <<
        "usage: korvel-unitsim [options]\n"
        "  --link PATH         keep a symbolic link to the device at PATH\n"
        "  --scenario FILE     unit data (names, meters, status, error log) from JSON\n"
        "  --unit-type C       unit-type code: 1 (KV200), 2 (KV300) or any character\n"
        "  --unit-baud N       the only line speed the unit answers at (0: any; default 38400)\n"
        "  --log FILE          one JSON line per frame\n"
        "  --state FILE        JSON state dump after every applied frame and on SIGUSR1\n"
        "  --pace              take the wire time of the line speed for every byte\n"
        "  --drop-every N      no reply to every Nth frame\n"
        "  --corrupt-every N   alter one byte of every Nth reply (--corrupt-byte K, default 0)\n"
        "  --stray-every N     a stray byte before every Nth reply\n"
        "  --late-every N      hold every Nth reply back by --late-ms MS (default 3000)\n"
        "  --hangup-after N    answer N frames, then drop the line when the next one comes\n"
        "  --version           print the version and exit\n";
}

bool ParseInt(const char* text, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 100000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    unitsim::HostOptions opt;
    std::string scenarioPath;
    std::string unitType;
    int unitBaud = 38400;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        auto intOpt = [&](int& out) {
            if (!hasValue || !ParseInt(argv[++i], out)) {
                std::cerr << "korvel-unitsim: " << a << " needs a whole number\n";
                std::exit(2);
            }
        };
        auto textOpt = [&](std::string& out) {
            if (!hasValue) {
                std::cerr << "korvel-unitsim: " << a << " needs a value\n";
                std::exit(2);
            }
            out = argv[++i];
        };
        if (a == "--link") textOpt(opt.linkPath);
        else if (a == "--scenario") textOpt(scenarioPath);
        else if (a == "--unit-type") textOpt(unitType);
        else if (a == "--unit-baud") intOpt(unitBaud);
        else if (a == "--log") textOpt(opt.logPath);
        else if (a == "--state") textOpt(opt.statePath);
        else if (a == "--pace") opt.pace = true;
        else if (a == "--drop-every") intOpt(opt.dropEvery);
        else if (a == "--corrupt-every") intOpt(opt.corruptEvery);
        else if (a == "--corrupt-byte") intOpt(opt.corruptByte);
        else if (a == "--stray-every") intOpt(opt.strayEvery);
        else if (a == "--late-every") intOpt(opt.lateEvery);
        else if (a == "--late-ms") intOpt(opt.lateMs);
        else if (a == "--hangup-after") intOpt(opt.hangupAfter);
        else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a == "--version") {
            std::cout << "korvel-unitsim " << kKorvelVersion << "\n";
            return 0;
        } else {
            std::cerr << "korvel-unitsim: unknown option " << a << "\n";
            Usage();
            return 2;
        }
    }

    unitsim::Scenario scenario;
    if (!scenarioPath.empty()) {
        std::string error;
        if (!unitsim::LoadScenario(scenarioPath, scenario, error)) {
            std::cerr << "korvel-unitsim: " << error << "\n";
            return 2;
        }
    }
    if (!unitType.empty()) {
        if (unitType.size() != 1 || static_cast<unsigned char>(unitType[0]) >= 0x80) {
            std::cerr << "korvel-unitsim: --unit-type takes one character, such as 1 or 2\n";
            return 2;
        }
        scenario.unitType = unitType[0];
    }

    unitsim::SimUnit unit(scenario);
    unit.SetUnitBaud(unitBaud);
    unitsim::PtyHost host(unit, opt);
    std::string error;
    if (!host.Open(error)) {
        std::cerr << "korvel-unitsim: " << error << "\n";
        return 1;
    }

    struct sigaction sa{};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = OnDump;
    sigaction(SIGUSR1, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::cout << host.DevicePath() << std::endl;
    const int rc = host.Run(g_stop, g_dump);
    host.Close();
    return rc;
}
