#pragma once

// Renders a widget offscreen at a scale into an image, writes it under the
// build tree for people to look at, and compares drawings with a reference
// image of tests/data/settings. A missing reference is written there when
// MARVOLAN_UPDATE_SNAPSHOTS is set, and fails the comparison otherwise.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace marvolan::testing {

inline QImage snapshot(QWidget& widget, double scale) {
    // Pending layout requests first: a page changed in this turn is laid out
    // by posted events.
    widget.ensurePolished();
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image);
    return image;
}

inline QString snapshotName(const QString& name, double scale) {
    return QStringLiteral("%1@%2x.png").arg(name).arg(scale);
}

inline void writeSnapshot(const QString& name, double scale, const QImage& image) {
    QDir().mkpath(MARVOLAN_SNAPSHOT_DIR);
    ASSERT_TRUE(image.save(QStringLiteral(MARVOLAN_SNAPSHOT_DIR "/") + snapshotName(name, scale)));
}

// The largest difference of one colour channel between the images; -1 when
// their sizes differ.
inline int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q),
                                qAlpha(p) - qAlpha(q)}) {
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    return largest;
}

inline void expectMatchesReference(const QString& name, double scale, const QImage& image) {
    writeSnapshot(name, scale, image);
    const QString reference =
        QStringLiteral(MARVOLAN_TEST_DATA_DIR "/settings/") + snapshotName(name, scale);
    if (!QFile::exists(reference) && qEnvironmentVariableIsSet("MARVOLAN_UPDATE_SNAPSHOTS")) {
        QDir().mkpath(QStringLiteral(MARVOLAN_TEST_DATA_DIR "/settings"));
        ASSERT_TRUE(image.save(reference));
    }
    const QImage expected(reference);
    ASSERT_FALSE(expected.isNull()) << "no reference " << reference.toStdString();
    const int difference = largestDifference(image, expected);
    EXPECT_GE(difference, 0) << "size differs from " << reference.toStdString();
    EXPECT_LE(difference, 2) << "see " MARVOLAN_SNAPSHOT_DIR "/"
                             << snapshotName(name, scale).toStdString();
}

} // namespace marvolan::testing
