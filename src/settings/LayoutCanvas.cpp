/*
 * Shows the layout editor's scene and passes pointer input to it; the regions, lines, hover and
 * drags belong to LayoutEditorController. Scene coordinates start at the top-left corner of
 * canvasRect(), so canvasPoint() converts input to them and drawing adds the corner back. After
 * input, a resize or a refresh, changed() moves the toolbar, sets the cursor and, if the drawing
 * changed, repaints through updateChangedArea(). That method compares the new items with the last
 * ones to keep the repainted area small. The accessibility classes read the same scene and present
 * its regions and lines as children of the canvas.
 */
#include "settings/LayoutCanvas.h"

#include "settings/SettingsText.h"
#include "widgets/SettingsStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QToolTip>

#include <cmath>

namespace marvolan {

namespace {

QRectF toQt(const Rect& rect) {
    return QRectF(rect.minX(), rect.minY(), rect.width(), rect.height());
}

// The small bar's capsule of the regular material.
class ToolbarPlate : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
        // The colour is read from the palette at each paint, so the plate follows a theme change.
        // Half the height as corner radius makes the ends round: a plate 30 high gets a radius of
        // 15.
        QColor plate = palette().color(QPalette::Window);
        plate.setAlphaF(0.92);
        painter.fillPath(SettingsStyle::continuousRoundedRect(bounds, bounds.height() / 2), plate);
    }
};

// One region or line of the canvas for assistive technology: it reads the
// canvas's current drawing at every question, so it never goes stale while
// its index is still drawn.
class CanvasElement : public QAccessibleInterface {
public:
    // The index runs over the regions first and then the lines. With 3 regions, index 2 is the
    // last region and index 3 the first line. The editor is held by reference and must outlive the
    // element.
    CanvasElement(LayoutCanvas* canvas, LayoutEditorController& editor, std::size_t index)
        : canvas_(canvas)
        , editor_(editor)
        , index_(index) {}

    // An element stays registered when the drawing shrinks, so its index can lie past the end.
    // text() and rect() ask here first, before they index the scene.
    bool isValid() const override {
        const CanvasScene& scene = editor_.scene();
        return canvas_ && index_ < scene.regions.size() + scene.lines.size();
    }
    // A region or line has no QObject of its own; the element is known to Qt by the id it gets
    // when it is registered.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return canvas_ ? canvas_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(canvas_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid()) {
            return {};
        }
        const CanvasScene& scene = editor_.scene();
        if (index_ < scene.regions.size()) {
            // Regions answer with a name and nothing else; a line also has a help text.
            return kind == QAccessible::Name ? scene.regions[index_].accessibleName : QString();
        }
        const CanvasLine& line = scene.lines[index_ - scene.regions.size()];
        if (kind == QAccessible::Name) {
            return line.accessibleName();
        }
        return kind == QAccessible::Help
                   ? settingsText("Drag to resize. Double-click to make both sides equal.")
                   : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const CanvasScene& scene = editor_.scene();
        // A line reports its hit area, the part that reacts to the pointer, and not the grip that
        // is drawn.
        const Rect frame = index_ < scene.regions.size()
                               ? scene.regions[index_].inset
                               : scene.lines[index_ - scene.regions.size()].hitArea;
        const QPointF origin = canvas_->canvasRect().topLeft();
        // Assistive technology expects screen coordinates, so the frame is moved from scene to
        // widget to screen. toAlignedRect() rounds outwards, so no part of the frame is cut off.
        return QRectF(canvas_->mapToGlobal(origin + QPointF(frame.minX(), frame.minY())),
                      QSizeF(frame.width(), frame.height()))
            .toAlignedRect();
    }
    QAccessible::Role role() const override {
        // The role depends on the current scene. With 2 regions, index 2 is a line; once a third
        // region exists, the same element answers as a region.
        return index_ < editor_.scene().regions.size() ? QAccessible::Grouping
                                                       : QAccessible::Separator;
    }
    QAccessible::State state() const override { return {}; }

private:
    QPointer<LayoutCanvas> canvas_;
    LayoutEditorController& editor_;
    std::size_t index_;
};

} // namespace

