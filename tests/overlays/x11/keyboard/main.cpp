#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

// The panels need a GUI application on the session's X server, made before
// any test environment could make a plainer one. Listing the tests needs no
// display.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> application;
    if (!GTEST_FLAG_GET(list_tests)) {
        application = std::make_unique<QApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
