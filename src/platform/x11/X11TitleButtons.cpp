#include "platform/x11/X11TitleButtons.h"

#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace marvolan {

namespace {

constexpr std::size_t kMaxConfigurationBytes = 1 << 20;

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
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::path();
}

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
    if (!process.waitForFinished(1000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    std::string value = process.read(1024).trimmed().toStdString();
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

std::optional<TitleButtonLayout> openboxLayout(XcbConnection& connection) {
    std::filesystem::path path;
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
    return layout ? layout : TitleButtonLayout::fromGnomeButtonLayout("appmenu:close");
}

std::optional<TitleButtonLayout> fluxboxLayout() {
    const auto document = readSmallRegularFile(homeFolder() / ".fluxbox" / "init");
    const auto side = [&](std::string_view name, std::string_view fallback) {
        const auto value = document ? fluxboxResource(*document, name) : std::nullopt;
        return value.value_or(std::string(fallback));
    };
    return TitleButtonLayout::fromFluxboxTitlebar(
        side("session.screen0.titlebar.left", "Stick"),
        side("session.screen0.titlebar.right", "Minimize Maximize Close"));
}

} // namespace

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
    }
    return layout.value_or(TitleButtonLayout::standard());
}

} // namespace marvolan
