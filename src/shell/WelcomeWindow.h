#pragma once

// The welcome window: the guide's four steps as widgets over WelcomeGuide,
// which holds the state. Closing the window hides it; the delegate keeps it
// and brings it back at the step where it was left.

#include "shell/OnboardingIllustrations.h"
#include "shell/WelcomeGuide.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;

namespace marvolan {

class WelcomeWindow final : public QWidget {
public:
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 520;

    WelcomeWindow(AppModel& model, std::shared_ptr<const MotionPreference> motion,
                  WelcomeGuide::Callbacks callbacks, QWidget* parent = nullptr);
    ~WelcomeWindow() override;

    WelcomeGuide& guide() { return *guide_; }
    // Whether the first step's illustration is swinging now.
    bool isIllustrationRunning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makePermissionStep();
    QWidget* makeDisplayStep();
    QWidget* makeTryStep();
    QWidget* makeReadyStep();
    void makeFooter(QHBoxLayout& footer);
    void scheduleRefresh();
    void refresh();
    void refreshCards();
    void refreshIllustration();
    void showStep(int step, bool animated);

    std::shared_ptr<const MotionPreference> motion_;
    std::unique_ptr<WelcomeGuide> guide_;
    Subscription modelWatch_;
    Subscription guideWatch_;
    bool refreshPending_ = false;
    int shownStep_ = -1;

    QWidget* indicator_ = nullptr;
    QStackedWidget* steps_ = nullptr;
    // Step 0.
    WindowPermissionPreview* illustration_ = nullptr;
    QVariantAnimation* swing_ = nullptr;
    QWidget* trustedLabel_ = nullptr;
    QLabel* waitingCaption_ = nullptr;
    QWidget* helpBox_ = nullptr;
    QPushButton* revealButton_ = nullptr;
    // Step 1.
    QLabel* classification_ = nullptr;
    QWidget* cardRow_ = nullptr;
    QHBoxLayout* cardLayout_ = nullptr;
    std::vector<Uuid> cardIDs_;
    std::vector<std::string> cardNames_;
    // Step 2.
    OnboardingGridPreview* activePreview_ = nullptr;
    QLabel* message_ = nullptr;
    // Step 3.
    QCheckBox* launchAtLogin_ = nullptr;
    QCheckBox* sync_ = nullptr;
    // Footer.
    QPushButton* back_ = nullptr;
    QPushButton* setUpLater_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* finish_ = nullptr;
};

} // namespace marvolan
