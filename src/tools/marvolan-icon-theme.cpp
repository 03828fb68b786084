// Writes the program's icon into an icon-theme folder, at build time:
// hicolor/scalable/apps/<name>.svg and hicolor/<N>x<N>/apps/<name>.png for
// each installed size, all drawn by the program's own icon code.
//
//   marvolan-icon-theme FOLDER
#include "widgets/AppIcon.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace marvolan;
    // Exit code 2 means wrong usage, 1 a file or folder that could not be written.
    if (argc != 2) {
        std::fputs("usage: marvolan-icon-theme FOLDER\n", stderr);
        return 2;
    }
    const QDir theme(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor"));
    const QString name = QString::fromLatin1(AppIcon::kName);
    // Creates the folder with its missing parents and returns its path, or an empty string on
    // failure, which both callers test before they write.
    const auto folder = [&](const QString& size) {
        const QString path = theme.filePath(size + QStringLiteral("/apps"));
        return QDir().mkpath(path) ? path : QString();
    };
    const QString scalable = folder(QStringLiteral("scalable"));
    QFile svg(scalable + QLatin1Char('/') + name + QStringLiteral(".svg"));
    const std::string document = AppIcon::svg();
    // The folder is tested first: with an empty path the file name would begin at the root of the
    // file system, and open() must not run on it. A short write counts as a failure too.
    if (scalable.isEmpty() || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(document.data(), static_cast<qint64>(document.size())) !=
            static_cast<qint64>(document.size())) {
        std::fprintf(stderr, "marvolan-icon-theme: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    // Size 16 goes to 16x16/apps. The first failure ends the run and leaves the files written
    // before it in place.
    for (const int size : AppIcon::kSizes) {
        const QString path = folder(QStringLiteral("%1x%1").arg(size));
        const QString file = path + QLatin1Char('/') + name + QStringLiteral(".png");
        if (path.isEmpty() || !AppIcon::image(size).save(file, "PNG")) {
            std::fprintf(stderr, "marvolan-icon-theme: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
