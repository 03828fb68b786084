/*
 * Shows the course of an update check in one window and hands the user's answer to two callbacks.
 * The show functions switch states by setting texts and hiding or showing the same widgets, so
 * each has to undo what another may have left. Three of the buttons go through choose(), which
 * calls onChoice and then queues the close; the fourth just closes. An accepted close ends in
 * closeEvent(), which calls onClosed.
 */
#include "shell/UpdateWindow.h"

#include "shell/WindowPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace marvolan {

UpdateWindow::UpdateWindow(std::string currentVersion)
    : currentVersion_(std::move(currentVersion))
    , heading_(new QLabel)
    , text_(new QLabel)
    , notes_(new QPlainTextEdit)
    , openReleasePage_(new QPushButton(QObject::tr("Open Release Page")))
    , skip_(new QPushButton(QObject::tr("Skip This Version")))
    , later_(new QPushButton(QObject::tr("Remind Me Later")))
    , done_(new QPushButton(QObject::tr("OK"))) {
    setObjectName(QStringLiteral("update"));
    setWindowTitle(QObject::tr("Software Update"));
    // The widgets are made without a parent; the window becomes their owner once their layouts are
    // installed on it.
    auto* layout = new QVBoxLayout(this);
    QFont font = heading_->font();
    font.setBold(true);
    // A 10 point font becomes 13 point.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading_->setFont(font);
    // Everything shown here came from the feed or names it: never markup.
    heading_->setTextFormat(Qt::PlainText);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    notes_->setReadOnly(true);
    layout->addWidget(heading_);
    layout->addWidget(text_);
    // Stretch 1 gives the notes the spare height while they are visible.
    layout->addWidget(notes_, 1);
    // Without notes the texts stay together at the top.
    layout->addStretch(0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(skip_);
    buttons->addStretch();
    buttons->addWidget(later_);
    buttons->addWidget(openReleasePage_);
    buttons->addWidget(done_);
    layout->addLayout(buttons);
    connect(openReleasePage_, &QPushButton::clicked, this,
            [this] { choose(Choice::openReleasePage); });
    connect(skip_, &QPushButton::clicked, this, [this] { choose(Choice::skipThisVersion); });
    connect(later_, &QPushButton::clicked, this, [this] { choose(Choice::remindMeLater); });
    // No choice is reported here: OK and Cancel are known to the owner through onClosed alone.
    connect(done_, &QPushButton::clicked, this, &QWidget::close);
    resize(520, 360);
    centreOnPrimaryScreen(*this);
    // Without a first state all four buttons would appear together.
    showChecking();
}

void UpdateWindow::setTexts(const QString& heading, const QString& text) {
    heading_->setText(heading);
    text_->setText(text);
}

void UpdateWindow::showMessage(const QString& heading, const QString& text,
                               const QString& doneTitle) {
    setTexts(heading, text);
    notes_->hide();
    for (QPushButton* button : {openReleasePage_, skip_, later_}) {
        button->hide();
    }
    // The caption says what closing means: Cancel while a check runs, OK under a result.
    done_->setText(doneTitle);
    done_->show();
}

void UpdateWindow::showChecking() {
    showMessage(QObject::tr("Checking for updates…"), QString(), QObject::tr("Cancel"));
}

void UpdateWindow::showUpdate(const UpdateItem& item) {
    // Both values go in with one arg() call, so a percent sign in the first could not be taken for
    // a placeholder.
    setTexts(
        QObject::tr("A new version of Marvolan is available!"),
        QObject::tr(
            "Marvolan %1 is now available — you have %2. Would you like to open its release page?")
            .arg(QString::fromStdString(item.version), QString::fromStdString(currentVersion_)));
    notes_->setPlainText(QString::fromStdString(item.notes));
    notes_->setVisible(!item.notes.empty());
    // Brings back what showMessage() hid, at the latest in the constructor's checking state.
    for (QPushButton* button : {openReleasePage_, skip_, later_}) {
        button->show();
    }
    done_->hide();
    openReleasePage_->setDefault(true);
}

void UpdateWindow::showUpToDate() {
    showMessage(QObject::tr("You're up to date!"),
                QObject::tr("Marvolan %1 is the newest version available.")
                    .arg(QString::fromStdString(currentVersion_)),
                QObject::tr("OK"));
}

void UpdateWindow::showFailure(const std::string& reason) {
    showMessage(QObject::tr("Update Error!"),
                QObject::tr("Marvolan could not check for updates. Please try again later.") +
                    QLatin1Char('\n') + QString::fromStdString(reason),
                QObject::tr("OK"));
}

void UpdateWindow::showNotSetUp() {
    showMessage(QObject::tr("Update checks are not set up"),
                QObject::tr("This build of Marvolan has no update feed, so it cannot check for "
                            "updates. Updates come with the package or the source it was built "
                            "from."),
                QObject::tr("OK"));
}

void UpdateWindow::choose(Choice choice) {
    // Runs before the close, because onClosed may discard the offer this choice refers to.
    if (onChoice) {
        onChoice(choice);
    }
    // Not inside the button's own signal.
    QTimer::singleShot(0, this, &QWidget::close);
}

void UpdateWindow::closeEvent(QCloseEvent* event) {
    // The base class settles first whether the event is accepted; an ignored close leaves the
    // window open and must not end the session.
    QWidget::closeEvent(event);
    if (event->isAccepted() && onClosed) {
        onClosed();
    }
}

} // namespace marvolan
