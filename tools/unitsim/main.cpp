// korvel-unitsim: a simulated amplifier module on a pseudo-terminal.
// Prints the device it serves as the first line of standard output.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "korvel_version.h"
#include "tools/unitsim/pty_host.h"
#include "tools/unitsim/scenario.h"
#include "tools/unitsim/sim_unit.h"

namespace {

// The handlers only set these flags; PtyHost::Run reads both on each pass of its loop and clears
// g_dump after writing the dump.
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_dump = 0;

void OnStop(int) { g_stop = 1; }
void OnDump(int) { g_dump = 1; }

// A command line the simulator refuses (exit 2): the text after
// "korvel-unitsim: ", and whether the option list follows it.
class UsageError : public CLI::ParseError {
public:
    // CLI11 keeps the 2 with the error, but RefuseCommandLine returns 2 on its own; what() is the
    // text given here.
    UsageError(const std::string& text, bool withOptions)
        : CLI::ParseError("UsageError", text, 2), m_withOptions(withOptions)
    {
    }
    bool WithOptions() const { return m_withOptions; }

private:
    bool m_withOptions;
};

// The --help text: one line per option that has a description, "--name VALUE"
// in 20 columns; options without one are told of in another's line.
std::string OptionList(const CLI::App& app)
{
    std::string text = "usage: korvel-unitsim [options]\n";
    for (const CLI::Option* option : app.get_options()) {
        // Options with an empty description, such as --corrupt-byte and --late-ms, are named in
        // another option's text instead, and help itself is left out.
        if (option->get_description().empty() || option == app.get_help_ptr())
            continue;
        std::string head = option->get_name();
        // A flag expects no items, so only options that take a value show their type name, as in
        // "--log FILE".
        if (option->get_items_expected_max() > 0)
            head += " " + option->get_type_name();
        // Pads to 20 columns but always leaves one space: "--link PATH" (11 characters) becomes
        // 20, and a 22-character head becomes 23.
        head.resize(std::max<std::size_t>(head.size() + 1, 20), ' ');
        text += "  " + head + option->get_description() + "\n";
    }
    return text;
}

// What the command line asks for.
struct CommandLine {
    unitsim::HostOptions opt;
    std::string scenarioPath;
    std::string unitType;
    std::string replySums = "plain";
    bool looseReplies = false;
    int unitBaud = 38400;
};

// Defines every option on app; needs receives, per option, the words of the
// refusal when it comes without its value.
void DefineOptions(CLI::App& app, CommandLine& line, std::map<std::string, std::string>& needs)
{
    // With this formatter, both CLI11's own help output and app.help() print OptionList instead of
    // CLI11's layout.
    app.formatter_fn([](const CLI::App* self, const std::string&, CLI::AppFormatMode) { return OptionList(*self); });
    const auto textOpt = [&app, &needs](const std::string& name, std::string& value, const std::string& valueName,
                                        const std::string& description) {
        // RefuseCommandLine looks these words up when an option comes without its value.
        needs[name] = "a value";
        app.add_option(name, value, description)->type_name(valueName);
    };
    // Every N, K and MS is a whole number from 0 to 100000000.
    const auto intOpt = [&app, &needs](const std::string& name, int& value, const std::string& valueName,
                                       const std::string& description) {
        needs[name] = "a whole number";
        const UsageError refused(name + " needs a whole number", false);
        CLI::Option* option = app.add_option(name, value, description)->type_name(valueName);
        // The transform runs before the range check and rewrites the text as plain decimal, so
        // "007" becomes "7". from_chars refuses a leading '+', spaces, trailing text and numbers
        // beyond int, and each of these is reported as the same refusal.
        option->transform(CLI::Validator(
            [refused](std::string& text) {
                int number = 0;
                const char* end = text.data() + text.size();
                const auto [stop, ec] = std::from_chars(text.data(), end, number);
                if (text.empty() || ec != std::errc() || stop != end)
                    throw refused;
                text = std::to_string(number); // plain decimal: a leading zero is no octal
                return std::string();
            },
            ""));
        option->check(CLI::Validator(
            [refused](std::string& text) {
                // Range gives an empty string only inside 0..100000000; "-5" gets through
                // from_chars and is refused here.
                if (!CLI::Range(0, 100000000)(text).empty())
                    throw refused;
                return std::string();
            },
            ""));
    };
    textOpt("--link", line.opt.linkPath, "PATH", "keep a symbolic link to the device at PATH");
    textOpt("--scenario", line.scenarioPath, "FILE", "unit data (names, meters, status, error log) from JSON");
    textOpt("--unit-type", line.unitType, "C", "unit-type code: 1 (KV200), 2 (KV300) or any character");
    intOpt("--unit-baud", line.unitBaud, "N", "the only line speed the unit answers at (0: any; default 38400)");
    textOpt("--log", line.opt.logPath, "FILE", "one JSON line per frame");
    textOpt("--state", line.opt.statePath, "FILE", "JSON state dump after every applied frame and on SIGUSR1");
    textOpt("--reply-sums", line.replySums, "RULE",
            "last byte of every reply: plain (default), write (the length as one number), zero or random");
    app.add_flag("--loose-replies", line.looseReplies, "arbitrary bytes 3 to 6 in every query reply");
    app.add_flag("--pace", line.opt.pace, "take the wire time of the line speed for every byte");
    intOpt("--drop-every", line.opt.dropEvery, "N", "no reply to every Nth frame");
    intOpt("--corrupt-every", line.opt.corruptEvery, "N",
           "alter one byte of every Nth reply (--corrupt-byte K, default 0)");
    // An empty description keeps --corrupt-byte out of the help list; it is told of in
    // --corrupt-every's line.
    intOpt("--corrupt-byte", line.opt.corruptByte, "K", "");
    intOpt("--stray-every", line.opt.strayEvery, "N", "a stray byte before every Nth reply");
    intOpt("--late-every", line.opt.lateEvery, "N", "hold every Nth reply back by --late-ms MS (default 3000)");
    intOpt("--late-ms", line.opt.lateMs, "MS", "");
    intOpt("--hangup-after", line.opt.hangupAfter, "N", "answer N frames, then drop the line when the next one comes");
    // The CLI::Success thrown here ends parsing, and main returns 0 without starting the unit.
    app.add_flag_callback(
        "--version",
        [] {
            std::cout << "korvel-unitsim " << kKorvelVersion << "\n";
            throw CLI::Success();
        },
        "print the version and exit");
    // Each option is given once: a second one is refused, never settled by
    // its last value.
    for (CLI::Option* option : app.get_options())
        option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

// The refusal of a command line CLI11 could not parse: its text on stderr, exit 2.
int RefuseCommandLine(const CLI::ParseError& e, const CLI::App& app, std::map<std::string, std::string>& needs)
{
    std::string text = e.what();
    bool withOptions = false;
    // A refusal from an integer validator already carries its full text, such as "--late-ms needs
    // a whole number".
    if (const auto* usage = dynamic_cast<const UsageError*>(&e)) {
        withOptions = usage->WithOptions();
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        // An option given twice, or without its value (the error names it).
        text.clear();
        // An option used more than once is named first. Otherwise the error names the option that
        // lacked its value.
        for (const CLI::Option* option : app.get_options())
            if (option->count() > 1 && text.empty())
                text = option->get_name() + " given twice";
        if (text.empty()) {
            const std::string what = e.what();
            // The name is the text before the first colon of CLI11's message; with no colon, npos
            // makes substr keep the whole message. A name missing from needs is said to need "a
            // value".
            const std::string name = what.substr(0, what.find(':'));
            text = name + " needs " + (needs.count(name) ? needs[name] : "a value");
        }
    } else if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        // remaining() lists the words CLI11 did not take; only the first is named, and an empty
        // list leaves "unknown option " with nothing after it.
        const std::vector<std::string> extras = app.remaining();
        text = "unknown option " + (extras.empty() ? std::string() : extras.front());
        withOptions = true;
    }
    std::cerr << "korvel-unitsim: " << text << "\n";
    if (withOptions)
        std::cerr << app.help();
    return 2;
}

void InstallSignalHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = OnDump;
    sigaction(SIGUSR1, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    std::map<std::string, std::string> needs;
    CLI::App app("A simulated amplifier module on a pseudo-terminal.", "korvel-unitsim");
    DefineOptions(app, line, needs);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help(); // asked for, help is the output

        return 0;
    } catch (const CLI::Success&) {
        return 0;
    } catch (const CLI::ParseError& e) {
        return RefuseCommandLine(e, app, needs);
    }

