/*
 * Shows three practice windows, moves them into a grid's cells with an animation and takes them
 * away again. show() creates the windows and may leave an ExposureWatch to report when they are on
 * screen; deal() needs these windows and returns false without them; close() ends both the
 * animation and the watch and empties the list, after which show() can start anew. The windows are
 * held through QPointer, so one destroyed elsewhere leaves a null entry that the methods must
 * expect. Positions in the list match those in the specifications.
 */
#include "shell/OnboardingDemoWindowController.h"

#include "widgets/SettingsStyle.h"

#include <QCoreApplication>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace marvolan {

namespace {

// Runs its callback once every watched window has been exposed, that is once
// the window manager has mapped it: what a manager does to a window it maps
// (fluxbox focuses and raises each new one) is done by then.
class ExposureWatch final : public QObject {
public:
    // A window without a native handle is not watched. The first check also covers windows that
    // were exposed before the filter was installed, for which no further event may come.
    ExposureWatch(const std::vector<QPointer<QWidget>>& windows, std::function<void()> done)
        : done_(std::move(done)) {
        for (const QPointer<QWidget>& window : windows) {
            if (QWindow* handle = window ? window->windowHandle() : nullptr) {
                handle->installEventFilter(this);
                waiting_.emplace_back(handle);
            }
        }
        // Queued, like every later check: the callback never runs inside
        // show() or inside a window's own event.
        QMetaObject::invokeMethod(
            this, [this] { check(); }, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // An expose event is also sent when a window stops being exposed, so it just prompts a
        // check, and isExposed() decides.
        if (event->type() == QEvent::Expose) {
            QMetaObject::invokeMethod(
                this, [this] { check(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // A window destroyed while waiting counts as done; otherwise its missing event would hold the
    // callback back for good. With nothing to watch, the first check runs the callback.
    void check() {
        const bool all =
            std::all_of(waiting_.begin(), waiting_.end(),
                        [](const QPointer<QWindow>& w) { return !w || w->isExposed(); });
        // Several checks may be queued at once; those after the successful one find done_ empty
        // and stop here.
        if (!all || !done_) {
            return;
        }
        for (const QPointer<QWindow>& window : waiting_) {
            if (window) {
                window->removeEventFilter(this);
            }
        }
        // The callback is taken out of the member first, so it runs once. No member is touched
        // after the call, because a callback that calls close() destroys this watch.
        std::exchange(done_, nullptr)();
    }

    std::vector<QPointer<QWindow>> waiting_;
    std::function<void()> done_;
};

} // namespace

// Titles are stored untranslated and merely marked for the translation tools; show() translates
// them. The offsets run from the middle of the visible frame to the middle of each window.
const std::array<PracticeWindowSpecification, 3>& PracticeWindowLayout::specifications() {
    // The offsets were drawn with y growing upwards; here they point down.
    static const std::array<PracticeWindowSpecification, 3> all{{
        {QT_TRANSLATE_NOOP("Onboarding", "Practice Mail"), SettingsStyle::blue(), {-250, -75}},
        {QT_TRANSLATE_NOOP("Onboarding", "Practice Notes"), SettingsStyle::orange(), {-40, 25}},
        {QT_TRANSLATE_NOOP("Onboarding", "Practice Browser"), QColor(175, 82, 222), {170, -55}},
    }};
    return all;
}

// With the frame's centre at (500, 400), the first window is centred at (250, 325): 250 to the
// left and 75 up.
std::array<Rect, 3> PracticeWindowLayout::contentFrames(const Rect& visibleFrame) {
    const Point centre = visibleFrame.center();
    std::array<Rect, 3> frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Point offset = specifications()[i].offset;
        frames[i] = Rect(centre.x + offset.x - kContentSize.width / 2,
                         centre.y + offset.y - kContentSize.height / 2, kContentSize.width,
                         kContentSize.height);
    }
    return frames;
}

std::vector<Rect> PracticeWindowLayout::dealFrames(const Grid& grid, const Rect& visibleFrame,
                                                   std::size_t windowCount) {
    // Resolved in the top-left space like the real Deal, so cell 0 is the
    // top-left one there and here.
    const std::vector<ResolvedCell> cells = grid.cells(visibleFrame);
    std::vector<Rect> frames;
    // Needed before the loop, where cells.size() - 1 would wrap around for an empty list. deal()
    // takes the empty result as a refusal.
    if (cells.empty()) {
        return frames;
    }
    for (std::size_t i = 0; i < windowCount; ++i) {
        // Windows beyond the last cell share it: three windows on two cells get cells 0, 1 and 1.
        frames.push_back(
            cells[std::min(i, cells.size() - 1)].frame.insetBy(kDealInset, kDealInset));
    }
    return frames;
}

// ---- PracticeWindowView ----------------------------------------------------

PracticeWindowView::PracticeWindowView(QString title, QColor colour, QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , colour_(std::move(colour)) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

// Draws from the top down, with y as the upper edge of the next element. For a title of height h,
// the bar starts at 20, the title at 74 and the two lines at 86 + h and 110 + h.
void PracticeWindowView::paintEvent(QPaintEvent*) {
    constexpr double padding = 20;
    constexpr double spacing = 12;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Kept from going negative in a widget narrower than its two paddings, 40 together.
    const double width = std::max(this->width() - 2 * padding, 0.0);
    double y = padding;
    QColor bar = colour_;
    bar.setAlphaF(0.22);
    painter.fillPath(SettingsStyle::continuousRoundedRect(QRectF(padding, y, width, 42), 6), bar);
    y += 42 + spacing;

    QFont font = SettingsStyle::withWeight(SettingsStyle::title2(), QFont::Bold);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const double textHeight = QFontMetricsF(font).height();
    painter.drawText(QRectF(padding, y, width, textHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     title_);
    y += textHeight + spacing;

    QColor line = SettingsStyle::secondary(palette());
    line.setAlphaF(0.12);
    painter.fillPath(SettingsStyle::continuousRoundedRect(QRectF(padding, y, width, 12), 5), line);
    y += 12 + spacing;
    line.setAlphaF(0.08);
    painter.fillPath(
        SettingsStyle::continuousRoundedRect(QRectF(padding, y, std::min(180.0, width), 12), 5),
        line);
}

// ---- OnboardingDemoWindowController ----------------------------------------

OnboardingDemoWindowController::OnboardingDemoWindowController(ScreenSource primaryScreen,
                                                               DecorationSource decorations)
    : primaryScreen_(std::move(primaryScreen))
    , decorations_(std::move(decorations)) {}

OnboardingDemoWindowController::~OnboardingDemoWindowController() {
    // Stopped first, so that the animation does not move windows while they are being deleted.
    stopDeal();
    for (const QPointer<QWidget>& window : windows_) {
        // Deleted at once, without relying on an event loop that may no longer run; an entry
        // already null is skipped by delete itself.
        delete window.data();
    }
}

void OnboardingDemoWindowController::show(std::function<void()> shown) {
    // While the list is filled, no second set is made and the callback runs at once, inside this
    // call and without waiting for exposure.
    if (!windows_.empty()) {
        if (shown) {
            shown();
        }
        return;
    }
    const std::optional<Screen> screen = primaryScreen_ ? primaryScreen_() : std::nullopt;
    // Without a screen nothing is created and the callback is not called.
    if (!screen) {
        return;
    }
    const auto frames = PracticeWindowLayout::contentFrames(screen->visibleFrame);
    std::vector<QPointer<QWidget>> made;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PracticeWindowSpecification& spec = PracticeWindowLayout::specifications()[i];
        const QString title = QCoreApplication::translate("Onboarding", spec.title);
        auto* window = new PracticeWindowView(title, spec.colour);
        window->setObjectName(QStringLiteral("practice-window"));
        window->setWindowTitle(title);
        // Titled, closable, minimizable and resizable; shown behind the
        // guide without taking the focus from it.
        window->setWindowFlags(Qt::Window);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setGeometry(screen->toQt(frames[i]));
        window->show();
        window->raise();
        made.emplace_back(window);
    }
    // Stored before the watch is built, because the watch reads its windows from this member.
    windows_ = std::move(made);
    if (shown) {
        exposure_ = std::make_unique<ExposureWatch>(windows_, std::move(shown));
    }
}

void OnboardingDemoWindowController::stopDeal() {
    if (dealAnimation_) {
        // Stopping leaves the windows where they have got to; the reset then deletes the group
        // with its animations.
        dealAnimation_->stop();
        dealAnimation_.reset();
    }
}

void OnboardingDemoWindowController::close() {
    if (windows_.empty()) {
        return;
    }
    stopDeal();
    // Drops a callback still waiting from show() without running it, along with its queued checks.
    exposure_.reset();
    for (const QPointer<QWidget>& window : windows_) {
        if (window) {
            window->close();
            // Later: a window may be closing from inside its own event.
            window->deleteLater();
        }
    }
    windows_.clear();
}

// Returns true once the movement has been started, not when the windows have arrived. The refusals
// all come before stopDeal(), so a refused deal leaves a running one alone.
bool OnboardingDemoWindowController::deal(const Grid& grid) {
    if (windows_.empty()) {
        return false;
    }
    const std::optional<Screen> screen = primaryScreen_ ? primaryScreen_() : std::nullopt;
    if (!screen) {
        return false;
    }
    const auto frames =
        PracticeWindowLayout::dealFrames(grid, screen->visibleFrame, windows_.size());
    if (frames.empty()) {
        return false;
    }
    stopDeal();
    dealAnimation_ = std::make_unique<QParallelAnimationGroup>();
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        QWidget* window = windows_[i].data();
        // A destroyed window keeps its index, so its cell stays free and the others do not move
        // up.
        if (!window) {
            continue;
        }
        // The frame is the outer one: the client keeps the manager's
        // decorations inside it.
        const QRect outer = screen->toQt(frames[i]);
        const QRect client = window->geometry();
        const QMargins decorations = decorationsOf(*window);
        auto* animation = new QPropertyAnimation(window, "geometry");
        animation->setDuration(PracticeWindowLayout::kDealMilliseconds);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        // Starts from the present geometry, so a deal that interrupts another continues from where
        // the window stands.
        animation->setStartValue(client);
        // The "geometry" property is the client area. A cell of 400 by 300 with decorations of 20
        // at the top and 1 on the other sides leaves 398 by 279.
        animation->setEndValue(outer.marginsRemoved(decorations));
        // The group takes ownership, so the animation needs no parent of its own.
        dealAnimation_->addAnimation(animation);
    }
    dealAnimation_->start();
    return true;
}

QMargins OnboardingDemoWindowController::decorationsOf(const QWidget& window) const {
    // Qt's own margins can stay those it read before the manager framed the
    // window (none, under fluxbox), so the manager's word comes first.
    if (const auto read = decorations_ ? decorations_(window) : std::nullopt) {
        return *read;
    }
    const QRect client = window.geometry();
    const QRect decorated = window.frameGeometry();
    // QRect's right and bottom are the last pixels inside. Both rectangles count that way, so the
    // differences are the true margins: a client from 101 to 300 in a frame from 100 to 301 has 1
    // on each side.
    return QMargins(client.left() - decorated.left(), client.top() - decorated.top(),
                    decorated.right() - client.right(), decorated.bottom() - client.bottom());
}

bool OnboardingDemoWindowController::owns(std::uint32_t windowNumber) const {
    return std::any_of(windows_.begin(), windows_.end(), [&](const QPointer<QWidget>& window) {
        // winId() would create a native window for a widget that has none yet, so the attribute is
        // tested first.
        return window && window->testAttribute(Qt::WA_WState_Created) &&
               window->winId() == windowNumber;
    });
}

std::vector<QRect> OnboardingDemoWindowController::contentGeometries() const {
    std::vector<QRect> geometries;
    for (const QPointer<QWidget>& window : windows_) {
        // Hidden and destroyed windows are left out, so an index here need not match the window
        // list.
        if (window && window->isVisible()) {
            geometries.push_back(window->geometry());
        }
    }
    return geometries;
}

std::vector<QWidget*> OnboardingDemoWindowController::windows() const {
    std::vector<QWidget*> result;
    for (const QPointer<QWidget>& window : windows_) {
        // Null entries are kept, so that positions still match the specifications; callers must
        // test each pointer.
        result.push_back(window.data());
    }
    return result;
}

} // namespace marvolan
