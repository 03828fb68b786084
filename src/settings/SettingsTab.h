#pragma once

#include <QString>

#include <array>
#include <string>

namespace marvolan {

// The pages of the settings window, in sidebar order.
enum class SettingsTab { general, grids, displays, layouts, shortcuts, apps, diagnostics };

inline constexpr std::array<SettingsTab, 7> kSettingsTabs = {
    SettingsTab::general,   SettingsTab::grids, SettingsTab::displays,   SettingsTab::layouts,
    SettingsTab::shortcuts, SettingsTab::apps,  SettingsTab::diagnostics};

// What the sidebar row and the page header of a page show, localized. The
// screen-ratio page has no row of its own and no header: its title, subtitle
// and symbol are empty.
struct SettingsPageInfo {
    QString title;
    QString subtitle;
    std::string symbol;
    // The sidebar section's header; empty for the first section.
    QString section;
};

SettingsPageInfo pageInfo(SettingsTab tab);

} // namespace marvolan
