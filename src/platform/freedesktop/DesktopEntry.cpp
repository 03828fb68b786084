/*
 * Reads desktop entry files and translates between command lines and their Exec form.
 * parseDesktopEntry() collects the raw values of the main group, then undoes the file's string
 * escapes and picks the name that fits the locale best. splitExec() takes such an unescaped Exec
 * value apart into arguments. execEntryValue() goes the other way, quoting each argument first and
 * escaping the whole for the file afterwards, so the two layers come off in reverse order when
 * read. Input that cannot be read properly gives an empty optional rather than a partial result.
 */
#include "platform/freedesktop/DesktopEntry.h"

#include "core/Text.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace marvolan {

namespace {

constexpr std::string_view kMainGroup = "Desktop Entry";
// One of these in an argument makes quotedExecArgument() put it in quotes. The percent sign is
// missing because it is doubled instead, with or without quotes.
constexpr std::string_view kReservedExecCharacters = " \t\n\r\"'\\><~|&;$*?#()`";
// Codes that splitExec() accepts and drops; another letter after a percent sign makes the whole
// line invalid.
constexpr std::string_view kFieldCodes = "fFuUdDnNickvm";

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    // The carriage return is cut at the end only, so files with CRLF line ends read the same.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The escapes of the file format's string values: \s \n \t \r \\. Anything
// else after a backslash stays as written, as the common readers keep it.
std::string unescapedValue(std::string_view raw) {
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value.push_back(raw[i]);
            continue;
        }
        switch (raw[i + 1]) {
        case 's':
            value.push_back(' ');
            break;
        case 'n':
            value.push_back('\n');
            break;
        case 't':
            value.push_back('\t');
            break;
        case 'r':
            value.push_back('\r');
            break;
        case '\\':
            value.push_back('\\');
            break;
        default:
            value.push_back('\\');
            value.push_back(raw[i + 1]);
            break;
        }
        // Steps over the character after the backslash, which the switch has dealt with.
        ++i;
    }
    return value;
}

// Spaces stay as they are: an argument with a space is quoted before it gets here, so the value
// neither begins nor ends with a blank that parsing would trim.
std::string escapedValue(std::string_view value) {
    std::string raw;
    raw.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\':
            raw += "\\\\";
            break;
        case '\n':
            raw += "\\n";
            break;
        case '\t':
            raw += "\\t";
            break;
        case '\r':
            raw += "\\r";
            break;
        default:
            raw.push_back(c);
            break;
        }
    }
    return raw;
}

struct LocaleParts {
    std::string language;
    std::string country;
    std::string modifier;
};

// lang_COUNTRY.ENCODING@MODIFIER; the encoding plays no part in matching.
LocaleParts localeParts(std::string_view locale) {
    LocaleParts parts;
    std::string_view rest = locale;
    // The parts are cut from the end forwards: "sr_RS.UTF-8@latin" loses "latin" first, then the
    // encoding, then "RS", which leaves "sr" as the language.
    if (const auto at = rest.find('@'); at != std::string_view::npos) {
        parts.modifier = std::string(rest.substr(at + 1));
        rest = rest.substr(0, at);
    }
    if (const auto dot = rest.find('.'); dot != std::string_view::npos) {
        rest = rest.substr(0, dot);
    }
    if (const auto underscore = rest.find('_'); underscore != std::string_view::npos) {
        parts.country = std::string(rest.substr(underscore + 1));
        rest = rest.substr(0, underscore);
    }
    parts.language = std::string(rest);
    return parts;
}

std::string localeKey(const LocaleParts& parts) {
    std::string key = parts.language;
    if (!parts.country.empty()) {
        key += "_" + parts.country;
    }
    if (!parts.modifier.empty()) {
        key += "@" + parts.modifier;
    }
    return key;
}

