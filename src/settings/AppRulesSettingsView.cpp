/*
 * Shows the rule form, the user's saved rules and the built-in list, and keeps the saved rules in
 * step with the model. User input goes from the widgets into the controller, which saves it to the
 * model; the model's change signal then leads back to refresh(), which updates the rows. Edit runs
 * the other way: the controller loads the rule and showForm() copies it into the widgets. Long
 * lists are filled over several turns, with shown_ and shownOnce_ recording what has been drawn
 * and whether it was complete.
 */
#include "settings/AppRulesSettingsView.h"

#include "model/AppModel.h"
#include "settings/SettingsText.h"
#include "settings/ShownRefresh.h"
#include "widgets/SettingsStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace marvolan {

namespace style = SettingsStyle;

namespace {

// More than a screenful; the rest follows on later turns.
constexpr std::size_t kRowsPerTurn = 30;

QLabel* caption(const char* english, QWidget* parent) {
    auto* label = style::secondaryLabel(settingsText(english), style::caption(), parent);
    // Wrapping keeps these long sentences from setting the minimum width of the whole page.
    label->setWordWrap(true);
    return label;
}

QLabel* sectionHeader(const char* english, QWidget* parent) {
    return style::secondaryLabel(settingsText(english),
                                 style::withWeight(style::caption(), QFont::DemiBold), parent);
}

QFont monospacedBody() {
    QFont font = style::monospacedDigits(style::body());
    return font;
}

} // namespace

// One saved rule: identifier and summary, Edit, delete.
class AppRulesSettingsView::RuleRow : public QWidget {
public:
    // Builds the widgets with no rule in them; set() fills them in, and the view connects the two
    // buttons when it makes the row.
    RuleRow(const QIcon& trash, QWidget* parent)
        : QWidget(parent) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(10, 6, 10, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        id_ = style::label({}, monospacedBody(), this);
        summary_ = style::secondaryLabel({}, style::caption(), this);
        texts->addWidget(id_);
        texts->addWidget(summary_);
        line->addLayout(texts, 1);
        edit_ = new QPushButton(settingsText("Edit"), this);
        edit_->setAutoDefault(false);
        line->addWidget(edit_);
        // One drawn symbol serves every row.
        remove_ = new QPushButton(trash, {}, this);
        remove_->setFlat(true);
        remove_->setAutoDefault(false);
        remove_->setIconSize(QSize(16, 16));
        remove_->setFixedSize(26, 24);
        remove_->setToolTip(settingsText("Delete rule"));
        line->addWidget(remove_);
    }

    void set(const AppRule& rule) {
        // A row is kept across refreshes, so an unchanged rule returns before any label is
        // touched. In a new row shown_ is empty, so its first rule is always drawn.
        if (shown_ && *shown_ == rule) {
            return;
        }
        shown_ = rule;
        const QString id = QString::fromStdString(rule.bundleID);
        id_->setText(id);
        summary_->setText(AppRulesController::summary(rule));
        // The identifier is part of the name because the buttons look alike in every row: a screen
        // reader says "Edit org.mozilla.firefox" and not just "Edit".
        edit_->setAccessibleName(settingsText("Edit") + QLatin1Char(' ') + id);
        remove_->setAccessibleName(settingsText("Delete rule") + QLatin1Char(' ') + id);
    }

    QLabel* summary() const { return summary_; }
    QPushButton* edit() const { return edit_; }
    QPushButton* remove() const { return remove_; }

private:
    std::optional<AppRule> shown_;
    QLabel* id_;
    QLabel* summary_;
    QPushButton* edit_;
    QPushButton* remove_;
};

// The order matters. buildForm() and buildLists() create the widgets that refresh() fills, and
// refresh_ must be set before the first refresh(), which calls schedule() on it when the list is
// too long for one turn.
AppRulesSettingsView::AppRulesSettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , controller_(model)
    , trash_(style::symbolIcon("trash", style::red())) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(style::label(settingsText("Rules for individual apps"),
                                  style::withWeight(style::title2(), QFont::Bold), this));
    stack->addWidget(caption("Use an application identifier such as org.mozilla.firefox. A width "
                             "of \u2018none\u2019 disables the built-in width cap; leave it blank "
                             "to use Marvolan\u2019s class-aware default.",
                             this));
    stack->addWidget(buildForm());
    stack->addWidget(caption("Leaving an app out of Deal still lets you place it manually. "
                             "Ignoring it disables all Marvolan placement for that app.",
                             this));
    stack->addWidget(buildLists());
    stack->addWidget(caption("The built-in list contains apps known to reject safe resizing. "
                             "Diagnostics records when another app refuses a resize.",
                             this));
    // Follows the model while shown.
    refresh_ = new ShownRefresh(*this, model_.changed, [this] { refresh(); });
    refresh();
}

