#include "widgets/FontconfigLeaks.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

// One widget application for every case, offscreen unless the caller chose a
// platform, with a pinned font so that drawings and snapshots do not depend
// on the machine's font settings.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    QApplication::setFont(font);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
