#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "atspi/AccessibilityBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace marvolan::testing {

// The session's accessibility bus and one running menu test application.
//
// The application is stopped again by its process id, the bus's launcher
// by its own.
class MenuAppSession {
public:
    MenuAppSession();
    ~MenuAppSession();

    // Empty when the application's menu bar is on the accessibility bus; else
    // what went wrong.
    const std::string& problem() const { return problem_; }
    std::int64_t processIdentifier() const;
    // The lines the application wrote for pressed items so far.
    QStringList pressedItems() const;

private:
    bool startApplication();
    bool waitForMenuBar();

    QTemporaryDir directory_;
    std::unique_ptr<AccessibilityBus> bus_;
    std::unique_ptr<QProcess> application_;
    std::string problem_;
};

// One application for all tests of a suite; a test fails (never skips) when
// the application did not come up.
class MenuAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new MenuAppSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(session_->problem(), ""); }

    static std::int32_t pid() { return static_cast<std::int32_t>(session_->processIdentifier()); }
    static bool pressed(const char* line) {
        return session_->pressedItems().contains(QString::fromUtf8(line));
    }

    static inline MenuAppSession* session_ = nullptr;
};

// Polls the condition every 50 ms until it holds or the limit passes; only a
// guard against hangs, never a measure of speed.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace marvolan::testing
