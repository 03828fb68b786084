/*
 * Holds the built-in tables of application identifiers with the lookups over them, and the JSON
 * form of a user's rule. Both lookups walk a function-local static table that is built on first
 * use and then shared by reference. The ignore test asks only whether a prefix fits, while the
 * width lookup also picks the comparison its group asks for. User rules are not consulted here, so
 * combining them with these defaults is left to the caller.
 */
#include "core/AppRule.h"

#include <algorithm>

namespace marvolan {

namespace {

// How a group's identifiers are compared. A prefix also covers variants, so "com.google.Chrome"
// accepts "com.google.Chrome.canary"; short names such as "nemo" in an equals group accept nothing
// longer.
enum class Test { startsWith, equals };

// One width cap in points, shared by the identifiers listed with it. The views do not own their
// text, so they must refer to storage that outlives the table, as string literals do.
struct WidthGroup {
    Test test;
    double points;
    std::vector<std::string_view> identifiers;
};

// Groups are tested in order and the first match wins. Each group holds the
// desktop's identifiers first, then Linux desktop-file ids and WM_CLASS names
// of the same kind of application.
const std::vector<WidthGroup>& widthGroups() {
    static const std::vector<WidthGroup> groups = {
        {Test::startsWith,
         1440,
         {"com.apple.Safari", "com.google.Chrome", "org.mozilla.firefox", "com.microsoft.edgemac",
          // Linux browsers: desktop-file ids (deb, snap, flatpak) and WM_CLASS names.
          "firefox", "Firefox", "google-chrome", "Google-chrome", "chromium", "Chromium",
          "org.chromium.Chromium", "microsoft-edge", "Microsoft-edge", "com.microsoft.Edge",
          "org.gnome.Epiphany", "Epiphany"}},
        {Test::startsWith,
         1100,
         {"com.apple.Terminal", "com.googlecode.iterm2", "dev.warp.Warp-Stable",
          // Linux terminals.
          "dev.warp.Warp", "org.gnome.Terminal", "gnome-terminal", "Gnome-terminal",
          "org.gnome.Console", "kgx", "org.kde.konsole", "konsole", "xfce4-terminal",
          "Xfce4-terminal", "xterm", "XTerm", "UXTerm", "Alacritty", "kitty", "com.gexperts.Tilix",
          "Tilix",
          // Debian and Ubuntu install xterm's entries under names of their own.
          "debian-xterm", "debian-uxterm"}},
        {Test::equals,
         1200,
         {"com.apple.finder",
          // Linux file managers.
          "org.gnome.Nautilus", "Org.gnome.Nautilus", "nautilus", "Nautilus", "org.kde.dolphin",
          "dolphin", "thunar", "Thunar", "nemo", "Nemo", "caja", "Caja", "pcmanfm", "Pcmanfm"}},
        {Test::startsWith,
         900,
         {"com.apple.TextEdit", "com.apple.iWork.Pages", "com.microsoft.Word",
          // Linux word processors and text editors.
          "libreoffice-writer", "org.libreoffice.LibreOffice.writer", "abiword", "AbiWord",
          "org.gnome.TextEditor", "org.gnome.gedit", "gedit", "Gedit", "org.kde.kwrite", "kwrite"}},
    };
    return groups;
}

// The order of arguments matters: the application's identifier must begin with the table entry,
// not the other way round. An empty table entry in a startsWith group would match every
// application.
bool passes(Test test, std::string_view identifier, std::string_view candidate) {
    return test == Test::equals ? identifier == candidate : identifier.starts_with(candidate);
}

} // namespace

// The key names here must stay the same as those read by fromJson below, or rules already saved
// lose their fields.
Json toJson(const AppRule& rule) {
    Json object = Json::object();
    object["bundleID"] = rule.bundleID;
    setOptional(object, "defaultCell", rule.defaultCell);
    setOptional(object, "maxWidth", rule.maxWidth);
    object["excludeFromDeal"] = rule.excludeFromDeal;
    object["ignoreEntirely"] = rule.ignoreEntirely;
    setOptional(object, "preferredDisplayName", rule.preferredDisplayName);
    return object;
}

AppRule fromJson(const JsonValue& v, JsonTag<AppRule>) {
    AppRule rule;
    rule.bundleID = v.get<std::string>("bundleID");
    rule.defaultCell = v.getOptional<CellPath>("defaultCell");
    rule.maxWidth = v.getOptional<WindowLimit>("maxWidth");
    rule.excludeFromDeal = v.get<bool>("excludeFromDeal");
    rule.ignoreEntirely = v.get<bool>("ignoreEntirely");
    rule.preferredDisplayName = v.getOptional<std::string>("preferredDisplayName");
    return rule;
}

const std::vector<std::string>& BuiltInAppRules::ignoredBundlePrefixes() {
    // An entry that ends in a separator matches only identifiers that continue after it:
    // "com.install4j." accepts "com.install4j.runtime" but not "com.install4j" itself. Entries
    // without one also accept longer names.
    static const std::vector<std::string> prefixes = {
        "com.install4j.",           "com.mathworks.matlab",  "com.live2d.cubism.",
        "com.aquafold.datastudio.", "com.adobe.illustrator", "com.adobe.AfterEffects",
        "com-install4j-",           "com-mathworks-",        "com-aquafold-datastudio-",
    };
    return prefixes;
}

bool BuiltInAppRules::shouldIgnore(std::string_view bundleIdentifier) {
    const auto& prefixes = ignoredBundlePrefixes();
    // An empty identifier is not ignored, since no entry in the list is empty.
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
        return bundleIdentifier.starts_with(prefix);
    });
}

std::optional<WindowLimit> BuiltInAppRules::defaultMaxWidth(std::string_view bundleIdentifier) {
    // For example, "firefox-esr" begins with "firefox" in the first group and gets 1440 points,
    // while "nautilus-desktop" fails the equals test and, fitting no other group, gets nothing.
    for (const auto& group : widthGroups()) {
        for (const auto candidate : group.identifiers) {
            if (passes(group.test, bundleIdentifier, candidate)) {
                return WindowLimit::points(group.points);
            }
        }
    }
    return std::nullopt;
}

} // namespace marvolan
