/*
 * Checks that DesktopAXPlatform, built over two backends, sends window calls to one and menu calls
 * to the other. Both backends are fakes that know the same process, 42, but one holds just a
 * window and the other just a menu bar, so an answer shows where it came from. Each test walks
 * from the application element to a child element and then reads the fakes' call records to see
 * that the other backend was left alone.
 */
#include "platform/DesktopAXPlatform.h"
#include "platform/atspi/AtspiPlatform.h"
#include "platform/fake/FakeDesktop.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

// Unwraps a value that must be an array of exactly one element. ADD_FAILURE records a mismatch
// without ending the test, so an empty element is returned and the caller goes on with that.
AXUIElement onlyElement(const AXAttributeValue& value) {
    const auto* array = value.array();
    if (array == nullptr || array->size() != 1 || (*array)[0].element() == nullptr) {
        ADD_FAILURE() << "expected one element, got " << describe(value);
        return {};
    }
    return *(*array)[0].element();
}

// Windows from one fake desktop, menus from another: each call must reach the
// backend that owns what it names, and only that one.
class DesktopAXPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeWindow window;
        window.number = 7;
        window.frame = Rect(10, 20, 300, 200);
        windows->addApplication(
            FakeApplication::make(42, "org.example.Editor", "Editor", {window}));

        FakeMenuNode open{"Open", "AXMenuItem", true, {}};
        // The untitled AXMenu node between File and Open is a level of its own in the tree.
        FakeMenuNode file{"File", "AXMenuBarItem", true, {FakeMenuNode{{}, "AXMenu", {}, {open}}}};
        auto application = FakeApplication::make(42, "org.example.Editor", "Editor");
        application.menuBar = FakeMenuNode{{}, "AXMenuBar", {}, {file}};
        menus->addApplication(application);
    }

    std::shared_ptr<FakeDesktop> windows = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeDesktop> menus = std::make_shared<FakeDesktop>();
    // Members are initialised in the order of declaration, so both fakes must stay above this
    // line. SetUp fills them after the desktop already holds their pointers.
    DesktopAXPlatform desktop{windows, menus, &AtspiPlatform::serves};
};

TEST_F(DesktopAXPlatformTest, WindowCallsStayWithTheWindowSystem) {
    const AXUIElement application = desktop.createApplication(42);
    AXAttributeValue value;
    ASSERT_EQ(desktop.copyAttributeValue(application, AXName::windows, value), AXError::success);
    const AXUIElement window = onlyElement(value);
    AXAttributeValue size;
    EXPECT_EQ(desktop.copyAttributeValue(window, AXName::size, size), AXError::success);
    std::uint32_t number = 0;
    EXPECT_EQ(desktop.getWindow(window, number), AXError::success);
    EXPECT_EQ(number, 7u);
    EXPECT_TRUE(menus->calls().empty()) << "no window call may reach the menu backend";
}

TEST_F(DesktopAXPlatformTest, MenuCallsGoToTheMenuBackend) {
    const AXUIElement application = desktop.createApplication(42);
    AXAttributeValue bar;
    ASSERT_EQ(desktop.copyAttributeValue(application, AXName::menuBar, bar), AXError::success);
    ASSERT_TRUE(bar.element());
    EXPECT_EQ(bar.element()->kind(), AXElementKind::menuNode);

    AXAttributeValue children;
    ASSERT_EQ(desktop.copyAttributeValue(*bar.element(), AXName::children, children),
              AXError::success);
    const AXUIElement file = onlyElement(children);
    EXPECT_EQ(desktop.setMessagingTimeout(file, 0.25), AXError::success);
    EXPECT_EQ(desktop.performAction(file, AXName::press), AXError::success);

    // The kinds listed here are a filter, not an order: the log keeps the order of the calls, so
    // the time-out comes before the action.
    EXPECT_EQ(menus->callLog({FakeCallKind::copyAttribute, FakeCallKind::performAction,
                              FakeCallKind::setTimeout}),
              (std::vector<std::string>{"copy AXMenuBar", "copy AXChildren", "timeout 0.25",
                                        "action AXPress"}));
    EXPECT_EQ(windows->callLog({FakeCallKind::copyAttribute, FakeCallKind::performAction}),
              std::vector<std::string>{});
}

} // namespace
} // namespace marvolan