// The localized variants to look for, best first.
std::vector<std::string> localeCandidates(std::string_view locale) {
    const LocaleParts parts = localeParts(locale);
    std::vector<std::string> candidates;
    if (parts.language.empty()) {
        return candidates;
    }
    const auto add = [&](const std::string& country, const std::string& modifier) {
        const std::string key = localeKey({parts.language, country, modifier});
        // Missing parts make some variants equal, and these are added once. "sr_RS@latin" gives
        // sr_RS@latin, sr_RS, sr@latin and sr, while "de_DE" gives just de_DE and de.
        if (std::find(candidates.begin(), candidates.end(), key) == candidates.end()) {
            candidates.push_back(key);
        }
    };
    add(parts.country, parts.modifier);
    add(parts.country, {});
    add({}, parts.modifier);
    add({}, {});
    return candidates;
}

} // namespace

std::string currentMessagesLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        const std::string_view locale(value);
        // The first variable that is set decides, even when it asks for no translation. The empty
        // result yields no candidates, so the plain Name is used.
        if (locale == "C" || locale == "POSIX" || locale.starts_with("C.")) {
            return {};
        }
        return std::string(locale);
    }
    return {};
}

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string_view locale) {
    // Text that sanitizing would change is refused whole instead of being repaired.
    if (text.size() > kMaxDesktopEntryBytes || text::sanitizedUtf8(text, text.size()) != text) {
        return std::nullopt;
    }
    // Raw values of the main group, the first of each key winning; localized
    // keys keep their "[locale]" suffix, with the encoding taken out.
    std::map<std::string, std::string, std::less<>> values;
    bool sawMainGroup = false;
    bool inMainGroup = false;
    std::size_t start = 0;
    // The last line needs no newline: `end` is then the text's size and `start` moves one past it,
    // which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = trimmedBlanks(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            const bool isMain = line.size() >= 2 && line.back() == ']' &&
                                line.substr(1, line.size() - 2) == kMainGroup;
            // A repeated main group is malformed; its keys are not taken.
            inMainGroup = isMain && !sawMainGroup;
            sawMainGroup = sawMainGroup || isMain;
            continue;
        }
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        std::string key(trimmedBlanks(line.substr(0, equals)));
        if (const auto open = key.find('['); open != std::string::npos && key.back() == ']') {
            // For "Name[de_DE.UTF-8]" the bracket is at 4 and the size is 17, so 11 characters are
            // taken, "de_DE.UTF-8", and the key becomes "Name[de_DE]". This is the form
            // localeCandidates() produces, so the two compare equal.
            const std::string keyLocale = key.substr(open + 1, key.size() - open - 2);
            key = key.substr(0, open) + "[" + localeKey(localeParts(keyLocale)) + "]";
        }
        values.try_emplace(std::move(key), trimmedBlanks(line.substr(equals + 1)));
    }
    if (!sawMainGroup) {
        return std::nullopt;
    }

    const auto value = [&](std::string_view key) -> std::string {
        // A missing key reads as an empty string, and so as false for the booleans.
        const auto found = values.find(key);
        return found == values.end() ? std::string() : unescapedValue(found->second);
    };
    const auto boolean = [&](std::string_view key) { return value(key) == "true"; };

    DesktopEntry entry;
    entry.type = value("Type");
    entry.name = value("Name");
    for (const std::string& candidate : localeCandidates(locale)) {
        const std::string key = "Name[" + candidate + "]";
        // Tested by presence, so an empty translation still wins over the plain name.
        if (values.contains(key)) {
            entry.name = value(key);
            break;
        }
    }
    entry.exec = value("Exec");
    entry.tryExec = value("TryExec");
    entry.startupWMClass = value("StartupWMClass");
    entry.hidden = boolean("Hidden");
    entry.noDisplay = boolean("NoDisplay");
    return entry;
}

