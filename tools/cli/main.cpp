// korvel-cli: scriptable access to .kvx documents and to a unit on a serial port.
#include "tools/cli/cli_commands.h"

#include "korvel_version.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Refuse(const UsageError& e)
{
    CliError(e.what());
    if (e.Usage() == UsageText::Full)
        PrintUsage();
    else if (e.Usage() == UsageText::Unit)
        PrintUnitUsage();
    return kExitUsage;
}

// Options may stand anywhere on the line, those of a command before the
// command too: the command word moves to the front, and every option after it
// reaches the command or, through fallthrough, the program. The first word
// that is neither an option nor an option's value is the command.
std::vector<std::string> CommandFirst(const CLI::App& app, const std::vector<CliCommand>& commands,
                                      std::vector<std::string> args)
{
    std::vector<const CLI::App*> parsers{&app};
    for (const CliCommand& c : commands)
        parsers.push_back(c.parser);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word.size() < 2 || word[0] != '-') {
            for (const CliCommand& c : commands) {
                if (c.parser->get_name() == word) {
                    std::rotate(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i),
                                args.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    break;
                }
            }
            break;
        }
        for (const CLI::App* parser : parsers) {
            const CLI::Option* option = parser->get_option_no_throw(word);
            if (option && option->get_items_expected_max() > 0) {
                ++i;
                break;
            }
        }
    }
    return args;
}

// A line that names no command: the first word is taken for one, unless the
// line is for a unit.
int RefuseWithoutCommand(const CLI::App& app, const std::vector<std::string>& args)
{
    if (app.get_option("--port")->count())
        return Refuse(UsageError("--port needs identify, send, store or recall", UsageText::Unit));
    return Refuse(UsageError("unknown command '" + args[0] + "'", UsageText::Full));
}

// The program's own words for a line the parser refused.
int Refuse(const CLI::App& app, const CliCommand* command, const std::vector<std::string>& args,
           const CLI::ParseError& e)
{
    if (const auto* usage = dynamic_cast<const UsageError*>(&e))
        return Refuse(*usage);
    if (!command)
        return RefuseWithoutCommand(app, args);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        // An option given twice, or without its value (the error names it).
        for (const CLI::App* parser : std::vector<const CLI::App*>{command->parser, &app})
            for (const CLI::Option* option : parser->get_options())
                if (option->count() > 1)
                    return Refuse(UsageError(option->get_name() + " given twice", command->usage));
        const std::string what = e.what();
        const std::string name = what.substr(0, what.find(':'));
        const bool programs = app.get_option_no_throw(name) != nullptr;
        return Refuse(UsageError(name + " needs " + (programs ? "a value" : command->valueWord), command->usage));
    }
    if (dynamic_cast<const CLI::RequiredError*>(&e))
        return Refuse(command->refuseMissing(""));
    if (dynamic_cast<const CLI::ExcludesError*>(&e) && command->refuseExcluded)
        return Refuse(command->refuseExcluded(""));
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        const std::vector<std::string> extras = app.remaining(true);
        return Refuse(command->refuseExtra(extras.empty() ? std::string() : extras.front()));
    }
    return Refuse(UsageError(e.what(), command->usage));
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintUsage();
        return kExitUsage;
    }

    CLI::App app("Scriptable access to .kvx documents and to a unit on a serial port.", "korvel-cli");
    // The program's own options (--port, --baud, --version) may follow the command.
    app.fallthrough();
    app.require_subcommand(0, 1);
    std::vector<CliCommand> commands;
    PortOptions portOptions;
    AddDocumentCommands(app, commands);
    AddFitCommands(app, commands);
    AddUnitCommands(app, portOptions, commands);
    app.add_flag_callback(
        "--version",
        [&args] {
            if (args.size() != 1)
                throw UsageError("--version takes nothing else", UsageText::None);
            std::printf("korvel-cli %s\n", kKorvelVersion);
            throw CLI::Success();
        },
        "Print the program's version and exit.");
    // Each option is given once: a second one is refused, never settled by
    // its last value.
    std::vector<CLI::App*> parsers{&app};
    for (const CliCommand& c : commands)
        parsers.push_back(c.parser);
    for (CLI::App* parser : parsers)
        for (CLI::Option* option : parser->get_options())
            option->multi_option_policy(CLI::MultiOptionPolicy::Throw);

    const auto chosen = [&commands]() -> const CliCommand* {
        for (const CliCommand& c : commands)
            if (c.parser->parsed())
                return &c;
        return nullptr;
    };
    try {
        std::vector<std::string> line = CommandFirst(app, commands, args);
        std::reverse(line.begin(), line.end()); // the parser takes the line from the back
        app.parse(line);
        if (const CliCommand* command = chosen())
            return command->run();
        return RefuseWithoutCommand(app, args);
    } catch (const CLI::CallForHelp&) {
        // Asked for, help is the output: it goes where a pager or grep reads.
        if (chosen())
            std::cout << app.help(); // the help of the command chosen
        else
            PrintUsage(stdout);
        return 0;
    } catch (const CLI::Success&) {
        return 0;
    } catch (const CLI::ParseError& e) {
        return Refuse(app, chosen(), args, e);
    }
}