// The canvas's widgets (the toolbar) first, then one element per region and
// per line in drawing order.
class LayoutCanvasAccessible : public QAccessibleWidget {
public:
    explicit LayoutCanvasAccessible(LayoutCanvas* canvas)
        : QAccessibleWidget(canvas, QAccessible::Canvas) {}
    // Registering an interface hands it to Qt's accessibility cache, so the elements have to be
    // released by id here.
    ~LayoutCanvasAccessible() override {
        for (const QAccessible::Id id : elements_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override {
        return QAccessibleWidget::childCount() + static_cast<int>(drawnCount());
    }
    // Elements are made on first request. The loop also creates those before the wanted one, which
    // keeps position i in elements_ equal to scene index i: with one child widget, child(3) asks
    // for element 2 and creates 0, 1 and 2 if they are not there yet. An index past the drawing
    // gives null, even if an element was made for it earlier.
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets) {
            return QAccessibleWidget::child(index);
        }
        const auto element = static_cast<std::size_t>(index - widgets);
        if (element >= drawnCount()) {
            return nullptr;
        }
        while (elements_.size() <= element) {
            auto* made = new CanvasElement(canvasView(), canvasView()->editor(), elements_.size());
            elements_.push_back(QAccessible::registerAccessibleInterface(made));
        }
        return QAccessible::accessibleInterface(elements_[element]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            // Elements are found by comparing pointers with the cached interfaces; a child that is
            // not among them is left to the base class, which knows the widgets.
            if (QAccessible::accessibleInterface(elements_[i]) == child) {
                return QAccessibleWidget::childCount() + static_cast<int>(i);
            }
        }
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    LayoutCanvas* canvasView() const { return static_cast<LayoutCanvas*>(widget()); }
    std::size_t drawnCount() const {
        const CanvasScene& scene = canvasView()->editor().scene();
        return scene.regions.size() + scene.lines.size();
    }
    // Mutable because child() is const but adds elements on demand. The list does not shrink with
    // the drawing, so the ids can serve again when it grows.
    mutable std::vector<QAccessible::Id> elements_;
};

namespace {

// Qt asks the installed factories about objects of other classes too; null leaves those to the
// next factory.
QAccessibleInterface* canvasAccessible(const QString&, QObject* object) {
    if (auto* canvas = dynamic_cast<LayoutCanvas*>(object)) {
        return new LayoutCanvasAccessible(canvas);
    }
    return nullptr;
}

// In the order of the symbols and titles in the constructor, which are matched by index. remove
// has to stay last, because placeToolbar() hides the button at index 2.
constexpr RegionAction kToolbarActions[] = {RegionAction::splitSideBySide,
                                            RegionAction::splitTopAndBottom, RegionAction::remove};

} // namespace

LayoutCanvas::LayoutCanvas(LayoutEditorController& editor, QWidget* parent)
    : QWidget(parent)
    , editor_(editor) {
    // The initializer of a local static runs once, so the factory is installed with the first
    // canvas and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(canvasAccessible);
        return true;
    }();
    (void)factoryInstalled;
    // Without tracking, Qt sends move events only while a button is held, and hovering would show
    // neither highlight nor cursor.
    setMouseTracking(true);
    labelFont_ = SettingsStyle::monospacedDigits(SettingsStyle::caption2());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(settingsText("Layout canvas"));

    toolbar_ = new ToolbarPlate(this);
    auto* shadow = new QGraphicsDropShadowEffect(toolbar_);
    // An alpha of 31 out of 255 is about 12 % black.
    shadow->setColor(QColor(0, 0, 0, 31));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    toolbar_->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    const QColor ink = palette().color(QPalette::WindowText);
    const char* symbols[] = {"rectangle.split.2x1", "rectangle.split.1x2", "trash"};
    const char* titles[] = {"Split side by side", "Split top and bottom", "Remove region"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* button = new QToolButton(toolbar_);
        button->setAutoRaise(true);
        button->setFixedSize(28, 24);
        button->setIcon(SettingsStyle::symbolIcon(symbols[i], ink, 13));
        button->setIconSize(QSize(13, 13));
        button->setToolTip(settingsText(titles[i]));
        button->setAccessibleName(settingsText(titles[i]));
        row->addWidget(button);
        // Copied for each button, so its handler keeps its own action after the loop has moved on.
        const RegionAction action = kToolbarActions[i];
        connect(button, &QToolButton::clicked, this, [this, action] {
            if (shownToolbar_) {
                // placeToolbar() replaces shownToolbar_, so the click works on a copy that stays
                // the same even if the canvas is refreshed during the call.
                const CanvasToolbar bar = *shownToolbar_;
                editor_.toolbarClicked(bar, action);
            }
        });
        toolbarButtons_.push_back(button);
    }
    // Stays hidden until placeToolbar() gets a toolbar from the editor.
    toolbar_->hide();
}

