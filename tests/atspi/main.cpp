#include <QCoreApplication>

#include <gtest/gtest.h>

// D-Bus connections want an application object; the tests themselves run
// without an event loop.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