// Builds one argument at a time in `current`; blanks outside quotes end it. For example, app "a b"
// %f gives the two arguments app and a b. An unclosed quote, a bad field code or an empty program
// name fails the whole line.
std::optional<std::vector<std::string>> splitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool started = false; // a character or a pair of quotes belongs to the current argument

    // Handles a percent sign at exec[i]; false for an unknown or cut-off code.
    const auto fieldCode = [&](std::size_t& i) {
        if (i + 1 >= exec.size()) {
            return false;
        }
        const char code = exec[++i];
        if (code == '%') {
            current.push_back('%');
            started = true;
            return true;
        }
        // Nothing is appended and `started` stays as it was, so a %U standing alone leaves no
        // argument behind, not even an empty one.
        return kFieldCodes.find(code) != std::string_view::npos;
    };
    const auto finish = [&] {
        // Runs of blanks add nothing, while an empty pair of quotes has set `started` and gives an
        // empty argument.
        if (started) {
            arguments.push_back(std::move(current));
        }
        current.clear();
        started = false;
    };

    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
        } else if (c == '"') {
            started = true;
            // Moves the outer loop's index along and stops on the closing quote, which the outer
            // loop then steps past.
            for (++i;; ++i) {
                if (i >= exec.size()) {
                    return std::nullopt;
                }
                const char inner = exec[i];
                if (inner == '"') {
                    break;
                }
                // Inside double quotes a backslash escapes only these four characters; before
                // another one it is kept as a plain character.
                if (inner == '\\' && i + 1 < exec.size() &&
                    std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                    current.push_back(exec[++i]);
                } else if (inner == '%') {
                    if (!fieldCode(i)) {
                        return std::nullopt;
                    }
                } else {
                    current.push_back(inner);
                }
            }
        } else if (c == '\'') {
            started = true;
            for (++i;; ++i) {
                if (i >= exec.size()) {
                    return std::nullopt;
                }
                if (exec[i] == '\'') {
                    break;
                }
                // A backslash means nothing special between single quotes, but field codes are
                // still read.
                if (exec[i] == '%') {
                    if (!fieldCode(i)) {
                        return std::nullopt;
                    }
                } else {
                    current.push_back(exec[i]);
                }
            }
        } else if (c == '\\' && i + 1 < exec.size()) {
            // Outside quotes the next character is taken as it is, even a blank or a quote. A
            // backslash at the end of the line falls through to the last branch and is kept.
            current.push_back(exec[++i]);
            started = true;
        } else if (c == '%') {
            if (!fieldCode(i)) {
                return std::nullopt;
            }
        } else {
            current.push_back(c);
            started = true;
        }
    }
    finish();
    // The first argument is the program, so a line of blanks, of field codes alone or starting
    // with "" is refused.
    if (arguments.empty() || arguments.front().empty()) {
        return std::nullopt;
    }
    return arguments;
}

// Writes an argument so that splitExec() gives it back unchanged: 50% becomes 50%% and a b becomes
// "a b". An empty argument needs the quotes, or it would vanish between the blanks.
std::string quotedExecArgument(std::string_view argument) {
    const bool quote = argument.empty() ||
                       argument.find_first_of(kReservedExecCharacters) != std::string_view::npos;
    std::string quoted;
    if (quote) {
        quoted.push_back('"');
    }
    for (const char c : argument) {
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        // These four are all reserved characters, so an argument that holds one is in quotes
        // already when the backslash is added.
        if (quote && std::string_view("\"`$\\").find(c) != std::string_view::npos) {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    if (quote) {
        quoted.push_back('"');
    }
    return quoted;
}

std::string execEntryValue(const std::vector<std::string>& arguments) {
    std::string commandLine;
    for (const std::string& argument : arguments) {
        if (!commandLine.empty()) {
            commandLine.push_back(' ');
        }
        commandLine += quotedExecArgument(argument);
    }
    // Escaped last, over the finished line. The argument a\b is first quoted as "a\\b" and then
    // stored with four backslashes; parsing halves them to two and splitExec() to one.
    return escapedValue(commandLine);
}

bool isTryExecInstalled(std::string_view tryExec) {
    // An entry without TryExec sets no condition.
    if (tryExec.empty()) {
        return true;
    }
    const QString program =
        QString::fromUtf8(tryExec.data(), static_cast<qsizetype>(tryExec.size()));
    if (program.startsWith(QLatin1Char('/'))) {
        const QFileInfo file(program);
        // Folders usually carry the executable bit too, hence the check for a file.
        return file.isFile() && file.isExecutable();
    }
    if (program.contains(QLatin1Char('/'))) {
        return false; // a relative path names nothing in particular
    }
    // A bare name is looked up in the folders of PATH.
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace marvolan
