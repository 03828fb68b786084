#pragma once

// The update window: checking, an update with its notes, up to date, or
// failed; in a build without a feed it only says that checks are not set up. Its buttons say what
// the user chose; closing it in any way ends the update session.

#include "shell/UpdateFeed.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace marvolan {

class UpdateWindow final : public QWidget {
public:
    enum class Choice { openReleasePage, skipThisVersion, remindMeLater };

    explicit UpdateWindow(std::string currentVersion);

    void showChecking();
    void showUpdate(const UpdateItem& item);
    void showUpToDate();
    void showFailure(const std::string& reason);
    // A build without an update feed: nothing can be checked.
    void showNotSetUp();

    // Called once a button was pressed, before the window closes.
    std::function<void(Choice)> onChoice;
    // Called when the window has closed, whatever closed it.
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setTexts(const QString& heading, const QString& text);
    // A heading and a text with one button that closes the window.
    void showMessage(const QString& heading, const QString& text, const QString& doneTitle);
    void choose(Choice choice);

    std::string currentVersion_;
    QLabel* heading_;
    QLabel* text_;
    QPlainTextEdit* notes_;
    QPushButton* openReleasePage_;
    QPushButton* skip_;
    QPushButton* later_;
    QPushButton* done_;
};

} // namespace marvolan
