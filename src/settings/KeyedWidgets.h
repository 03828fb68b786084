#pragma once

// Rows kept by identifier across refreshes: a row whose identifier is still
// shown is the same widget, updated in place (so focus, hover and its signal
// connections survive); a row whose identifier went away is hidden and
// deleted on a later turn, never inside the signal that may have come from it.

#include <QBoxLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace marvolan {

// Hides the widget and deletes it once control is back in the event loop.
inline void retire(QWidget* widget) {
    widget->hide();
    widget->deleteLater();
}

// Takes the layout's items from position `from` on, leaving their widgets
// alive so that they can be put back in a new order.
inline void takeFrom(QBoxLayout& layout, int from) {
    while (layout.count() > from) {
        delete layout.takeAt(from);
    }
}

template <class Key, class Row> class KeyedWidgets {
public:
    struct Synced {
        std::vector<Row*> rows; // in the keys' order
        // Whether the keys differ from the last sync's, in set or order:
        // only then do the rows need laying out again.
        bool reordered = false;
    };

    // The rows for the keys, in their order: kept rows reused, missing ones
    // made; rows of keys no longer given are retired.
    Synced sync(const std::vector<Key>& keys, const std::function<Row*(const Key&)>& make) {
        std::map<Key, Row*> kept;
        Synced synced;
        for (const Key& key : keys) {
            auto found = rows_.find(key);
            Row* row = nullptr;
            if (found != rows_.end()) {
                row = found->second;
                rows_.erase(found);
            } else {
                row = make(key);
            }
            kept.emplace(key, row);
            synced.rows.push_back(row);
        }
        for (const auto& [key, row] : rows_) {
            retire(row);
        }
        rows_ = std::move(kept);
        synced.reordered = keys != order_;
        if (synced.reordered) {
            order_ = keys;
        }
        return synced;
    }

    // How many leading keys can be shown while making at most `most` new
    // rows: a long list is made over several turns, so that the first
    // screenful is painted without waiting for the rest.
    std::size_t affordablePrefix(const std::vector<Key>& keys, std::size_t most) const {
        std::size_t made = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (rows_.find(keys[i]) == rows_.end() && made++ == most) {
                return i;
            }
        }
        return keys.size();
    }

    Row* find(const Key& key) const {
        const auto found = rows_.find(key);
        return found == rows_.end() ? nullptr : found->second;
    }

private:
    std::map<Key, Row*> rows_;
    std::vector<Key> order_; // the keys of the last sync
};

} // namespace marvolan
