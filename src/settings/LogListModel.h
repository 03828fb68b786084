#pragma once

// The log rows of the Help & Diagnostics page, newest first, kept by entry
// id: a new snapshot inserts what was added at the top and removes what the
// ring dropped at the bottom, so rows that stay are neither rebuilt nor
// re-laid out, and the list keeps its scroll position and selection. Rows
// are plain text.

#include "core/MarvolanLog.h"

#include <QAbstractListModel>
#include <QFont>
#include <QLocale>

#include <vector>

namespace marvolan {

class LogListModel : public QAbstractListModel {
public:
    explicit LogListModel(QObject* parent = nullptr);

    // The log as read now, oldest first. Returns whether a row changed.
    bool update(const std::vector<MarvolanLogEntry>& snapshot);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        Uuid id;
        QString text;
    };
    Row rowFor(const MarvolanLogEntry& entry) const;
    // Whether the shown rows from `from` on are the snapshot's first ones.
    bool continuesAt(std::size_t from, const std::vector<MarvolanLogEntry>& snapshot) const;

    std::vector<Row> rows_; // oldest first; row 0 of the view is the last
    QLocale locale_;
    QString timeFormat_;
    QFont font_;
};

} // namespace marvolan
