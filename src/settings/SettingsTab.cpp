/*
 * Maps each settings page to its localized texts, symbol name and sidebar section in one switch.
 * The texts are looked up anew on every call, so a caller that keeps a result keeps the language
 * of that moment.
 */
#include "settings/SettingsTab.h"

#include "settings/SettingsText.h"

namespace marvolan {

SettingsPageInfo pageInfo(SettingsTab tab) {
    // With no default case, a compiler that checks enum switches can point out a page added
    // without its texts.
    switch (tab) {
    case SettingsTab::general:
        return {settingsText("General"),
                settingsText("How Marvolan starts, appears and synchronizes."),
                "gearshape",
                {}};
    case SettingsTab::grids:
        return {settingsText("Layouts"),
                settingsText("Create layouts once, then choose where they appear."),
                "rectangle.3.group",
                {}};
    case SettingsTab::displays:
        // Only the section is filled, for the sidebar header above the ratio rows.
        return {{}, {}, {}, settingsText("Screen ratios")};
    case SettingsTab::layouts:
        return {settingsText("Window sets"),
                settingsText("Save a group of open windows and restore it later."),
                "square.grid.2x2", settingsText("Windows")};
    case SettingsTab::shortcuts:
        return {settingsText("Shortcuts"),
                settingsText("Optional keys for arranging one window or a whole display."),
                "keyboard", settingsText("Windows")};
    case SettingsTab::apps:
        return {settingsText("App rules"),
                settingsText("Choose exceptions only for apps that need different behaviour."),
                "app.badge", settingsText("Windows")};
    case SettingsTab::diagnostics:
        return {settingsText("Help & Diagnostics"),
                settingsText("Check permissions, copy a support report or change compatibility "
                             "handling."),
                "lifepreserver", settingsText("Support")};
    }
    // Reached only by a value outside the enum, which gets empty texts.
    return {};
}

} // namespace marvolan
