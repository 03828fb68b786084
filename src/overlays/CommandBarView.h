#pragma once

#include "overlays/CommandFilter.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;

namespace marvolan {

// The command bar's content: a search field over the list of one
// application's menu commands, narrowed as the user types. A click on an
// enabled row asks for the command; Escape asks to close. Return does nothing
// and the list keeps no keyboard selection of its own.
class CommandBarView final : public QWidget {
public:
    // The symbol beside the search field.
    static constexpr const char* kSearchSymbol = "magnifyingglass";

    CommandBarView(std::int32_t processIdentifier, QWidget* parent = nullptr);

    std::int32_t processIdentifier() const { return processIdentifier_; }
    // The read commands; ends the loading state and focuses the search field.
    void setCommands(std::vector<AXMenuCommand> commands);

    std::function<void(const AXMenuCommand&)> onPerform;
    std::function<void()> onEscape;

    // Observation, for tests.
    bool isLoading() const { return isLoading_; }
    QString query() const;
    void setQuery(const QString& query);
    // The listed commands, in order.
    std::vector<AXMenuCommand> listed() const;
    bool showsEmptyText() const;
    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }

    static QString placeholderText();
    static QString emptyText();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool escapePressed(QEvent* event);
    void refresh();
    void rowClicked(QListWidgetItem* item);

    std::int32_t processIdentifier_;
    CommandFilter filter_;
    bool isLoading_ = true;
    QLineEdit* search_;
    QStackedWidget* pages_;
    QListWidget* list_;
};

} // namespace marvolan
