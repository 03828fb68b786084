#pragma once

// The fit check: walks a shown window's widgets and reports every text that
// is elided or drawn past its widget's edges, every control that another
// covers, and every control that lies outside the window or outside the part
// of a scroll area that can be scrolled into view.
//
// Texts are read as the widgets paint them: each widget is rendered on its
// own (without its children) into a device that records the text runs drawn,
// so a label, a button, a menu row or a row drawn by a list's delegate is
// checked alike, whichever code elided or placed it. Nothing is rasterized,
// which keeps the check fast enough for the offscreen unit tests.
//
// Where truncation is asked for (a middle-truncated title, a list of long log
// lines), the test names the widgets whose texts may be shortened.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTextEdit>
#include <QTransform>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace marvolan::testing {

struct FitOptions {
    // Widgets (and their descendants) whose texts may be shortened with an
    // ellipsis: truncation is asked for there.
    std::vector<const QWidget*> mayTruncate;
    // Widgets (and their descendants) left out of the check altogether.
    std::vector<const QWidget*> skipped;
};

namespace fitdetail {

// What layout and glyph metrics may disagree by, in logical pixels. Labels
// measure lines in whole pixels while the text is laid out in fractions, so
// a wrapped label at a fractional line height (scale 2) may fall a pixel
// short per line: room given to the leading above and below the ink, not a
// cut. A missing line or a cut glyph is far more.
constexpr double kTolerance = 1.0;
constexpr double kVerticalTolerance = 2.0;

struct DrawnText {
    QString text;
    QRectF bounds; // in the widget's coordinates
};

// A paint engine that keeps the text runs and drops every other drawing.
class TextRecordingEngine final : public QPaintEngine {
public:
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyTransform) {
            transform_ = state.transform();
        }
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        const QRectF box(p.x(), p.y() - item.ascent(), item.width(),
                         item.ascent() + item.descent());
        texts.push_back({item.text(), transform_.mapRect(box)});
    }

    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}

    std::vector<DrawnText> texts;

private:
    QTransform transform_;
};

// A device the size of one widget, with its resolution and pixel ratio, so
// that fonts resolve as they do on screen.
class TextRecordingDevice final : public QPaintDevice {
public:
    explicit TextRecordingDevice(const QWidget& widget)
        : widget_(widget) {}

    QPaintEngine* paintEngine() const override { return &engine_; }
    std::vector<DrawnText>& texts() { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return widget_.width();
        case PdmHeight:
            return widget_.height();
        case PdmWidthMM:
            return widget_.widthMM();
        case PdmHeightMM:
            return widget_.heightMM();
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
            return widget_.logicalDpiX();
        case PdmDpiY:
            return widget_.logicalDpiY();
        case PdmPhysicalDpiX:
            return widget_.physicalDpiX();
        case PdmPhysicalDpiY:
            return widget_.physicalDpiY();
        // Logical coordinates throughout: the painter adds no scaling of its own.
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget& widget_;
    mutable TextRecordingEngine engine_;
};

inline std::vector<DrawnText> drawnTexts(QWidget& widget) {
    TextRecordingDevice device(widget);
    widget.render(&device, QPoint(), QRegion(widget.rect()), QWidget::RenderFlags());
    return std::move(device.texts());
}

inline bool within(const QWidget* widget, const std::vector<const QWidget*>& roots) {
    return std::any_of(roots.begin(), roots.end(), [widget](const QWidget* root) {
        return root == widget || (root && root->isAncestorOf(widget));
    });
}

inline QString describe(const QWidget& widget) {
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty()) {
        name += QLatin1Char('#') + widget.objectName();
    }
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text();
    }
    if (text.isEmpty()) {
        text = widget.accessibleName();
    }
    if (text.isEmpty()) {
        text = widget.toolTip();
    }
    if (!text.isEmpty()) {
        name += QStringLiteral(" \"") + text.left(60) + QLatin1Char('"');
    }
    const QPoint origin = widget.mapTo(widget.window(), QPoint());
    return name + QStringLiteral(" at %1,%2 %3x%4")
                      .arg(origin.x())
                      .arg(origin.y())
                      .arg(widget.width())
                      .arg(widget.height());
}