int LayoutCanvas::heightForWidth(int width) const {
    // Rounded up, so the height does not fall short of what the full width needs: 500 at a ratio
    // of 1.6 is 312.5 and gives 313.
    return static_cast<int>(std::ceil(width / aspectRatio_));
}

QSize LayoutCanvas::sizeHint() const {
    return {480, heightForWidth(480)};
}

// The part of the widget that the layout fills at its aspect ratio. Its top-left corner is the
// scene's origin, for drawing as well as for input.
QRectF LayoutCanvas::canvasRect() const {
    const Rect fitted = aspectFit(Size{double(width()), double(height())}, aspectRatio_);
    return toQt(fitted);
}

// With the canvas starting at (0, 20), the widget point (100, 50) becomes (100, 30). Points beside
// the canvas are not clamped and can come out negative.
Point LayoutCanvas::canvasPoint(QPointF widgetPoint) const {
    const QRectF canvas = canvasRect();
    return {widgetPoint.x() - canvas.x(), widgetPoint.y() - canvas.y()};
}

// Brings the canvas up to date with the editor and a possibly new ratio. The editor gets the size
// first, so the hover, toolbar and drawing that follow are based on the new geometry. The parent
// layout is told only when the ratio changed, since heightForWidth() and sizeHint() depend on it.
void LayoutCanvas::refresh(double aspectRatio) {
    if (aspectRatio != aspectRatio_) {
        aspectRatio_ = aspectRatio;
        updateGeometry();
    }
    const QRectF canvas = canvasRect();
    editor_.setCanvasSize(Size{canvas.width(), canvas.height()});
    editor_.refreshHover();
    changed(true);
}

// The common end of input, resizing and refresh. The toolbar and cursor are updated even when
// `redraw` is false, as they can change while the drawing stays the same. onDrawingChanged is
// optional and runs after the repaint has been requested.
void LayoutCanvas::changed(bool redraw) {
    placeToolbar();
    applyCursor();
    if (redraw) {
        updateChangedArea();
        if (onDrawingChanged) {
            onDrawingChanged();
        }
    }
}

namespace {

constexpr double kBorderAllowance = 2; // half the widest border, and antialiasing

double regionFill(const CanvasRegion& region, bool active) {
    // A primary region keeps 0.34 whether it is active or not; paintEvent() then shows the active
    // state through the border alone.
    return region.cell.leaf.isPrimary ? 0.34 : (active ? 0.26 : 0.18);
}

// Where a frame of the scene is drawn in widget space, with room for its
// border's antialiasing.
QRectF drawnBounds(const Rect& frame, QPointF origin) {
    // A frame from x = 10 to 110 counts as drawn from 8 to 112. Both the repaint area and the test
    // in paintEvent() use these bounds, so they agree on what an item covers.
    return toQt(frame).translated(origin).adjusted(-kBorderAllowance, -kBorderAllowance,
                                                   kBorderAllowance, kBorderAllowance);
}

} // namespace

// Records what decides how each item looks: bounds, fill, active state and label. Something new in
// paintEvent() that can change between repaints has to be recorded here too, or
// updateChangedArea() will not notice it. Regions come before lines, so equal positions can be
// compared.
std::vector<LayoutCanvas::DrawnItem> LayoutCanvas::drawnItems() const {
    const CanvasScene& scene = editor_.scene();
    const QPointF origin = canvasRect().topLeft();
    std::vector<DrawnItem> items;
    items.reserve(scene.regions.size() + scene.lines.size());
    for (const CanvasRegion& region : scene.regions) {
        const bool active = editor_.isActive(region.cell.path);
        // A hidden label is stored as empty, so showing or hiding it counts as a change even if
        // its text stays the same.
        items.push_back({drawnBounds(region.inset, origin), regionFill(region, active), active,
                         region.showsLabel ? region.label : QString()});
    }
    for (const CanvasLine& line : scene.lines) {
        const bool highlighted = editor_.isHighlighted(line);
        // The grip's frame depends on the highlight, so the bounds can change although the line
        // has not moved.
        items.push_back({drawnBounds(line.grip(highlighted), origin),
                         highlighted ? 1.0 : 0.55,
                         highlighted,
                         {}});
    }
    return items;
}