// Defined here, where RuleRow is a complete type, because the view has a member that deals in
// rows.
AppRulesSettingsView::~AppRulesSettingsView() = default;

QWidget* AppRulesSettingsView::buildForm() {
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* fields = new QHBoxLayout;
    bundleID_ = new QLineEdit(form);
    bundleID_->setPlaceholderText(settingsText("Application identifier"));
    bundleID_->setAccessibleName(settingsText("Application identifier"));
    // textEdited comes only from the user's typing and not from setText, so showForm() can fill
    // the field without feeding the text back. The save button used here is created further down,
    // which is fine because the handler cannot run before the form is built.
    connect(bundleID_, &QLineEdit::textEdited, this, [this](const QString& text) {
        controller_.bundleID = text.toStdString();
        save_->setEnabled(controller_.canSave());
    });
    fields->addWidget(bundleID_, 1);
    width_ = new QLineEdit(form);
    width_->setPlaceholderText(settingsText("Maximum width (points or none)"));
    width_->setAccessibleName(settingsText("Maximum width"));
    // 210 points, or wider where the desktop's font needs it to show the
    // whole placeholder (the field's frame and margins take about 16).
    width_->setFixedWidth(
        std::max(210, width_->fontMetrics().horizontalAdvance(width_->placeholderText()) + 16));
    // The width is stored as typed and is not parsed until the save, so a half-typed "16:" does no
    // harm and does not affect the save button.
    connect(width_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.maxWidth = text.toStdString(); });
    fields->addWidget(width_);
    save_ = new QPushButton(settingsText("Save rule"), form);
    save_->setAutoDefault(false);
    // Only the model is told. The list below follows through the model's change signal, and the
    // form keeps its contents.
    connect(save_, &QPushButton::clicked, this, [this] { controller_.save(); });
    fields->addWidget(save_);
    column->addLayout(fields);

    auto* switches = new QHBoxLayout;
    exclude_ = new QCheckBox(settingsText("Leave out of Deal"), form);
    connect(exclude_, &QCheckBox::toggled, this,
            [this](bool on) { controller_.excludeFromDeal = on; });
    ignore_ = new QCheckBox(settingsText("Marvolan ignores this app"), form);
    connect(ignore_, &QCheckBox::toggled, this,
            [this](bool on) { controller_.ignoreEntirely = on; });
    switches->addWidget(exclude_);
    switches->addWidget(ignore_);
    switches->addStretch(1);
    column->addLayout(switches);
    // Comes last because it sets all the fields, both switches and the save button from the
    // controller. With the controller's empty identifier, saving starts out disabled.
    showForm();
    return form;
}

QWidget* AppRulesSettingsView::buildLists() {
    auto* lists = new QWidget(this);
    auto* column = new QVBoxLayout(lists);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    yourRules_ = sectionHeader("Your rules", lists);
    column->addWidget(yourRules_);
    yourRulesBox_ = new SettingsGroupBox(0.05, 8, lists);
    // Left empty here; refresh() adds the rows, and hides the heading and the box while there are
    // no rules.
    ruleRows_ = new QVBoxLayout(yourRulesBox_);
    ruleRows_->setContentsMargins(0, 4, 0, 4);
    ruleRows_->setSpacing(0);
    column->addWidget(yourRulesBox_);

    column->addSpacing(6);
    column->addWidget(sectionHeader("Built-in compatibility list", lists));
    auto* builtIn = new SettingsGroupBox(0.05, 8, lists);
    auto* prefixes = new QVBoxLayout(builtIn);
    prefixes->setContentsMargins(10, 8, 10, 8);
    prefixes->setSpacing(6);
    // Filled once, as refresh() does not touch this list.
    for (const std::string& prefix : BuiltInAppRules::ignoredBundlePrefixes()) {
        prefixes->addWidget(
            style::label(QString::fromStdString(prefix), monospacedBody(), builtIn));
    }
    column->addWidget(builtIn);
    return lists;
}

// Null when no row has the identifier, which can also mean that the rule exists but its row is
// still waiting for a later turn. The same goes for the two lookups below.
QPushButton* AppRulesSettingsView::editButton(const std::string& bundleID) const {
    const RuleRow* found = rows_.find(bundleID);
    return found ? found->edit() : nullptr;
}

