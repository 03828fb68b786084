// Notification bodies: markup characters become entities only for a server
// that reads the body as markup.

#include "platform/freedesktop/FreedesktopNotifications.h"

#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

TEST(NotificationText, MarkupIsEscapedOnlyForServersThatReadIt) {
    struct Case {
        std::string text;
        std::string asMarkup;
    };
    const std::vector<Case> cases{
        {"Open Marvolan to review version 2.1.", "Open Marvolan to review version 2.1."},
        {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
        {"a & b", "a &amp; b"},
        {"&amp;", "&amp;amp;"},
        {"<a href=\"https://x\">", "&lt;a href=\"https://x\"&gt;"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notificationBodyText(c.text, true), c.asMarkup) << c.text;
        EXPECT_EQ(notificationBodyText(c.text, false), c.text) << c.text;
    }
}

} // namespace
} // namespace marvolan::testing
