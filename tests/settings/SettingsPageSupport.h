#pragma once

// What the page tests share: letting queued refreshes run, and reading the
// labels a page shows.

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace marvolan::testing {

// Lets queued refreshes run and retired widgets go.
inline void settlePage() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline std::vector<QString> shownTexts(const QWidget& root) {
    std::vector<QString> result;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&root)) {
            result.push_back(label->text());
        }
    }
    return result;
}

inline bool showsText(const QWidget& root, const QString& text) {
    const auto all = shownTexts(root);
    return std::find(all.begin(), all.end(), text) != all.end();
}

} // namespace marvolan::testing