    unitsim::Scenario scenario;
    // Without --scenario the unit runs on a default-built Scenario; a file that fails to load ends
    // the run with exit 2 before any device exists.
    if (!line.scenarioPath.empty()) {
        std::string error;
        if (!unitsim::LoadScenario(line.scenarioPath, scenario, error)) {
            std::cerr << "korvel-unitsim: " << error << "\n";
            return 2;
        }
    }
    if (!line.unitType.empty()) {
        // Exactly one byte below 0x80 is taken, so a letter that UTF-8 spells in two bytes is
        // refused by the size test.
        if (line.unitType.size() != 1 || static_cast<unsigned char>(line.unitType[0]) >= 0x80) {
            std::cerr << "korvel-unitsim: --unit-type takes one character, such as 1 or 2\n";
            return 2;
        }
        scenario.unitType = line.unitType[0];
    }

    unitsim::ReplyStyle style;
    style.looseReplies = line.looseReplies;
    // The rule is matched by exact, case-sensitive text, so "Plain" is refused with exit 2.
    if (line.replySums == "plain")
        style.sums = unitsim::ReplySumRule::Plain;
    else if (line.replySums == "write")
        style.sums = unitsim::ReplySumRule::Write;
    else if (line.replySums == "zero")
        style.sums = unitsim::ReplySumRule::Zero;
    else if (line.replySums == "random")
        style.sums = unitsim::ReplySumRule::Random;
    else {
        std::cerr << "korvel-unitsim: --reply-sums takes plain, write, zero or random\n";
        return 2;
    }

    // The unit gets its speed and reply style before PtyHost is built around it, so the first
    // frame already sees them.
    unitsim::SimUnit unit(scenario);
    unit.SetUnitBaud(line.unitBaud);
    unit.SetReplyStyle(style);
    unitsim::PtyHost host(unit, line.opt);
    std::string error;
    // A failure to open the pseudo-terminal, link or log exits 1, unlike the command-line
    // refusals, which exit 2.
    if (!host.Open(error)) {
        std::cerr << "korvel-unitsim: " << error << "\n";
        return 1;
    }

    // Handlers go in only after Open. endl flushes the device path, so a reader on a pipe gets the
    // first line at once.
    InstallSignalHandlers();
    std::cout << host.DevicePath() << std::endl;
    const int rc = host.Run(g_stop, g_dump);
    // Close removes the link before main returns. PtyHost's destructor calls Close again and finds
    // the descriptors at -1 and m_linked false.
    host.Close();
    return rc;
}
