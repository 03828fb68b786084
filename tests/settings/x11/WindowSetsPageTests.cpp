// The Window sets page over the model's real desktop services: the windows
// on screen saved with the page's button, moved away, and put back with the
// set's own button, all with the pointer.

// First: its application must be a widget application before the model's
// test support makes a plain one.
#include "widgets/GuiEnvironment.h"

#include "EventLoopWait.h"
#include "RealDesktop.h"

#include "PageDriving.h"
#include "model/Scheduler.h"
#include "settings/LayoutSettingsView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace marvolan {
namespace {

using namespace marvolan::testing;

class WindowSetsPageOnX : public RealDesktop {
protected:
    void SetUp() override {
        RealDesktop::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        services.scheduler = &scheduler;
        restart();
    }
    void TearDown() override {
        window.reset();
        model.reset();
    }
    Rect frame(xcb_window_t client) const {
        return desktop->visibleFrame(client).value_or(Rect::null());
    }

    QtScheduler scheduler;
    std::unique_ptr<QWidget> window;
};

TEST_F(WindowSetsPageOnX, SaveCurrentWindowsThenPutThemBack) {
    // Three columns on RIGHT, where the pointer and the settings will be.
    pointAt(1900, 700);
    model->refreshDisplayGeometry();
    const auto id = model->createCustomGrid("Three", {1, 1, 1}, {1});
    ASSERT_TRUE(id);
    model->selectGrid(*model->grid(*id));
    std::vector<Rect> columns;
    for (const ResolvedCell& cell : model->placementCells(*model->grid(*id), 1, model->screens())) {
        columns.push_back(cell.frame);
    }
    ASSERT_EQ(columns.size(), 3u);

    TestWindowProgram program;
    std::vector<xcb_window_t> clients;
    const char* titles[] = {"Alpha", "Beta", "Gamma"};
    const char* places[] = {"1300 100 300 300", "1750 400 300 300", "2200 800 300 300"};
    for (std::size_t i = 0; i < 3; ++i) {
        clients.push_back(program.open(
            titles[i], std::string(places[i]) + " class=sets,Sets title=" + titles[i], *desktop));
    }

    window = std::make_unique<QWidget>();
    auto* page = new LayoutSettingsView(*model, window.get());
    ASSERT_TRUE(showActive(*window, page, QSize(700, 700)));
    window->move(1400, 40); // on RIGHT, so that the pointer stays there
    ASSERT_TRUE(waitUntil([&] { return window->geometry().left() >= 1280; }));
    EXPECT_EQ(page->nameField()->text(), "Work");
    ASSERT_TRUE(testing::click(page->saveButton()));
    ASSERT_TRUE(runEventsUntil([&] { return model->layouts->size() == 1; }));
    const Layout saved = model->layouts->front();
    EXPECT_EQ(saved.name, "Work");
    ASSERT_TRUE(runEventsUntil([&] { return page->setBox(saved.id) != nullptr; }));
    bool summary = false;
    for (const QLabel* label : page->setBox(saved.id)->findChildren<QLabel*>()) {
        summary = summary || label->text().startsWith("3 windows \u00b7 made on a ");
    }
    EXPECT_TRUE(summary);

    // Moved away, then put back into their columns.
    for (const xcb_window_t client : clients) {
        ASSERT_EQ(xdotool({"windowmove", std::to_string(client), "100", "100"}), 0);
    }
    ASSERT_TRUE(runEventsUntil([&] { return frame(clients[2]).minX() < 1280; }));
    ASSERT_TRUE(testing::click(page->setBox(saved.id)->putBack()));
    ASSERT_TRUE(runEventsUntil(
        [&] { return model->lastActionMessage->starts_with("Layout \u201cWork\u201d restored"); }));
    EXPECT_EQ(*model->lastActionMessage, "Layout \u201cWork\u201d restored \u2014 3 of 3 windows");
    for (std::size_t i = 0; i < 3; ++i) {
        const Rect now = frame(clients[i]);
        EXPECT_TRUE(columns[i].contains(Point{now.midX(), now.midY()}))
            << titles[i] << ": " << describe(now) << " not in " << describe(columns[i]);
    }
}

} // namespace
} // namespace marvolan
