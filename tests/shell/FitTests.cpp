// Each welcome-guide step, the tray menu and the About box: no text shortened
// or cut, no control under another or outside its window; and the welcome
// window starts without a warning about its sizes.
#include "FitCheck.h"
#include "ShellFakes.h"
#include "shell/TrayMenu.h"
#include "shell/WelcomeWindow.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

// Qt's warnings while it lives.
class WarningLog {
public:
    WarningLog() {
        active_ = this;
        previous_ = qInstallMessageHandler(&WarningLog::record);
    }
    ~WarningLog() {
        qInstallMessageHandler(previous_);
        active_ = nullptr;
    }
    const QStringList& warnings() const { return warnings_; }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (active_ && type >= QtWarningMsg) {
            active_->warnings_ << message;
        }
    }

    static inline WarningLog* active_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QStringList warnings_;
};

struct ShellFit : ::testing::Test, ShellFixture {
    void settleWindow() {
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
};

TEST_F(ShellFit, EveryWelcomeStepFitsAndTheWindowStartsWithoutWarnings) {
    launch();
    auto still = std::make_shared<FixedMotionPreference>(true);
    WarningLog log;
    WelcomeWindow window(model(), still, {});
    window.show();
    settleWindow();
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();

    ASSERT_EQ(window.guide().step(), WelcomeGuideFlow::kPermissionStep);
    EXPECT_TRUE(fits(window)) << "the first step";
    window.guide().checkAgain(); // the orange help appears
    settleWindow();
    EXPECT_TRUE(fits(window)) << "the first step after a failed check";

    fakes.accessibility.trusted = true;
    advance(std::chrono::milliseconds(300));
    settleWindow();
    ASSERT_EQ(window.guide().step(), WelcomeGuideFlow::kDisplayStep);
    EXPECT_TRUE(fits(window)) << "the display step";

    window.guide().continueOn();
    settleWindow();
    ASSERT_EQ(window.guide().step(), WelcomeGuideFlow::kTryStep);
    EXPECT_TRUE(fits(window)) << "the trial step";

    window.guide().continueOn();
    settleWindow();
    ASSERT_EQ(window.guide().step(), WelcomeGuideFlow::kReadyStep);
    EXPECT_TRUE(fits(window)) << "the last step";
}

TEST_F(ShellFit, TheTrayMenuAndItsSubmenusFit) {
    launch();
    ASSERT_FALSE(menu->presented.empty());
    TrayMenu tray;
    tray.create([](const MenuRow&) {});
    tray.present(menu->presented.back());
    settle();
    std::vector<QMenu*> menus{tray.menu()};
    for (std::size_t i = 0; i < menus.size(); ++i) {
        QMenu* shown = menus[i];
        shown->popup(QPoint(100, 100));
        settleWindow();
        EXPECT_TRUE(fits(*shown)) << shown->title().toStdString();
        for (QAction* action : shown->actions()) {
            if (QMenu* submenu = action->menu<QMenu*>()) {
                menus.push_back(submenu);
            }
        }
        shown->hide();
    }
    EXPECT_GT(menus.size(), 1u);
}

TEST_F(ShellFit, TheAboutBoxFits) {
    launch();
    delegate->showAbout();
    settleWindow();
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMessageBox*>(widget);
            candidate && widget->isVisible()) {
            box = candidate;
        }
    }
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(fits(*box));
    box->close();
    settleWindow();
}

} // namespace
} // namespace marvolan::testing
