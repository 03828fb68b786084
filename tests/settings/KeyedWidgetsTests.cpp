// Rows kept by key across refreshes: the same widget for a key that stays,
// and the report that tells a view when its layout must be rebuilt.
#include "settings/KeyedWidgets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace marvolan {
namespace {

TEST(KeyedWidgets, ReportsAChangedSetOrOrderAndKeepsEachKeysRow) {
    QWidget parent;
    KeyedWidgets<int, QWidget> rows;
    std::map<int, QPointer<QWidget>> rowOf; // the row each key was last given
    int made = 0;
    const auto make = [&](const int&) {
        ++made;
        return new QWidget(&parent);
    };
    struct Step {
        std::vector<int> keys;
        bool reordered;
        int made;
    };
    const std::vector<Step> steps{
        {{}, false, 0},                              // nothing before, nothing now
        {{1, 2, 3}, true, 3},                        // the first rows
        {{1, 2, 3}, false, 0},                       // only values changed: laid out as they are
        {{1, 3, 2}, true, 0},                        // reordered
        {{1, 3}, true, 0},                           // one removed
        {{1, 3}, false, 0},    {{1, 3, 2}, true, 1}, // one added: a new row for a key seen before
        {{2, 3, 1}, true, 0},                        // the same set, the ends swapped
        {{}, true, 0},                               // all removed
        {{}, false, 0},
    };
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Step& step = steps[s];
        SCOPED_TRACE(s);
        made = 0;
        const auto synced = rows.sync(step.keys, make);
        EXPECT_EQ(synced.reordered, step.reordered);
        EXPECT_EQ(made, step.made);
        ASSERT_EQ(synced.rows.size(), step.keys.size());
        for (std::size_t i = 0; i < step.keys.size(); ++i) {
            const int key = step.keys[i];
            EXPECT_EQ(rows.find(key), synced.rows[i]);
            const QPointer<QWidget>& before = rowOf[key];
            if (before) {
                EXPECT_EQ(synced.rows[i], before.data()) << "key " << key;
            }
            rowOf[key] = synced.rows[i];
        }
        // A key no longer given loses its row, on a later turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& [key, row] : rowOf) {
            const bool given =
                std::find(step.keys.begin(), step.keys.end(), key) != step.keys.end();
            EXPECT_EQ(row.isNull(), !given) << "key " << key;
        }
    }
}

} // namespace
} // namespace marvolan
