// The palette with one to twenty choices in each of its two sections, and the
// command bar's rows over menus with short and long paths: no text shortened
// where it fits, nothing cut, no control under another.
#include "FitCheck.h"
#include "overlays/CommandBarView.h"
#include "overlays/HoverPaletteView.h"

#include "widgets/GuiEnvironment.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::FitOptions;
using testing::fits;

PaletteGridChoice choice(const std::string& name, std::int64_t cells) {
    const Grid grid = Grid::columns(name, std::vector<double>(static_cast<std::size_t>(cells), 1.0),
                                    {}, 1, GridGaps{});
    return {grid, cells};
}

PaletteContent paletteWith(std::size_t firstCount, std::size_t secondCount, double scale) {
    PaletteContent content;
    PaletteSection first{"move", "Move & Resize", {}};
    PaletteSection second{"fill", "Fill & Arrange", {}};
    for (std::size_t i = 0; i < firstCount; ++i) {
        first.choices.push_back(choice("Two " + std::to_string(i), 2));
    }
    for (std::size_t i = 0; i < secondCount; ++i) {
        second.choices.push_back(choice("Three " + std::to_string(i), 3));
    }
    content.sections = {first, second};
    content.actions = HoverPaletteDesign::actions(true, "Mousepad", {}, Rect(0, 0, 10, 10));
    content.metrics = HoverPaletteDesign::metrics(
        {static_cast<std::int64_t>(firstCount), static_cast<std::int64_t>(secondCount)},
        static_cast<int>(content.actions.size()), scale);
    content.scale = scale;
    return content;
}

// The action rows shorten their titles in the middle when they overflow, as
// asked; the classes carry no meta object, so findChildren cannot tell them.
FitOptions rowsMayTruncate(const PaletteDivisionsView& view) {
    FitOptions options;
    for (const QWidget* widget : view.findChildren<QWidget*>()) {
        if (dynamic_cast<const PaletteActionRow*>(widget)) {
            options.mayTruncate.push_back(widget);
        }
    }
    return options;
}

TEST(PaletteFit, EverySectionSizeFromOneToTwentyFits) {
    for (const double scale : {1.0, 1.5}) {
        for (std::size_t count = 1; count <= 20; ++count) {
            SCOPED_TRACE(::testing::Message() << count << " choices at scale " << scale);
            PaletteDivisionsView view(paletteWith(count, count, scale));
            view.show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(fits(view, rowsMayTruncate(view)));
            // The four columns keep their widths beside the scroll bar.
            EXPECT_GE(view.gridScroll()->viewport()->width(),
                      view.gridScroll()->widget()->minimumSizeHint().width());
        }
    }
}

TEST(PaletteFit, ALongApplicationNameIsShortenedInTheMiddleOnly) {
    PaletteContent content = paletteWith(3, 5, 1);
    content.actions = HoverPaletteDesign::actions(
        true, "A rather long application name that overflows the row", {}, Rect(0, 0, 10, 10));
    PaletteDivisionsView view(content);
    view.show();
    QCoreApplication::processEvents();
    const FitOptions options = rowsMayTruncate(view);
    EXPECT_TRUE(fits(view, options));
    EXPECT_FALSE(fits(view));
}

AXMenuCommand command(std::vector<std::string> path) {
    AXMenuCommand c;
    c.title = path.back();
    c.path = std::move(path);
    return c;
}

// Every row of an ordinary editor's menus: short paths that fit whole.
std::vector<AXMenuCommand> editorMenus() {
    std::vector<AXMenuCommand> commands;
    for (const char* title : {"Undo", "Redo", "Cut", "Copy", "Paste", "Select All"}) {
        commands.push_back(command({"Edit", title}));
    }
    for (const char* title : {"Find…", "Find Next", "Find and Replace…"}) {
        commands.push_back(command({"Edit", "Find", title}));
        commands.push_back(command({"Search", title}));
    }
    for (const char* title : {"Font…", "Word Wrap", "Auto Indent"}) {
        commands.push_back(command({"Format", title}));
    }
    for (const char* title : {"Minimize", "Zoom", "Bring All to Front"}) {
        commands.push_back(command({"Window", title}));
    }
    commands.push_back(command({"View", "Zoom", "Zoom In"}));
    commands.push_back(command({"Document", "Line Endings", "Unix"}));
    return commands;
}

void showCommands(CommandBarView& view, std::vector<AXMenuCommand> commands) {
    view.resize(500, 410);
    view.show();
    view.setCommands(std::move(commands));
    QCoreApplication::processEvents();
}

TEST(CommandBarFit, ShortMenuPathsAreShownWhole) {
    CommandBarView view(1);
    showCommands(view, editorMenus());
    EXPECT_TRUE(fits(view));
}

TEST(CommandBarFit, OnlyPathsThatOverflowAreShortened) {
    // First, so that they are in view.
    std::vector<AXMenuCommand> commands;
    commands.push_back(
        command({"Tools", "Spelling and Grammar Checking Options",
                 "Languages Available for Checking in This Document", "English (United Kingdom)"}));
    commands.push_back(command(
        {"Edit", "A menu item whose title alone is far too long for the command bar to show"}));
    for (AXMenuCommand& other : editorMenus()) {
        commands.push_back(std::move(other));
    }
    CommandBarView view(1);
    showCommands(view, commands);
    // Shortened where needed, never cut at a side.
    EXPECT_TRUE(fits(view, FitOptions{{view.list()}, {}}));
    // And not where the text fits: only the two long rows carry an ellipsis.
    int shortened = 0;
    for (const QString& fault : testing::fitFaults(view)) {
        EXPECT_TRUE(fault.contains(QStringLiteral("shortens"))) << fault.toStdString();
        ++shortened;
    }
    EXPECT_EQ(shortened, 2);
}

} // namespace
} // namespace marvolan
