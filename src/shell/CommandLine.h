#pragma once

// The program's command line:
//   marvolan [--deal | --next-grid | --undo | --layout NAME] [URL | PATH ...]
// One command at most, then marvolan: URLs, file: URIs and paths to open.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace marvolan {

enum class CommandLineCommand { deal, nextGrid, undo, applyLayout };

struct CommandLine {
    std::optional<CommandLineCommand> command;
    std::string layoutName; // applyLayout
    std::vector<std::string> arguments;
    bool help = false;

    bool isEmpty() const { return !command && arguments.empty() && !help; }

    struct Error {
        std::string message;
    };
    // `arguments` without the program's name.
    static std::variant<CommandLine, Error> parse(const std::vector<std::string>& arguments);
    static const char* usage();
};

// Paths made absolute against `directory`; URLs (marvolan:, file:) and
// absolute paths stay as they are.
std::vector<std::string> absoluteArguments(const std::vector<std::string>& arguments,
                                           const std::string& directory);

} // namespace marvolan