// A drag step moves one line and the regions beside it: only they are drawn
// again, not the whole canvas.
void LayoutCanvas::updateChangedArea() {
    std::vector<DrawnItem> items = drawnItems();
    const QRectF canvas = canvasRect();
    // With another canvas or another number of items, equal positions no longer mean the same
    // item, so everything is drawn again.
    if (canvas != drawnCanvas_ || items.size() != drawn_.size()) {
        update();
    } else {
        QRegion dirty;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!(items[i] == drawn_[i])) {
                // Both places are needed: the old one to remove what was there, the new one to
                // draw it. A grip moved from x = 100 to 120 marks the area around each.
                dirty += drawn_[i].bounds.toAlignedRect();
                dirty += items[i].bounds.toAlignedRect();
            }
        }
        if (!dirty.isEmpty()) {
            update(dirty);
        }
    }
    // Stored after the comparison, as the basis for the next one.
    drawn_ = std::move(items);
    drawnCanvas_ = canvas;
}

void LayoutCanvas::placeToolbar() {
    // Kept for the buttons' handlers, which act on the toolbar as it was last placed.
    shownToolbar_ = editor_.toolbar();
    if (!shownToolbar_) {
        toolbar_->hide();
        return;
    }
    const QRectF canvas = canvasRect();
    const QRectF frame = toQt(shownToolbar_->frame).translated(canvas.topLeft());
    // The editor offers either all three actions or fewer; with fewer, the remove button is the
    // one that goes.
    toolbarButtons_[2]->setVisible(shownToolbar_->buttons.size() == 3);
    toolbar_->setGeometry(frame.toAlignedRect());
    toolbar_->show();
    // Keeps the toolbar above other child widgets of the canvas.
    toolbar_->raise();
}

void LayoutCanvas::applyCursor() {
    // Set on a change only: every setting goes to the window system.
    const CanvasCursor wanted = editor_.cursor();
    if (appliedCursor_ == wanted) {
        return;
    }
    // Remembered before the switch, so later moves with the same cursor return above.
    appliedCursor_ = wanted;
    switch (wanted) {
    case CanvasCursor::arrow:
        // Falls back to the parent's cursor and does not force an arrow.
        unsetCursor();
        break;
    case CanvasCursor::resizeLeftRight:
        setCursor(Qt::SizeHorCursor);
        break;
    case CanvasCursor::resizeUpDown:
        setCursor(Qt::SizeVerCursor);
        break;
    }
}

void LayoutCanvas::resizeEvent(QResizeEvent*) {
    const QRectF canvas = canvasRect();
    // The editor needs the new size before changed() asks it for the toolbar's frame and the items
    // to draw.
    editor_.setCanvasSize(Size{canvas.width(), canvas.height()});
    changed(true);
}

void LayoutCanvas::mouseMoveEvent(QMouseEvent* event) {
    const bool held = event->buttons() & Qt::LeftButton;
    // The editor handles hovering and dragging alike, told apart by `held`, and its result says
    // whether the drawing has to be redone.
    changed(editor_.pointerMoved(canvasPoint(event->position()), held));
}

void LayoutCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        changed(editor_.pointerPressed(canvasPoint(event->position())));
    }
}

void LayoutCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        changed(editor_.pointerReleased());
    }
}

// Qt sends this event in place of the second press, so pointerPressed() is not called for that
// click, though the release after it still reaches pointerReleased().
void LayoutCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        editor_.doubleClicked(canvasPoint(event->position()));
        changed(true);
    }
}

void LayoutCanvas::leaveEvent(QEvent*) {
    // Entering the toolbar is no leave: the region under it stays hovered.
    if (toolbar_->isVisible() && toolbar_->underMouse()) {
        return;
    }
    changed(editor_.pointerLeft());
}