// The scroll area whose viewport the widget is, if any.
inline const QAbstractScrollArea* viewportOf(const QWidget* widget) {
    const auto* area =
        widget ? qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
    return area && area->viewport() == widget ? area : nullptr;
}

// Whether the user can scroll the area along the axis: its bar is not
// switched off, or a visible bar elsewhere in the window stands in for it
// (the same range). A strip that scrolls only sideways may hide what
// lies beyond its sides; everywhere else content hidden at the sides is cut.
inline bool hasStandIn(const QScrollBar& own) {
    const QWidget* window = own.window();
    for (const QScrollBar* bar : window->findChildren<QScrollBar*>()) {
        if (bar != &own && bar->isVisibleTo(window) && bar->orientation() == own.orientation() &&
            bar->minimum() == own.minimum() && bar->maximum() == own.maximum()) {
            return true;
        }
    }
    return false;
}
inline bool scrollsVertically(const QAbstractScrollArea& area) {
    return area.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff ||
           (area.verticalScrollBar()->maximum() > 0 && hasStandIn(*area.verticalScrollBar()));
}
inline bool scrollsSideways(const QAbstractScrollArea& area) {
    return area.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && !scrollsVertically(area);
}

// A control the check treats as one piece: it is not looked into.
inline bool isControl(const QWidget& widget) {
    return qobject_cast<const QAbstractItemView*>(&widget) ||
           qobject_cast<const QAbstractSpinBox*>(&widget) ||
           qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QLineEdit*>(&widget) ||
           qobject_cast<const QTextEdit*>(&widget) ||
           qobject_cast<const QPlainTextEdit*>(&widget) ||
           qobject_cast<const QAbstractButton*>(&widget);
}

// Texts a widget shows whole: its own, its actions' and its rows', with
// their mnemonic markers taken out.
inline void addKnown(QStringList& known, const QString& text) {
    QString plain; // "&&" shows "&", "&x" shows "x"
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        plain += text[i];
    }
    if (!plain.isEmpty()) {
        known << plain;
    }
}

inline QStringList knownTexts(const QWidget& widget) {
    QStringList known;
    addKnown(known, widget.accessibleName());
    addKnown(known, widget.accessibleDescription());
    addKnown(known, widget.toolTip());
    addKnown(known, widget.windowTitle());
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        addKnown(known, label->text());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        addKnown(known, button->text());
    } else if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        addKnown(known, field->text());
        addKnown(known, field->placeholderText());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            addKnown(known, combo->itemText(i));
        }
    }
    for (const QAction* action : widget.actions()) {
        addKnown(known, action->text());
        addKnown(known, action->iconText());
        addKnown(known, action->shortcut().toString(QKeySequence::NativeText));
    }
    const QAbstractScrollArea* area = viewportOf(&widget);
    const auto* view = qobject_cast<const QAbstractItemView*>(area);
    if (view && view->model()) {
        const QAbstractItemModel& model = *view->model();
        for (int row = 0; row < model.rowCount(view->rootIndex()); ++row) {
            for (int column = 0; column < model.columnCount(view->rootIndex()); ++column) {
                const auto data = model.itemData(model.index(row, column, view->rootIndex()));
                for (const QVariant& value : data) {
                    if (value.typeId() == QMetaType::QString) {
                        addKnown(known, value.toString());
                    }
                }
            }
        }
    }
    return known;
}

// Shortened: an ellipsis that is not part of a text the widget shows whole
// ("Export…" is a whole title; "Arrange Mo…ad Windows" is not).
inline bool isShortened(const QString& drawn, const QWidget& widget) {
    if (!drawn.contains(QChar(0x2026))) {
        return false;
    }
    const QString part = drawn.trimmed();
    const QStringList known = knownTexts(widget);
    return std::none_of(known.begin(), known.end(),
                        [&part](const QString& text) { return text.contains(part); });
}

class Checker {
public:
    Checker(QWidget& window, const FitOptions& options)
        : window_(window)
        , options_(options) {}

