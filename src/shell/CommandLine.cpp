/*
 * Sorts an argument list into at most one command, a layout name, a help flag and the remaining
 * URLs and files. Parsing runs left to right and stops at the first error, which it returns in
 * place of a result. It keeps files as typed; absoluteArguments is a separate step that needs the
 * directory of the start that named them.
 */
#include "shell/CommandLine.h"

namespace marvolan {

namespace {

std::optional<CommandLineCommand> commandNamed(const std::string& option) {
    if (option == "--deal") {
        return CommandLineCommand::deal;
    }
    if (option == "--next-grid") {
        return CommandLineCommand::nextGrid;
    }
    if (option == "--undo") {
        return CommandLineCommand::undo;
    }
    if (option == "--layout") {
        return CommandLineCommand::applyLayout;
    }
    return std::nullopt;
}

// rfind with position 0 tests the start of the string only, and the scheme must be in lower case.
bool isURL(const std::string& argument) {
    return argument.rfind("marvolan:", 0) == 0 || argument.rfind("file:", 0) == 0;
}

} // namespace

const char* CommandLine::usage() {
    return "Usage: marvolan [--deal | --next-grid | --undo | --layout NAME] [URL | FILE ...]\n"
           "Starts Marvolan, or hands the command, the marvolan: URLs and the configuration\n"
           "files to the Marvolan already running.\n";
}

std::variant<CommandLine, CommandLine::Error>
CommandLine::parse(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // An empty string and a lone "-" count as files, as does everything after "--", even
        // "--deal".
        if (optionsEnded || argument.empty() || argument.front() != '-' || argument == "-") {
            line.arguments.push_back(std::move(argument));
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Parsing goes on, so a bad option after --help still returns an error.
        if (argument == "--help" || argument == "-h") {
            line.help = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        // Cuts at the first "=" only: "--layout=a=b" leaves "--layout" with the value "a=b".
        if (const auto equals = argument.find('='); equals != std::string::npos) {
            inlineValue = argument.substr(equals + 1);
            argument.resize(equals);
        }
        const auto command = commandNamed(argument);
        if (!command) {
            return Error{"unknown option " + argument};
        }
        if (line.command) {
            return Error{"only one of --deal, --next-grid, --undo and --layout can be given"};
        }
        line.command = command;
        if (*command == CommandLineCommand::applyLayout) {
            // "--layout=" carries an empty value, which is accepted here with an empty name.
            if (inlineValue) {
                line.layoutName = *inlineValue;
            } else if (i + 1 < arguments.size()) {
                // Steps past the name so the loop won't read it again; "--layout --deal" names a
                // layout "--deal".
                line.layoutName = arguments[++i];
            } else {
                return Error{"--layout needs the name of a saved layout"};
            }
        } else if (inlineValue) {
            return Error{argument + " takes no value"};
        }
    }
    return line;
}

// Joins text only, keeping order and count: "b.json" in "/home/a" becomes "/home/a/b.json", and
// ".." stays as written.
std::vector<std::string> absoluteArguments(const std::vector<std::string>& arguments,
                                           const std::string& directory) {
    std::vector<std::string> result;
    result.reserve(arguments.size());
    for (const auto& argument : arguments) {
        if (isURL(argument) || argument.empty() || argument.front() == '/') {
            result.push_back(argument);
        } else if (!directory.empty() && directory.back() == '/') {
            result.push_back(directory + argument);
        } else {
            result.push_back(directory + "/" + argument);
        }
    }
    return result;
}

} // namespace marvolan
