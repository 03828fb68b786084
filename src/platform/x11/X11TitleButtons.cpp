/*
 * Finds out which title buttons the running window manager draws, and on which side, by reading
 * that manager's own settings. readTitleButtonLayout() picks a reader by the manager's name; the
 * reader collects text from files, a root window property or the gsettings program and hands it to
 * the TitleButtonLayout parser for that notation. Most readers fill in the manager's defaults for
 * settings they do not find, and a reader without a result leads to the standard layout. Nothing
 * is kept between calls, so each call reads the settings afresh.
 */
#include "platform/x11/X11TitleButtons.h"

#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace marvolan {

namespace {

// A longer file is cut at this size, not refused: of 3 MiB the first 1,048,576 bytes are parsed.
constexpr std::size_t kMaxConfigurationBytes = 1 << 20;

// The check for a regular file comes before the opening because opening a named pipe would block
// until a writer appears. With the error code a missing or unreachable path gives nothing instead
// of throwing.
std::optional<std::string> readSmallRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string content(kMaxConfigurationBytes, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // Cut to the bytes really read, else the parsers would see the zero padding behind a short
    // file.
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::path();
}

// An empty variable counts as unset. With HOME=/home/u and no XDG_CONFIG_HOME this gives
// /home/u/.config; without either the path is empty, which callers can test for.
std::filesystem::path configHome() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        return config;
    }
    const auto home = homeFolder();
    return home.empty() ? home : home / ".config";
}

