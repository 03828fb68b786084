#pragma once

#include "ax/AXMenuReader.h"
#include "overlays/WindowActivation.h"
#include "platform/AXPlatform.h"
#include "platform/DisplayService.h"
#include "platform/PointerService.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marvolan {

class CommandBarView;

// What the command bar reads and uses of the desktop.
struct CommandBarEnvironment {
    std::shared_ptr<DisplayService> displays;
    std::shared_ptr<PointerService> pointer;
    std::shared_ptr<WindowActivation> activation;
    // An application's menu commands, answered once on the main thread.
    using CommandsAnswer = std::function<void(std::vector<AXMenuCommand>)>;
    std::function<void(std::int32_t processIdentifier, CommandsAnswer)> readCommands;
    // Presses a command's item, answering whether it worked.
    using PerformAnswer = std::function<void(bool)>;
    std::function<void(const AXMenuCommand&, std::int32_t processIdentifier, PerformAnswer)>
        perform;

    // readCommands and perform through the accessibility layer's menu reader.
    void useMenuReader(std::shared_ptr<AXPlatform> platform);
};

// A search over one application's menu commands at the pointer. The bar is a
// window the manager keeps above the others, and it takes focus, since its
// search field needs the desktop's input methods; it remembers the window
// that was active when it opened and gives focus back to it before pressing
// a command, so the command runs while its application has focus, and when
// Escape closes it. Main thread only.
class CommandBarController final : public QObject {
public:
    static constexpr double kWidth = 500;
    static constexpr double kHeight = 410;

    explicit CommandBarController(CommandBarEnvironment environment, QObject* parent = nullptr);
    ~CommandBarController() override;

    // Opens a bar for the process's menus, closing one still open.
    void show(std::int32_t processIdentifier);
    // Closes the open bar; nothing when none is open.
    void dismiss();

    // The bar's frame for a pointer location (screen space), fitted onto
    // the screen that holds the pointer.
    static Rect panelFrame(Point pointer, const std::vector<ScreenInfo>& screens);

    // Observation.
    bool isOpen() const { return bar_.has_value(); }
    CommandBarView* view() const;
    std::optional<std::uint32_t> rememberedWindow() const;
    std::optional<Rect> shownFrame() const;

private:
    struct Bar {
        std::uint64_t id = 0;
        QPointer<CommandBarView> view;
        std::optional<std::uint32_t> remembered;
        Rect frame;
    };
    bool isCurrent(std::uint64_t id) const { return bar_ && bar_->id == id; }
    // Closes the bar with this identity only: a late answer for a bar that
    // has been replaced leaves the newer one alone.
    void close(std::uint64_t id);
    void perform(std::uint64_t id, const AXMenuCommand& command);
    void escape(std::uint64_t id);

    CommandBarEnvironment env_;
    std::optional<Bar> bar_;
    std::uint64_t nextID_ = 1;
};

} // namespace marvolan