void LayoutCanvas::contextMenuEvent(QContextMenuEvent* event) {
    const auto target = editor_.menuTarget(canvasPoint(event->pos()));
    if (!target) {
        return;
    }
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu cannot live on the stack; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor ink = palette().color(QPalette::WindowText);
    const auto add = [&](const char* symbol, const char* title, RegionAction action) {
        QAction* item =
            menu->addAction(SettingsStyle::symbolIcon(symbol, ink, 16), settingsText(title));
        // The target is copied into the handler, because the local one is gone by the time an
        // entry is chosen.
        connect(item, &QAction::triggered, this,
                [this, target = *target, action] { editor_.menuChosen(target, action); });
        return item;
    };
    add("rectangle.split.2x1", "Split side by side", RegionAction::splitSideBySide);
    add("rectangle.split.1x2", "Split top and bottom", RegionAction::splitTopAndBottom);
    // This entry is left out when it does not apply, whereas "Remove region" stays in the menu and
    // is disabled.
    if (target->canEqualizeNeighbours) {
        add("equal.square", "Make neighbours equal", RegionAction::equalizeNeighbours);
    }
    menu->addSeparator();
    add("trash", "Remove region", RegionAction::remove)->setEnabled(target->canRemove);
    menu->popup(event->globalPos());
}

bool LayoutCanvas::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The lines are not widgets and cannot carry a tooltip of their own, so the position under
        // the pointer decides. Anywhere else a tooltip still showing is hidden.
        const CanvasHit hit = editor_.hitTest(canvasPoint(help->pos()));
        if (hit.kind == CanvasHit::Kind::line) {
            QToolTip::showText(
                help->globalPos(),
                settingsText("Drag to resize. Double-click to make both sides equal."), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void LayoutCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF canvas = canvasRect();
    // In widget coordinates, like the result of drawnBounds(), while the painter is moved to the
    // scene's origin below.
    const QRectF dirty = QRectF(event->rect());
    painter.translate(canvas.topLeft());
    const QPalette& colours = palette();
    // Qt clips painting to the area being updated, so this translucent fill is not laid a second
    // time over parts that stay on screen.
    painter.fillPath(SettingsStyle::continuousRoundedRect(QRectF(QPointF(0, 0), canvas.size()), 12),
                     SettingsStyle::accent(colours, 0.06));

    // Only what the area to draw touches; the rest is on screen already.
    const auto touches = [&](const Rect& frame) {
        return drawnBounds(frame, canvas.topLeft()).intersects(dirty);
    };
    const CanvasScene& scene = editor_.scene();
    painter.setFont(labelFont_);
    for (const CanvasRegion& region : scene.regions) {
        if (!touches(region.inset)) {
            continue;
        }
        const bool active = editor_.isActive(region.cell.path);
        const QRectF frame = toQt(region.inset);
        const QPainterPath shape = SettingsStyle::continuousRoundedRect(frame, 8);
        painter.fillPath(shape, SettingsStyle::accent(colours, regionFill(region, active)));
        // The pen is centred on the outline, so the 2-point border of an active region reaches 1
        // point outside its frame, within kBorderAllowance.
        QPen border(SettingsStyle::accent(colours, active ? 0.9 : 0.45), active ? 2 : 1);
        border.setCapStyle(Qt::FlatCap);
        border.setJoinStyle(Qt::MiterJoin);
        border.setMiterLimit(10);
        painter.strokePath(shape, border);
        if (region.showsLabel) {
            painter.setPen(SettingsStyle::secondary(colours));
            painter.drawText(frame.adjusted(6, 6, -6, -6), Qt::AlignRight | Qt::AlignBottom,
                             region.label);
        }
    }
    // Drawn after the regions, so the grips lie on top of their borders.
    for (const CanvasLine& line : scene.lines) {
        const bool highlighted = editor_.isHighlighted(line);
        const Rect gripFrame = line.grip(highlighted);
        if (!touches(gripFrame)) {
            continue;
        }
        const QRectF grip = toQt(gripFrame);
        // Half the shorter side rounds the ends fully, for upright and level lines alike: a grip
        // of 4 × 40 gets a radius of 2.
        const double radius = std::min(grip.width(), grip.height()) / 2;
        painter.fillPath(SettingsStyle::continuousRoundedRect(grip, radius),
                         SettingsStyle::accent(colours, highlighted ? 1.0 : 0.55));
    }
}

} // namespace marvolan
