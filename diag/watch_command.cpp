/*
 * Handles the --check and --watch command lines after main hands them over, once IsServiceCommand
 * finds either word. RunServiceCommand answers --help and gathers every option into a map from
 * name to value through CollectOptions. CheckCommand or WatchCommand then tests the options of its
 * own mode before RunCheck or RunWatch runs. Each refusal prints its reason and the usage to
 * standard error, with status 3 on a check line and 2 on a watch line.
 */
#include "diag/watch_command.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "comms/serial_link.h"
#include "diag/watch_runner.h"

namespace {

constexpr int kCheckUsage = 3;
constexpr int kWatchUsage = 2;

const char* const kUsage =
    "usage: korvel-diagnostic --check --port PORT [--warn C] [--crit C] [--reply-margin MS]\n"
    "       korvel-diagnostic --watch RACK.toml [--textfile-dir DIR] [--log-dir DIR] [--keep-days N]\n"
    "                         [--on-event PROGRAM] [--interval S] [--log-interval S] [--retry S]\n"
    "                         [--reply-margin MS]\n"
    "  --reply-margin MS   add MS (0 to 2000) to every reply time-out, for slow adapters and\n"
    "                      far servers; with --watch, for every unit of the rack\n";

bool ParseInt(const std::string& text, int low, int high, int& out)
{
    int v = 0;
    // from_chars takes no leading space or plus sign, and the whole text must be used. For
    // example, "12x" stops at the x and is refused, and "300" is refused where high is 255.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
        return false;
    out = v;
    return true;
}

bool ParseSeconds(const std::string& text, double low, double& out)
{
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        // !(v >= low) also refuses NaN, and "inf" fails the 86400 limit. stod throws on text
        // without digits or out of range, which the catch turns into false; for example, "0.01" is
        // refused for --interval.
        if (used != text.size() || !(v >= low) || v > 86400.0)
            return false;
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

// Options and their values; false with the reason for a line it cannot take.
bool CollectOptions(int argc, char** argv, std::map<std::string, std::string>& values, std::string& error)
{
    static const char* const kWithValue[] = {"--port",         "--warn",         "--crit",      "--watch",
                                             "--textfile-dir", "--log-dir",      "--keep-days", "--on-event",
                                             "--interval",     "--log-interval", "--retry",     "--reply-margin"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check") {
            // --check takes no value; an empty entry still lets count() see it.
            values[a] = "";
            continue;
        }
        bool known = false;
        for (const char* o : kWithValue) {
            if (a != o)
                continue;
            known = true;
            if (i + 1 >= argc) {
                // The margin is refused with the same words as in the
                // program's other modes, whatever is wrong with it.
                error = a == "--reply-margin" ? std::string(kReplyMarginRangeText) : a + " needs a value";
                return false;
            }
            // A second occurrence of any option with a value is refused rather than overwritten.
            if (values.count(a)) {
                error = a + " given twice";
                return false;
            }
            values[a] = argv[++i];
        }
        if (!known) {
            // Any word starting with a dash that is not in the list counts as an unknown option.
            // --help never gets here, because RunServiceCommand answers it first.
            error = (a.rfind("-", 0) == 0 ? "unknown option '" : "unexpected argument '") + a + "'";
            return false;
        }
    }
    // Equal counts mean both words or neither, and both on one line is refused here.
    if (values.count("--check") == values.count("--watch")) {
        error = "--check and --watch go alone";
        return false;
    }
    return true;
}

int Refuse(const std::string& error, int status)
{
    std::fprintf(stderr, "korvel-diagnostic: %s\n%s", error.c_str(), kUsage);
    return status;
}

// The reply margin of the command line, 0 when none is given; false when
// the value given is not one.
bool ReplyMarginOf(std::map<std::string, std::string>& v, int& ms)
{
    if (!v.count("--reply-margin"))
        return true;
    const std::optional<int> parsed = ParseReplyMarginMs(v["--reply-margin"]);
    if (!parsed)
        return false;
    ms = *parsed;
    return true;
}

int CheckCommand(std::map<std::string, std::string>& v)
{
    // The thresholds used when --warn or --crit is not given.
    int warn = 75, crit = 85;
    int replyMarginMs = 0;
    if (!ReplyMarginOf(v, replyMarginMs))
        return Refuse(kReplyMarginRangeText, kCheckUsage);
    for (const char* o :
         {"--textfile-dir", "--log-dir", "--keep-days", "--on-event", "--interval", "--log-interval", "--retry"})
        if (v.count(o))
            return Refuse(std::string(o) + " belongs to --watch", kCheckUsage);
    if (!v.count("--port"))
        return Refuse("--check needs --port PORT", kCheckUsage);
    if (v.count("--warn") && !ParseInt(v["--warn"], 0, 255, warn))
        return Refuse("--warn needs degrees C from 0 to 255", kCheckUsage);
    if (v.count("--crit") && !ParseInt(v["--crit"], 0, 255, crit))
        return Refuse("--crit needs degrees C from 0 to 255", kCheckUsage);
    // Equal thresholds pass; for example, --warn 80 --crit 80 is taken.
    if (warn > crit)
        return Refuse("--warn is above --crit", kCheckUsage);
    return RunCheck(v["--port"], warn, crit, replyMarginMs);
}

int WatchCommand(std::map<std::string, std::string>& v, char** envp)
{
    for (const char* o : {"--port", "--warn", "--crit"})
        if (v.count(o))
            return Refuse(std::string(o) + " belongs to --check; a rack file names the ports and thresholds",
                          kWatchUsage);
    WatchOptions o;
    if (!ReplyMarginOf(v, o.replyMarginMs))
        return Refuse(kReplyMarginRangeText, kWatchUsage);
    // operator[] reads each option that is absent as an empty string.
    o.rackPath = v["--watch"];
    o.textfileDir = v["--textfile-dir"];
    o.logDir = v["--log-dir"];
    o.onEvent = v["--on-event"];
    // envp is copied entry by entry up to its null end, and a null envp gives none.
    for (char** e = envp; e && *e; ++e)
        o.environment.emplace_back(*e);
    // Options that are not given keep the defaults of WatchOptions.
    if (v.count("--keep-days") && !ParseInt(v["--keep-days"], 1, 36500, o.keepDays))
        return Refuse("--keep-days needs a whole number of days from 1", kWatchUsage);
    if (v.count("--interval") && !ParseSeconds(v["--interval"], 0.05, o.intervalSeconds))
        return Refuse("--interval needs seconds from 0.05", kWatchUsage);
    // A log interval may be 0, unlike the lower limit of 0.05 for --interval and --retry.
    if (v.count("--log-interval") && !ParseSeconds(v["--log-interval"], 0.0, o.logIntervalSeconds))
        return Refuse("--log-interval needs seconds", kWatchUsage);
    if (v.count("--retry") && !ParseSeconds(v["--retry"], 0.05, o.retrySeconds))
        return Refuse("--retry needs seconds from 0.05", kWatchUsage);
    return RunWatch(o);
}

} // namespace

bool IsServiceCommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--check" || std::string(argv[i]) == "--watch")
            return true;
    return false;
}

int RunServiceCommand(int argc, char** argv, char** envp)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    std::map<std::string, std::string> values;
    std::string error;
    // The mode comes from --check anywhere on the line, so a line with both words is refused with
    // the check status.
    const bool check = [&] {
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]) == "--check")
                return true;
        return false;
    }();
    if (!CollectOptions(argc, argv, values, error))
        return Refuse(error, check ? kCheckUsage : kWatchUsage);
    // No window and no display: a core application is enough for the ports.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    return check ? CheckCommand(values) : WatchCommand(values, envp);
}
