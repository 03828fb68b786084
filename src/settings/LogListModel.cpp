/*
 * Brings the shown rows in line with each new log snapshot through the narrowest model signals
 * that fit. An update looks for the snapshot's first entry among the rows, removes what lies
 * before it and appends what the rows lack, or resets the model when the two do not line up. Rows
 * are stored oldest first while the view counts from the newest, so row numbers given to or taken
 * from Qt are mirrored.
 */
#include "settings/LogListModel.h"

#include "settings/DiagnosticsController.h"
#include "widgets/SettingsStyle.h"

#include <algorithm>

namespace marvolan {

// timeFormat_ is built from locale_, so locale_ must stay declared before it in the class.
LogListModel::LogListModel(QObject* parent)
    : QAbstractListModel(parent)
    , timeFormat_(DiagnosticsController::timeFormat(locale_))
    , font_(SettingsStyle::monospacedDigits(SettingsStyle::body())) {
    // 11 points beside a 13-point body, scaled with the desktop's font.
    font_.setPointSizeF(font_.pointSizeF() * 11 / 13);
}

LogListModel::Row LogListModel::rowFor(const MarvolanLogEntry& entry) const {
    return {entry.id, DiagnosticsController::rowText(entry, timeFormat_, locale_)};
}

// Needs `from` to be at most rows_.size(), else the subtraction wraps. At exactly that size
// nothing is compared and the answer is true.
bool LogListModel::continuesAt(std::size_t from,
                               const std::vector<MarvolanLogEntry>& snapshot) const {
    const std::size_t kept = rows_.size() - from;
    if (kept > snapshot.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kept; ++i) {
        if (rows_[from + i].id != snapshot[i].id) {
            return false;
        }
    }
    return true;
}

bool LogListModel::update(const std::vector<MarvolanLogEntry>& snapshot) {
    // The first shown row that the snapshot still holds; everything older
    // was dropped by the ring.
    std::size_t first = rows_.size();
    if (!snapshot.empty()) {
        const auto found = std::find_if(rows_.begin(), rows_.end(),
                                        [&](const Row& row) { return row.id == snapshot[0].id; });
        first = static_cast<std::size_t>(found - rows_.begin());
    }
    // Rows A B C against snapshot B C D give first 1: view row 2 goes, then one row enters at 0.
    // With no shared entry, first is rows_.size(), so all rows are removed and the snapshot is
    // inserted without a reset.
    if (!continuesAt(first, snapshot)) {
        beginResetModel();
        rows_.clear();
        for (const MarvolanLogEntry& entry : snapshot) {
            rows_.push_back(rowFor(entry));
        }
        endResetModel();
        return true;
    }
    const auto count = static_cast<int>(rows_.size());
    if (first > 0) {
        // The oldest rows sit at the bottom of the view.
        beginRemoveRows({}, count - static_cast<int>(first), count - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(first));
        endRemoveRows();
    }
    const std::size_t kept = rows_.size();
    if (snapshot.size() > kept) {
        beginInsertRows({}, 0, static_cast<int>(snapshot.size() - kept) - 1);
        for (std::size_t i = kept; i < snapshot.size(); ++i) {
            rows_.push_back(rowFor(snapshot[i]));
        }
        endInsertRows();
    }
    return first > 0 || snapshot.size() > kept;
}

int LogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    // Of three rows, view row 0 reads rows_[2], the newest.
    const Row& row = rows_[rows_.size() - 1 - static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.text;
    case Qt::FontRole:
        return font_;
    default:
        return {};
    }
}

} // namespace marvolan