    QStringList run() {
        visit(window_, true);
        checkOverlaps();
        return faults_;
    }

private:
    struct Piece {
        const QWidget* widget;
        QRect area; // what it occupies, in window coordinates
    };

    void visit(QWidget& widget, bool isRoot) {
        if (within(&widget, options_.skipped)) {
            return;
        }
        checkTexts(widget);
        checkScrolling(widget);
        std::vector<QWidget*> children;
        for (QObject* object : widget.children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && child->isVisibleTo(&window_)) {
                children.push_back(child);
            }
        }
        const bool control = !isRoot && isControl(widget);
        if (!isRoot && (control || children.empty())) {
            checkPlace(widget);
            addPiece(widget);
        }
        for (QWidget* child : children) {
            if (control) {
                // Its parts are its own business, but their texts still count.
                visitTextsOnly(*child);
            } else {
                visit(*child, false);
            }
        }
    }

    void visitTextsOnly(QWidget& widget) {
        if (within(&widget, options_.skipped)) {
            return;
        }
        checkTexts(widget);
        for (QObject* object : widget.children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && child->isVisibleTo(&window_)) {
                visitTextsOnly(*child);
            }
        }
    }

    // A page that scrolls up and down must not scroll sideways too: what it
    // shows at its sides would hide behind a horizontal scroll bar.
    void checkScrolling(const QWidget& widget) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(&widget);
        if (area && !qobject_cast<const QAbstractItemView*>(area) && scrollsVertically(*area) &&
            area->horizontalScrollBar()->isVisibleTo(&window_) &&
            area->horizontalScrollBar()->maximum() > 0) {
            fault(widget, QStringLiteral("scrolls sideways by %1")
                              .arg(area->horizontalScrollBar()->maximum()));
        }
    }

    // The widget's rectangle in window coordinates, and whether each side of
    // it stays visible: inside every ancestor up to the window, where only a
    // scroll area's scrolling axis may hide it.
    void checkPlace(const QWidget& widget) {
        QRect visible(widget.mapTo(&window_, QPoint()), widget.size());
        const QRect whole = visible;
        bool scrollHidesRows = false;
        bool scrollHidesColumns = false;
        for (const QWidget* child = &widget; child != &window_;) {
            const QWidget* parent = child->parentWidget();
            if (!parent) {
                break;
            }
            const QRect bounds(parent->mapTo(&window_, QPoint()), parent->size());
            if (const QAbstractScrollArea* area = viewportOf(parent)) {
                scrollHidesRows = scrollHidesRows || scrollsVertically(*area);
                scrollHidesColumns = scrollHidesColumns || scrollsSideways(*area);
            }
            QRect clip = bounds;
            if (scrollHidesRows) {
                clip.setTop(std::min(clip.top(), visible.top()));
                clip.setBottom(std::max(clip.bottom(), visible.bottom()));
            }
            if (scrollHidesColumns) {
                clip.setLeft(std::min(clip.left(), visible.left()));
                clip.setRight(std::max(clip.right(), visible.right()));
            }
            visible = visible.intersected(clip);
            child = parent;
        }
        if (visible.isEmpty() && !whole.isEmpty()) {
            fault(widget, QStringLiteral("lies outside the window"));
        } else if (visible != whole) {
            fault(widget, QStringLiteral("is cut by its container: only %1,%2 %3x%4 shows")
                              .arg(visible.x())
                              .arg(visible.y())
                              .arg(visible.width())
                              .arg(visible.height()));
        }
    }

    void checkTexts(QWidget& widget) {
        const bool mayTruncate = within(&widget, options_.mayTruncate);
        // A text field scrolls what is typed; only its placeholder must fit.
        const bool scrollsText = qobject_cast<QLineEdit*>(&widget) != nullptr;
        const QAbstractScrollArea* area = viewportOf(&widget);
        const bool rowsScroll = area && scrollsVertically(*area);
        const bool columnsScroll = area && scrollsSideways(*area);
        const QRectF bounds =
            QRectF(widget.rect())
                .adjusted(-kTolerance, -kVerticalTolerance, kTolerance, kVerticalTolerance);
        std::vector<DrawnText> texts = drawnTexts(widget);
        for (const DrawnText& drawn : texts) {
            if (!mayTruncate && isShortened(drawn.text, widget)) {
                fault(widget, QStringLiteral("shortens \"%1\"").arg(drawn.text));
            }
            if (scrollsText || drawn.text.trimmed().isEmpty()) {
                continue;
            }
            const QRectF& box = drawn.bounds;
            const bool sidesCut =
                !columnsScroll && (box.left() < bounds.left() || box.right() > bounds.right());
            const bool rowsCut =
                !rowsScroll && (box.top() < bounds.top() || box.bottom() > bounds.bottom());
            if (sidesCut || rowsCut) {
                fault(widget, QStringLiteral("cuts \"%1\" (drawn at %2,%3 %4x%5)")
                                  .arg(drawn.text)
                                  .arg(box.x(), 0, 'f', 1)
                                  .arg(box.y(), 0, 'f', 1)
                                  .arg(box.width(), 0, 'f', 1)
                                  .arg(box.height(), 0, 'f', 1));
            }
        }
        textAreas_.push_back({&widget, std::move(texts)});
    }

    // What a piece occupies: a label only where it draws, else its rectangle.
    void addPiece(const QWidget& widget) {
        const QRect rect(widget.mapTo(&window_, QPoint()), widget.size());
        if (rect.isEmpty()) {
            return;
        }
        if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
            if (!label->text().isEmpty()) {
                QRectF drawn;
                for (const auto& [owner, texts] : textAreas_) {
                    if (owner == &widget) {
                        for (const DrawnText& text : texts) {
                            drawn |= text.bounds;
                        }
                    }
                }
                const QRect area = drawn.translated(rect.topLeft())
                                       .adjusted(kTolerance, kTolerance, -kTolerance, -kTolerance)
                                       .toAlignedRect();
                if (!area.isEmpty()) {
                    pieces_.push_back({&widget, area});
                }
                return;
            }
        }
        pieces_.push_back({&widget, rect});
    }

    void checkOverlaps() {
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            for (std::size_t j = i + 1; j < pieces_.size(); ++j) {
                const Piece& a = pieces_[i];
                const Piece& b = pieces_[j];
                if (a.area.intersects(b.area) && !a.widget->isAncestorOf(b.widget) &&
                    !b.widget->isAncestorOf(a.widget) && !scrolledApart(a, b)) {
                    fault(*b.widget, QStringLiteral("overlaps ") + describe(*a.widget));
                }
            }
        }
    }

    // Two pieces in the content of a scroll area meet only where it shows
    // them; one hidden by the scrolling covers nothing.
    bool scrolledApart(const Piece& a, const Piece& b) const {
        const auto shownPart = [this](const Piece& piece) {
            QRect shown = piece.area;
            for (const QWidget* w = piece.widget; w && w != &window_; w = w->parentWidget()) {
                if (viewportOf(w)) {
                    shown &= QRect(w->mapTo(&window_, QPoint()), w->size());
                }
            }
            return shown;
        };
        return !shownPart(a).intersects(shownPart(b));
    }

    void fault(const QWidget& widget, const QString& what) {
        faults_ << describe(widget) + QStringLiteral(": ") + what;
    }

    QWidget& window_;
    const FitOptions& options_;
    std::vector<Piece> pieces_;
    std::vector<std::pair<const QWidget*, std::vector<DrawnText>>> textAreas_;
    QStringList faults_;
};

} // namespace fitdetail

// Every fault of the window's fit, one line each; empty when it fits. The
// window's pending layouts are settled first.
inline QStringList fitFaults(QWidget& window, const FitOptions& options = {}) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return fitdetail::Checker(window, options).run();
}

// For EXPECT_TRUE(fits(window)): the faults, if any, are the failure text.
inline ::testing::AssertionResult fits(QWidget& window, const FitOptions& options = {}) {
    const QStringList faults = fitFaults(window, options);
    if (faults.isEmpty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << fitdetail::describe(window).toStdString() << " does not fit:\n  "
           << faults.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace marvolan::testing
