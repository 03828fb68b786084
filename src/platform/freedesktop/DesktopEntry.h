#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolan {

// The keys of a desktop entry file's main group that Marvolan reads.
struct DesktopEntry {
    std::string type;           // "Application", "Link", "Directory", ...
    std::string name;           // in the locale the entry was read for
    std::string exec;           // the command line, string escapes already undone
    std::string tryExec;        // a program that must exist for the entry to count
    std::string startupWMClass; // the WM_CLASS its windows carry, when it says so
    bool hidden = false;        // deleted: masks entries of the same id further down
    bool noDisplay = false;     // installed, but kept out of menus
    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// Files larger than this are refused rather than read: nothing legitimate
// comes close, and the index reads every file of every applications folder.
inline constexpr std::size_t kMaxDesktopEntryBytes = 64 * 1024;

// The messages locale of the process (LC_ALL, else LC_MESSAGES, else LANG),
// e.g. "de_DE.UTF-8@euro"; empty for the C and POSIX locales.
std::string currentMessagesLocale();

// Parses the text of a desktop entry file. Name is chosen for the locale as
// the standard says (lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang,
// then the untranslated value). Nothing when the text has no [Desktop Entry]
// group, is too long, or is not valid UTF-8.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string_view locale);

// Splits an Exec value into the program and its arguments: blanks separate
// arguments, double quotes group them (with \" \` \$ \\ inside). Like the
// common desktop libraries it also takes single quotes (no escapes inside) and
// a backslash before one character outside quotes. %% is a literal percent
// sign and every other field code is dropped, since Marvolan never launches
// with files or URLs; an argument made of field codes alone disappears.
// Nothing for an unterminated quote, an unknown field code or a command line
// without a program. No shell ever sees the result, so any other character is
// taken literally.
std::optional<std::vector<std::string>> splitExec(std::string_view exec);

// One argument written so that splitExec gives it back unchanged: quoted when
// it is empty or holds a reserved character, percent signs doubled.
std::string quotedExecArgument(std::string_view argument);

// The value to write after "Exec=" in a desktop entry file for this argument
// list: each argument quoted as above, then string-escaped for the file.
std::string execEntryValue(const std::vector<std::string>& arguments);

// Whether the TryExec program is installed: an absolute path that is an
// executable file, or a name found as one on PATH. An empty TryExec counts as
// installed.
bool isTryExecInstalled(std::string_view tryExec);

} // namespace marvolan