// The user's configuration folder first, then the system's.
std::vector<std::filesystem::path> configFolders() {
    std::vector<std::filesystem::path> folders;
    if (const auto home = configHome(); !home.empty()) {
        folders.push_back(home);
    }
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = dirs && *dirs ? dirs : "/etc/xdg";
    // Empty entries are skipped: "/a::/b" gives "/a", then an empty piece, then "/b", and the
    // missing colon after "/b" ends the loop.
    while (!list.empty()) {
        const auto colon = list.find(':');
        if (const auto folder = list.substr(0, colon); !folder.empty()) {
            folders.emplace_back(folder);
        }
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return folders;
}

// A GSettings value as gsettings prints it, unquoted; nothing when the
// program is missing, fails or takes longer than a second.
std::optional<std::string> gsettingsValue(const char* schema, const char* key) {
    QProcess process;
    process.setProgram(QStringLiteral("gsettings"));
    process.setArguments(
        {QStringLiteral("get"), QString::fromUtf8(schema), QString::fromUtf8(key)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // Blocks the caller, and is false both for a program that could not start and for one still
    // running after a second. The second wait lets the killed process be collected before QProcess
    // is destroyed, so the worst case is about two seconds.
    if (!process.waitForFinished(1000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    // The output "'appmenu:close'" with its line end becomes appmenu:close. The size check keeps a
    // lone quote from counting as both the opening and the closing one.
    std::string value = process.read(1024).trimmed().toStdString();
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

std::optional<TitleButtonLayout> openboxLayout(XcbConnection& connection) {
    std::filesystem::path path;
    // The path that Openbox publishes on the root window wins, since it may have been started with
    // another file. If that file cannot be read, the usual one is not tried.
    if (const auto published = connection.text(connection.root(), "_OB_CONFIG_FILE")) {
        path = *published;
    } else {
        path = configHome() / "openbox" / "rc.xml";
    }
    const auto document = path.empty() ? std::nullopt : readSmallRegularFile(path);
    const auto letters = document ? openboxTitleLayout(*document) : std::nullopt;
    return letters ? TitleButtonLayout::fromOpenboxTitleLayout(*letters) : std::nullopt;
}

std::optional<TitleButtonLayout> xfwm4Layout() {
    // The user's channel, else the system's, else xfwm4's own default.
    const std::filesystem::path channel = "xfce4/xfconf/xfce-perchannel-xml/xfwm4.xml";
    std::optional<std::string> letters;
    for (const auto& folder : configFolders()) {
        if (const auto document = readSmallRegularFile(folder / channel)) {
            // A file that lacks the setting does not end the search: the next folder's file is
            // asked, and the default applies only when none has it.
            if ((letters = xfwm4ButtonLayout(*document))) {
                break;
            }
        }
    }
    return TitleButtonLayout::fromXfwm4ButtonLayout(letters.value_or("O|SHMC"));
}

std::optional<TitleButtonLayout> gnomeLayout() {
    const auto value = gsettingsValue("org.gnome.desktop.wm.preferences", "button-layout");
    auto layout = TitleButtonLayout::fromGnomeButtonLayout(value.value_or("appmenu:close"));
    // The default stands in twice: above for a value that could not be read, here for one that was
    // read but not understood.
    return layout ? layout : TitleButtonLayout::fromGnomeButtonLayout("appmenu:close");
}

std::optional<TitleButtonLayout> fluxboxLayout() {
    const auto document = readSmallRegularFile(homeFolder() / ".fluxbox" / "init");
    // Each side falls back on its own, so a file that sets only the left buttons keeps the default
    // right ones.
    const auto side = [&](std::string_view name, std::string_view fallback) {
        const auto value = document ? fluxboxResource(*document, name) : std::nullopt;
        return value.value_or(std::string(fallback));
    };
    return TitleButtonLayout::fromFluxboxTitlebar(
        side("session.screen0.titlebar.left", "Stick"),
        side("session.screen0.titlebar.right", "Minimize Maximize Close"));
}

// icewm's folders: the user's (ICEWM_PRIVCFG, else the configuration
// folder's icewm when it exists, else ~/.icewm), then the system's.
std::vector<std::filesystem::path> icewmFolders() {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    if (const char* own = std::getenv("ICEWM_PRIVCFG"); own && *own) {
        folders.emplace_back(own);
    } else if (const auto config = configHome() / "icewm";
               !configHome().empty() && std::filesystem::is_directory(config, error)) {
        folders.push_back(config);
    } else if (const auto home = homeFolder(); !home.empty()) {
        folders.push_back(home / ".icewm");
    }
    folders.emplace_back("/etc/X11/icewm");
    folders.emplace_back("/usr/share/icewm");
    return folders;
}

// The first of the folders' files of that name, as icewm takes it.
std::optional<std::string> icewmFile(const std::vector<std::filesystem::path>& folders,
                                     const std::filesystem::path& name) {
    for (const auto& folder : folders) {
        if (auto document = readSmallRegularFile(folder / name)) {
            return document;
        }
    }
    return std::nullopt;
}

// icewm takes its preferences, then its theme's, then its overrides, each
// replacing what came before; a theme draws only the buttons it supports.
std::optional<TitleButtonLayout> icewmLayout() {
    const auto folders = icewmFolders();
    // These values hold until a document names the setting; take() overwrites only what it finds,
    // so the order of the calls below decides which file wins.
    std::string left = "s", right = "xmir", supported = "xmis";
    std::string theme = "default/default.theme";
    const auto take = [&](const std::optional<std::string>& document) {
        if (!document) {
            return;
        }
        for (auto [name, value] :
             {std::pair{"TitleButtonsLeft", &left}, std::pair{"TitleButtonsRight", &right},
              std::pair{"TitleButtonsSupported", &supported}, std::pair{"Theme", &theme}}) {
            if (auto found = icewmPreference(*document, name)) {
                *value = std::move(*found);
            }
        }
    };
    // Both files come before the theme's own because either may name the theme to load.
    take(icewmFile(folders, "preferences"));
    take(icewmFile(folders, "theme"));
    const std::filesystem::path themeFile(theme);
    // Joining an absolute path would discard the folder and "themes" before it, and a ".." part
    // could lead out of them. Such a theme is skipped, and the settings gathered so far stay.
    const bool inThemes =
        themeFile.is_relative() && std::none_of(themeFile.begin(), themeFile.end(),
                                                [](const auto& part) { return part == ".."; });
    if (inThemes) {
        take(icewmFile(folders, "themes" / themeFile));
    }
    take(icewmFile(folders, "prefoverride"));
    // Keeps the order of the letters and drops those not supported: with the starting values
    // "xmir" against "xmis" leaves "xmi", and the left "s" stays. It runs after the last take(),
    // when the supported set is final.
    const auto drawn = [&](std::string letters) {
        std::erase_if(letters,
                      [&](char letter) { return supported.find(letter) == std::string::npos; });
        return letters;
    };
    return TitleButtonLayout::fromIcewmTitleButtons(drawn(left), drawn(right));
}

} // namespace

// The names must match exactly except for IceWM, whose name carries its version. An unknown
// manager leaves the layout unset and gets the standard one, just as a failed reading does.
TitleButtonLayout readTitleButtonLayout(std::string_view manager, XcbConnection& connection) {
    std::optional<TitleButtonLayout> layout;
    if (manager == "Openbox") {
        layout = openboxLayout(connection);
    } else if (manager == "Xfwm4") {
        layout = xfwm4Layout();
    } else if (manager == "Metacity" || manager == "Mutter" || manager == "GNOME Shell") {
        layout = gnomeLayout();
    } else if (manager == "Fluxbox") {
        layout = fluxboxLayout();
    } else if (manager.starts_with("IceWM")) { // "IceWM 3.3.1 (Linux/x86_64)"
        layout = icewmLayout();
    }
    return layout.value_or(TitleButtonLayout::standard());
}

} // namespace marvolan
