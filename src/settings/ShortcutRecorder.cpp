/*
 * Joins the recorder's widgets to its controller: the controller holds the recording state, this
 * side the keyboard grab. A click on the field runs start(), after which eventFilter() takes the
 * field's key events and hands complete presses to the controller. State and grab must end
 * together, so stop() cancels and releases, and a press that the controller accepts is followed by
 * a release here. start() updates the texts itself, while callers of stop() call refresh()
 * afterwards.
 */
#include "settings/ShortcutRecorder.h"

#include "settings/SettingsText.h"
#include "widgets/SettingsStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace marvolan {

namespace style = SettingsStyle;

namespace {

// Typing Ctrl+Alt+D sends three presses; this test holds back the first two, so only D, carrying
// both modifiers, is tried as a combination.
bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace

ShortcutRecorder::ShortcutRecorder(ShortcutRegistry& registry, const ShortcutName& name,
                                   std::function<void()> changed, QWidget* parent)
    : QWidget(parent)
    , controller_(registry, name, std::move(changed)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    field_ = new QPushButton(this);
    field_->setAutoDefault(false);
    field_->setMinimumWidth(170);
    field_->setFont(style::monospacedDigits(style::body()));
    field_->setAccessibleDescription(settingsText("Click, then type the new shortcut"));
    field_->installEventFilter(this);
    connect(field_, &QPushButton::clicked, this, [this] { start(); });
    row->addWidget(field_);
    clear_ = style::symbolButton("xmark", settingsText("Clear shortcut"),
                                 style::secondary(palette()), this);
    connect(clear_, &QPushButton::clicked, this, [this] {
        stop();
        controller_.clear();
        refresh();
    });
    row->addWidget(clear_);
    column->addLayout(row);
    note_ = style::label({}, style::caption(), this);
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignRight);
    column->addWidget(note_);
    refresh();
}

ShortcutRecorder::~ShortcutRecorder() {
    // The child widgets are still alive in this body, since the base destructor deletes them, so
    // the field can give up the grab of an unfinished recording.
    if (controller_.isRecording()) {
        field_->releaseKeyboard();
    }
}

void ShortcutRecorder::start() {
    if (controller_.isRecording()) {
        return;
    }
    controller_.begin();
    field_->setFocus(Qt::MouseFocusReason);
    field_->grabKeyboard();
    refresh();
}

void ShortcutRecorder::stop() {
    if (controller_.isRecording()) {
        controller_.cancel();
    }
    field_->releaseKeyboard();
}

void ShortcutRecorder::refresh() {
    const QString shown = controller_.text();
    // A button reads & as a mnemonic mark, so its text is escaped, while the accessible name below
    // takes the plain text.
    field_->setText(style::escapedMnemonics(shown));
    field_->setAccessibleName(shortcutTitle(controller_.name()) + QStringLiteral(": ") + shown);
    clear_->setAccessibleName(settingsText("Clear shortcut") + QLatin1Char(' ') +
                              shortcutTitle(controller_.name()));
    clear_->setEnabled(controller_.hasCombination() || controller_.isRecording());
    QString note = controller_.note();
    QColor colour = style::secondary(palette());
    // A refusal goes before a conflict, and during recording the conflict of the stored
    // combination is held back, as it may be about to be replaced.
    if (note.isEmpty() && !controller_.isRecording()) {
        note = controller_.conflictText();
        colour = style::orange();
    }
    note_->setText(note);
    style::setTextColour(*note_, colour);
    note_->setVisible(!note.isEmpty());
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_ || !controller_.isRecording()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare Escape cancels; with a modifier held it is tried as a combination like
        // another key.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            stop();
            refresh();
        } else if (!isModifierKey(key->key()) && !key->isAutoRepeat()) {
            controller_.keyPressed(key->nativeScanCode(), key->nativeModifiers());
            if (!controller_.isRecording()) {
                field_->releaseKeyboard();
            }
            refresh();
        }
        return true; // no key reaches the button (Space would click it)
    }
    case QEvent::KeyRelease:
    // Accepting ShortcutOverride tells Qt that the field wants the key itself, so a shortcut of
    // the application does not take it before the KeyPress arrives.
    case QEvent::ShortcutOverride:
        event->accept();
        return true;
    case QEvent::FocusOut:
        stop();
        refresh();
        // Not consumed, so the button still does its own focus handling.
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace marvolan
