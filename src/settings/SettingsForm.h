#pragma once

// The grouped form of the General and Help & Diagnostics pages: titled
// sections on a faint plate, labelled rows, captions and status lines.

#include "settings/GeneralSettingsController.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <string>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace marvolan {

class SymbolView;

namespace SettingsForm {

// A section under its title, added to the page's column; its rows go into
// the returned layout.
QVBoxLayout* addSection(QVBoxLayout& page, const QString& title, QWidget* parent);
// A caption: small, secondary, wrapped.
QLabel* caption(const QString& text, QWidget* parent);
// A row: the title at the leading edge, the content at the trailing one.
QWidget* labelledRow(const QString& title, QWidget* content, QWidget* parent);
QColor tint(StatusLook::Tint tint, const QPalette& palette);

} // namespace SettingsForm

// A symbol and a text, both in the status's tint.
class StatusLabel : public QWidget {
public:
    explicit StatusLabel(QWidget* parent = nullptr);
    void set(const StatusLook& look);
    QString text() const;

private:
    SymbolView* symbol_;
    QLabel* text_;
    StatusLook shown_;
};

} // namespace marvolan
