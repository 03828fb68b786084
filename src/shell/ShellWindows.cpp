/*
 * Builds the welcome window as a plain widget with a heading, a wrapped text and a Close button.
 * One helper lays out the parts; its caller picks the text from the model's accessibility state,
 * then sets the object name and size before handing over ownership.
 */
#include "shell/ShellWindows.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace marvolan {

namespace {

std::unique_ptr<QWidget> textWindow(const QString& title, const QString& heading,
                                    const QString& text) {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    // The layout gives the labels and the button to the window as children, so they are freed with
    // it.
    auto* layout = new QVBoxLayout(window.get());
    auto* headline = new QLabel(heading);
    QFont font = headline->font();
    // Scales the label's own font: a 10-point default gives a 14-point heading.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    headline->setFont(font);
    headline->setTextFormat(Qt::PlainText);
    layout->addWidget(headline);
    auto* body = new QLabel(text);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    layout->addWidget(body);
    layout->addStretch();
    auto* close = new QPushButton(QObject::tr("Close"));
    QObject::connect(close, &QPushButton::clicked, window.get(), &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    return window;
}

} // namespace

std::unique_ptr<QWidget> makeInterimWelcomeWindow(AppModel& model) {
    // The state is read once: the window keeps this text even if the state changes while it is
    // open.
    const QString text =
        *model.isAccessibilityTrusted
            ? QObject::tr("Marvolan lives in the panel's system tray. Rest the pointer on a "
                          "window's minimize button to open the palette, or use the tray menu.")
            : QObject::tr("Marvolan moves and resizes windows through the window manager of an "
                          "X11 desktop. None is running on this display, or the display cannot "
                          "be reached. Start Marvolan in an X11 session whose window manager "
                          "follows the EWMH conventions; Marvolan notices it by itself.");
    auto window =
        textWindow(QObject::tr("Welcome to Marvolan"), QObject::tr("Welcome to Marvolan"), text);
    window->setObjectName(QStringLiteral("welcome"));
    window->resize(520, 260);
    return window;
}

} // namespace marvolan
