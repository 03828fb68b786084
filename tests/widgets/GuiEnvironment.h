#pragma once

// A QApplication for tests of widgets, made before the first test and kept
// for the life of the process (Qt allows one per process).
#include <QApplication>
#include <gtest/gtest.h>

namespace marvolan::testing {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "marvolan-tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            new QApplication(argc, argv);
        }
    }
};

inline ::testing::Environment* const kGuiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace marvolan::testing
