/*
 * Turns a typed or picked width and height into the identifier of a ratio profile. Typing, or a
 * click on a common ratio, changes the two text fields, and each change runs refresh(), which
 * reads them through RatioEntry and sets the preview, the note and the main button. confirm()
 * reads the fields again, finds or adds the profile, passes its identifier on and closes the
 * sheet. No parsed value is kept between the two, so the fields hold the only state of the entry.
 * The second view is an empty page whose button runs a given callback.
 */
#include "settings/AddAspectRatioSheet.h"

#include "model/AppModel.h"
#include "settings/DisplaySilhouette.h"
#include "settings/RatioEntry.h"
#include "settings/SettingsText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace marvolan {

namespace {

namespace style = SettingsStyle;

// A common ratio's button: its silhouette over its text.
QPushButton* ratioButton(const DisplayAspectRatio& ratio, QWidget* parent) {
    auto* button = new QPushButton(parent);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return in a number
    // field could then click this one.
    button->setAutoDefault(false);
    button->setFixedSize(76, 66);
    const QString text = QString::fromStdString(ratio.id());
    button->setAccessibleName(text);
    auto* stack = new QVBoxLayout(button);
    stack->setContentsMargins(0, 4, 0, 4);
    stack->setSpacing(7);
    // Both units are cast before the division to keep the fraction: 16:9 gives about 1.78, where
    // whole-number division would give 1.
    auto* silhouette = new DisplaySilhouette(static_cast<double>(ratio.widthUnits()) /
                                                 static_cast<double>(ratio.heightUnits()),
                                             QSize(58, 38), button);
    stack->addWidget(silhouette, 0, Qt::AlignHCenter);
    auto* label = style::label(text, style::monospacedDigits(style::body()), button);
    // The label covers part of the button. Mouse events pass through it, so the button handles
    // hover, press and release there itself.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(label, 0, Qt::AlignHCenter);
    return button;
}

QLineEdit* numberField(const QString& text, const QString& placeholder, Qt::Alignment alignment,
                       QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(80);
    field->setAlignment(alignment);
    return field;
}

} // namespace

