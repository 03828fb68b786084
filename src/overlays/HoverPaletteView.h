#pragma once

#include "overlays/HoverPaletteController.h"
#include "overlays/HoverPaletteDesign.h"
#include "widgets/TranslucentPanel.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QScrollBar;
class QStackedLayout;

namespace marvolan {

// A grid drawn as an outline with its cells, in whatever rectangle it is
// given; every cell at least 2 × 2 points.
void paintGridThumbnail(QPainter& painter, const Grid& grid, const QRectF& frame,
                        const QColor& primary);

// A grid choice: the grid's thumbnail; the hover tint behind it.
class PaletteDivisionButton final : public QAbstractButton {
public:
    PaletteDivisionButton(PaletteGridChoice choice, double scale, QWidget* parent = nullptr);
    const PaletteGridChoice& choice() const { return choice_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaletteGridChoice choice_;
    double scale_;
};

// A row with an icon and a one-line title, shortened in the middle.
class PaletteActionRow final : public QAbstractButton {
public:
    using IconPainter = std::function<void(QPainter&, const QRectF& box, const QColor& colour)>;
    PaletteActionRow(const QString& title, double scale, IconPainter icon,
                     QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    double scale_;
    IconPainter icon_;
};

// The palette's content: the grid page with its sections and action rows, the
// arrange page, and the close button. Built anew for every opening, so every
// opening starts on the grid page.
class PaletteDivisionsView final : public QWidget {
public:
    explicit PaletteDivisionsView(const PaletteContent& content, QWidget* parent = nullptr);

    // Set while the arrange page is shown, under that title.
    const std::optional<QString>& arrangeTitle() const { return arrangeTitle_; }
    void showArrangePage(const QString& title);
    void showGridPage();

    QAbstractButton* closeButton() const { return close_; }
    QScrollArea* gridScroll() const { return gridScroll_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* gridPage(const PaletteContent& content);
    void placeIndicator();
    QWidget* arrangePage(const PaletteContent& content);
    // Picks run after the click has been handled: they close the palette.
    static void later(std::function<void()> call);

    double scale_;
    std::optional<QString> arrangeTitle_;
    QStackedLayout* pages_ = nullptr;
    PaletteActionRow* arrangeHeader_ = nullptr;
    QScrollArea* gridScroll_ = nullptr;
    QScrollBar* indicator_ = nullptr; // while the grids scroll
    QAbstractButton* close_ = nullptr;
};

// The palette's unmanaged panel: translucent, never focused, raised above
// other windows at every showing, its shape a rounded plate drawn by itself.
class HoverPalettePanel final : public TranslucentPanel {
public:
    HoverPalettePanel(std::shared_ptr<CompositorCheck> compositor,
                      std::shared_ptr<ScreenCapture> capture);

    std::optional<Rect> present(const PaletteContent& content, const Rect& frame,
                                const ScreenMapper& mapper);
    void orderOut();
    PaletteDivisionsView* view() const { return view_; }

    // The controller's presenter over this panel; the mapper is asked at each
    // showing (screens change).
    PalettePresenter presenter(std::function<ScreenMapper()> mapper);

protected:
    void paintBody(QPainter& painter) override;

private:
    QPointer<PaletteDivisionsView> view_;
    double scale_ = 1;
};

} // namespace marvolan
