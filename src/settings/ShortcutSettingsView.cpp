/*
 * Builds the page of shortcut rows from one static table, which also feeds names(), so the list
 * and the page cannot differ. Each row's recorder writes to the model's shared registry by itself;
 * the page then has the model persist the change. In the other direction, a change of the model
 * makes the recorders reread the registry.
 */
#include "settings/ShortcutSettingsView.h"

#include "model/AppModel.h"
#include "settings/SettingsText.h"
#include "settings/ShortcutRecorder.h"
#include "settings/ShownRefresh.h"
#include "widgets/SettingsStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace marvolan {

namespace style = SettingsStyle;

namespace {

struct RowText {
    const ShortcutName* name;
    const char* description;
};

// The order here is the order on the page. An entry points at its name instead of copying it, so
// the names must outlive this table.
const std::vector<RowText>& rowTexts() {
    static const std::vector<RowText> rows = {
        {&ShortcutNames::deal(),
         "Arrange every visible window using the grid selected for this display."},
        {&ShortcutNames::sweep(),
         "Minimize everything except the focused window; press again to restore."},
        {&ShortcutNames::undo(), "Restore the previous Marvolan operation."},
        {&ShortcutNames::nextGrid(), "Switch this display to its next suitable grid."},
        {&ShortcutNames::commandBar(), "Search the focused app\u2019s menu at the cursor."},
        {&ShortcutNames::popupController(),
         "Show keyboard placement controls over the focused window."},
    };
    return rows;
}

} // namespace

// Copied from the table on the first call and kept, so the returned reference stays valid.
const std::vector<ShortcutName>& ShortcutSettingsView::names() {
    static const std::vector<ShortcutName> names = [] {
        std::vector<ShortcutName> result;
        for (const RowText& row : rowTexts()) {
            result.push_back(*row.name);
        }
        return result;
    }();
    return names;
}

ShortcutSettingsView::ShortcutSettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    auto* plate = new SettingsGroupBox(0.05, 8, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(plate);
    auto* rows = new QVBoxLayout(plate);
    rows->setContentsMargins(14, 10, 14, 10);
    rows->setSpacing(10);
    // Dereferenced unchecked: the model's services must hold a registry before this page is made,
    // and it must outlive the recorders, which keep a reference.
    ShortcutRegistry& registry = *model_.services().shortcuts;
    for (const RowText& text : rowTexts()) {
        // The list is empty just for the first row, so lines fall between rows: six rows get five
        // lines.
        if (!recorders_.empty()) {
            auto* line = new QFrame(plate);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            rows->addWidget(line);
        }
        auto* row = new QVBoxLayout;
        row->setSpacing(5);
        auto* top = new QHBoxLayout;
        top->addWidget(style::label(shortcutTitle(*text.name), style::body(), plate), 0,
                       Qt::AlignTop);
        top->addStretch(1);
        // The callback runs after the registry has taken the new or cleared combination, so what
        // is persisted includes it. Capturing this is sound because the recorder is a child of the
        // plate, itself a child of this page.
        auto* recorder = new ShortcutRecorder(
            registry, *text.name, [this] { model_.persistSyncedPreferencesIfReady(); }, plate);
        top->addWidget(recorder);
        row->addLayout(top);
        auto* description =
            style::secondaryLabel(settingsText(text.description), style::caption(), plate);
        description->setWordWrap(true);
        row->addWidget(description);
        rows->addLayout(row);
        recorders_.push_back(recorder);
    }
    // An import or a synced copy may change the combinations.
    new ShownRefresh(*this, model_.changed, [this] {
        // refresh() rewrites texts without touching the recording state, so a recorder waiting for
        // a key keeps its prompt and its grab.
        for (ShortcutRecorder* recorder : recorders_) {
            recorder->refresh();
        }
    });
}

ShortcutSettingsView::~ShortcutSettingsView() = default;

// Gives null for a name without a row, such as sweepOthers(), so callers must check.
ShortcutRecorder* ShortcutSettingsView::recorder(const ShortcutName& name) const {
    for (ShortcutRecorder* recorder : recorders_) {
        if (recorder->controller().name() == name) {
            return recorder;
        }
    }
    return nullptr;
}

} // namespace marvolan