AddAspectRatioSheet::AddAspectRatioSheet(AppModel& model, Completion completion, QWidget* parent)
    : QDialog(parent)
    , model_(model)
    , completion_(std::move(completion)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(settingsText("Add a screen ratio"));
    setFixedWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(style::label(settingsText("Add a screen ratio"),
                                    style::withWeight(style::title2(), QFont::Bold), this));
    auto* explanation = style::secondaryLabel(
        settingsText("The display does not need to be connected. Ratios are reduced "
                     "automatically, so 32:18 becomes 16:9."),
        style::body(), this);
    explanation->setWordWrap(true);
    heading->addWidget(explanation);
    column->addLayout(heading);

    column->addWidget(style::label(settingsText("Common ratios"), style::headline(), this));
    auto* common = new QHBoxLayout;
    common->setSpacing(10);
    for (const DisplayAspectRatio& ratio : DisplayAspectRatio::common()) {
        QPushButton* button = ratioButton(ratio, this);
        // The ratio is captured by value because the loop variable is gone by the time of a click.
        // Each setText that changes a field runs refresh(), so going from 16:9 to 4:3 passes
        // briefly through 4:9; the second call settles it.
        connect(button, &QPushButton::clicked, this, [this, ratio] {
            width_->setText(QString::number(ratio.widthUnits()));
            height_->setText(QString::number(ratio.heightUnits()));
        });
        common->addWidget(button);
    }
    common->addStretch(1);
    column->addLayout(common);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    // Both fields start with real text, so the sheet opens on 16:9, and the placeholder shows once
    // a field is emptied. Right and left alignment keep the digits next to the colon between them.
    width_ = numberField("16", "16", Qt::AlignRight | Qt::AlignVCenter, this);
    height_ = numberField("9", "9", Qt::AlignLeft | Qt::AlignVCenter, this);
    width_->setAccessibleName(settingsText("Width"));
    height_->setAccessibleName(settingsText("Height"));
    fields->addWidget(width_);
    fields->addWidget(style::secondaryLabel(QStringLiteral(":"), style::body(), this));
    fields->addWidget(height_);
    becomes_ = style::secondaryLabel({}, style::caption(), this);
    fields->addWidget(becomes_);
    fields->addStretch(1);
    column->addLayout(fields);

    // The symbol and its text share one widget, so that refresh() shows or hides the whole note
    // with a single call.
    existing_ = new QWidget(this);
    auto* note = new QHBoxLayout(existing_);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(4);
    note->addWidget(
        new SymbolView("checkmark.circle", style::secondary(palette()), {12, 12}, existing_));
    note->addWidget(
        style::secondaryLabel(settingsText("This ratio already exists. Continue to open it."),
                              style::caption(), existing_));
    note->addStretch(1);
    column->addWidget(existing_);

    // Neither button answers Return: a number being typed is not confirmed by
    // accident. Escape cancels, as in every dialog.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(settingsText("Cancel"), this);
    cancel->setAutoDefault(false);
    style::nameForAccessibility(*cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    primary_ = style::prominentButton(settingsText("Add ratio"), this);
    connect(primary_, &QPushButton::clicked, this, &AddAspectRatioSheet::confirm);
    buttons->addWidget(primary_);
    column->addLayout(buttons);

    // Connected last, since refresh() uses the preview label, the note and the main button, which
    // must exist by then. The starting texts were set before these connections, so the first
    // refresh() is called by hand.
    connect(width_, &QLineEdit::textChanged, this, &AddAspectRatioSheet::refresh);
    connect(height_, &QLineEdit::textChanged, this, &AddAspectRatioSheet::refresh);
    refresh();
}

// Derives everything from the current texts and the model's current profiles, so it can run again
// at any time after construction, whichever of the two has changed.
void AddAspectRatioSheet::refresh() {
    const RatioEntry entry(width_->text().toStdString(), height_->text().toStdString());
    const bool exists = entry.existingProfile(*model_.aspectRatioProfiles).has_value();
    becomes_->setVisible(entry.ratio().has_value());
    // Without a ratio the label is hidden and keeps its old text. With 32:18 typed it reads
    // "Becomes 16:9".
    if (entry.ratio()) {
        becomes_->setText(
            settingsText("Becomes %1").arg(QString::fromStdString(entry.ratio()->id())));
    }
    existing_->setVisible(exists);
    primary_->setText(exists ? settingsText("Open ratio") : settingsText("Add ratio"));
    style::nameForAccessibility(*primary_);
    primary_->setEnabled(entry.ratio().has_value());
    // As tall as what it shows: the sheet shrinks when the note hides and
    // grows again when it comes back.
    layout()->activate();
    // The width is fixed at 560, so only the height follows. The layout is activated first so that
    // the new size already counts the widgets just shown or hidden.
    adjustSize();
}

// Reads the fields and looks up the profiles afresh instead of relying on the last refresh(), so a
// profile that has appeared in the model since then is opened and not added a second time.
void AddAspectRatioSheet::confirm() {
    const RatioEntry entry(width_->text().toStdString(), height_->text().toStdString());
    if (!entry.ratio()) {
        return;
    }
    const auto existing = entry.existingProfile(*model_.aspectRatioProfiles);
    // The model is asked to add a ratio only when the lookup found none; both ways end in one
    // identifier, so the steps below need not know which was taken.
    const std::optional<Uuid> id =
        existing ? std::optional(existing->id)
                 : model_.addAspectRatio(entry.ratio()->widthUnits(), entry.ratio()->heightUnits());
    if (!id) {
        return; // the model could not make one (no grids): the sheet stays
    }
    // The completion may be empty. It runs before accept(), so the sheet is still open while the
    // caller acts on the identifier.
    if (completion_) {
        completion_(*id);
    }
    accept();
}

// The callback must hold something callable: a click calls it without a check, unlike the sheet's
// completion.
EmptyAspectRatiosView::EmptyAspectRatiosView(std::function<void()> add, QWidget* parent)
    : EmptyStateView("aspectratio", settingsText("No screen ratio selected"),
                     settingsText("Add a screen ratio to choose its minimize-button layouts."),
                     parent) {
    add_ = addAction(settingsText("Add aspect ratio…"));
    connect(add_, &QPushButton::clicked, this, std::move(add));
}

} // namespace marvolan