QPushButton* AppRulesSettingsView::deleteButton(const std::string& bundleID) const {
    const RuleRow* found = rows_.find(bundleID);
    return found ? found->remove() : nullptr;
}

QLabel* AppRulesSettingsView::summaryLabel(const std::string& bundleID) const {
    const RuleRow* found = rows_.find(bundleID);
    return found ? found->summary() : nullptr;
}

void AppRulesSettingsView::refreshNow() {
    refresh_->refreshNow();
}

void AppRulesSettingsView::refresh() {
    const std::vector<AppRule>& rules = controller_.rules();
    // The model may signal changes that leave the rules alone, and those end here. The flag is
    // needed as well: after a partial fill shown_ already equals the rules, and the comparison
    // alone would leave the remaining rows unmade.
    if (shownOnce_ && rules == shown_) {
        return;
    }
    // The rules in order, each identifier once (a synced file may repeat one).
    std::vector<std::string> ids;
    // These point into the model's own vector, so they are good only within this call while the
    // rules stay unchanged; each row copies its rule in set(). Entry i belongs to ids[i].
    std::vector<const AppRule*> firsts;
    for (const AppRule& rule : rules) {
        // The first rule with an identifier wins, as it does in the search behind Edit, so the
        // form gets the rule that the row shows. Given A, B, A, the rows are A and B.
        if (std::find(ids.begin(), ids.end(), rule.bundleID) == ids.end()) {
            ids.push_back(rule.bundleID);
            firsts.push_back(&rule);
        }
    }
    const std::size_t shown = rows_.affordablePrefix(ids, kRowsPerTurn);
    // Only the identifiers are cut. firsts keeps its full length, which is compared with the
    // number shown further down.
    ids.resize(shown);
    const auto synced = rows_.sync(ids, [this](const std::string& id) {
        auto* row = new RuleRow(trash_, yourRulesBox_);
        // The identifier is captured by value, since the parameter is a reference that the click
        // would outlive. If the rule has gone by then, the loop finds nothing and the form stays
        // as it is.
        connect(row->edit(), &QPushButton::clicked, this, [this, id] {
            // The rule as the model holds it now, not as the row was drawn.
            for (const AppRule& rule : controller_.rules()) {
                if (rule.bundleID == id) {
                    // The controller is loaded first, because showForm() only copies from it.
                    controller_.load(rule);
                    showForm();
                    return;
                }
            }
        });
        connect(row->remove(), &QPushButton::clicked, this, [this, id] { controller_.remove(id); });
        return row;
    });
    const std::vector<RuleRow*>& rows = synced.rows;
    takeFrom(*ruleRows_, 0);
    // Rows return to the layout in the order of the identifiers, so one that was kept but has
    // moved in the model ends up in its new place.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i]->set(*firsts[i]);
        ruleRows_->addWidget(rows[i]);
        // A child widget made after its parent has been shown stays hidden until it is shown
        // itself.
        rows[i]->show();
    }
    yourRules_->setVisible(!rules.empty());
    yourRulesBox_->setVisible(!rules.empty());
    // Compared with the number of distinct identifiers and not of rules, since a repeated one gets
    // no row. With 70 identifiers and 30 shown this is false, so another turn is scheduled and
    // passes the early return at the top.
    shownOnce_ = shown == firsts.size();
    // A copy, so that a later change in the model can be noticed by comparing values.
    shown_ = rules;
    if (!shownOnce_) {
        refresh_->schedule(); // the rest on the next turns
    }
}

void AppRulesSettingsView::showForm() {
    // setChecked would emit toggled and write into the controller while it is being read. The
    // blockers end with the function, so the user's next input is reported as usual.
    const QSignalBlocker quietID(bundleID_);
    const QSignalBlocker quietWidth(width_);
    const QSignalBlocker quietExclude(exclude_);
    const QSignalBlocker quietIgnore(ignore_);
    bundleID_->setText(QString::fromStdString(controller_.bundleID));
    width_->setText(QString::fromStdString(controller_.maxWidth));
    exclude_->setChecked(controller_.excludeFromDeal);
    ignore_->setChecked(controller_.ignoreEntirely);
    // Set by hand because filling the identifier field does not run its typing handler, so the
    // button would otherwise keep the state of the previous form.
    save_->setEnabled(controller_.canSave());
}

} // namespace marvolan
