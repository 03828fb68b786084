// The installed desktop entry and file type as the desktop uses them: a
// private XDG_DATA_HOME filled by `cmake --install` (the program linked
// beside it on PATH), marvolan: URLs through xdg-open, which starts a second
// process that hands them over, and configuration files through gio open.

#include "SettingsWindowSession.h"
#include "ShellProcesses.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>

namespace marvolan::testing {
namespace {

const QString kMarvolan = QStringLiteral(MARVOLAN_PROGRAM);

// gio open ends before the program it starts does: that program must not
// write into a pipe whose reader is gone.
int gioOpen(const QString& path) {
    QProcess process;
    process.setProcessEnvironment(programEnvironment());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("gio"), {QStringLiteral("open"), path});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process.exitCode();
}

struct InstalledDesktop : ::testing::Test {
    QTemporaryDir prefix;
    QTemporaryDir files;

    void SetUp() override {
        ASSERT_TRUE(prefix.isValid() && files.isValid());
        const Outcome install =
            runFully(QStringLiteral(MARVOLAN_CMAKE_COMMAND),
                     {QStringLiteral("--install"), QStringLiteral(MARVOLAN_BUILD_DIR),
                      QStringLiteral("--prefix"), prefix.path(), QStringLiteral("--component"),
                      QStringLiteral("desktop")});
        ASSERT_EQ(install.status, 0) << install.error.toStdString();
        ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QFile::link(kMarvolan, prefix.filePath(QStringLiteral("bin/marvolan"))));
        // Everything started from here on, the openers' children too.
        qputenv("XDG_DATA_HOME", prefix.filePath(QStringLiteral("share")).toUtf8());
        qputenv("PATH", prefix.filePath(QStringLiteral("bin")).toUtf8() + ':' + qgetenv("PATH"));
    }

    QString entry() const {
        return prefix.filePath(QStringLiteral("share/applications/app.marvolan.Marvolan.desktop"));
    }
    QString file(const QString& name, const QByteArray& bytes) {
        QFile out(files.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }
    static QString configurationFolder() {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/app.marvolan.Marvolan");
    }
    static QByteArray stored() {
        QFile in(configurationFolder() + QStringLiteral("/configuration.json"));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // A message of this run's own, so that a later "nothing happened" shows.
    static bool mark(const QString& marker) {
        gdbusCall(QStringLiteral("app.marvolan.Marvolan.ApplyLayout"), {marker});
        return lastActionMessage() ==
               QStringLiteral("(<'No layout named “%1” was found'>,)").arg(marker);
    }
};

TEST_F(InstalledDesktop, TheEntryIsValidAndClaimsTheSchemeAndTheType) {
    EXPECT_EQ(runFully(QStringLiteral("desktop-file-validate"), {entry()}).status, 0);
    EXPECT_TRUE(
        QFile::exists(prefix.filePath(QStringLiteral("share/applications/mimeinfo.cache"))));
    EXPECT_TRUE(QFile::exists(prefix.filePath(QStringLiteral("share/mime/mime.cache"))));
    EXPECT_EQ(
        runFully(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                              QStringLiteral("x-scheme-handler/marvolan")})
            .out.trimmed(),
        QStringLiteral("app.marvolan.Marvolan.desktop"));
    const QString setup = file(QStringLiteral("Setup.marvolanconfig"), "{}");
    EXPECT_TRUE(runFully(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                                 QStringLiteral("standard::content-type"), setup})
                    .out.contains(QStringLiteral("application/x-marvolan-configuration")));
    EXPECT_TRUE(
        runFully(QStringLiteral("gio"),
                 {QStringLiteral("mime"), QStringLiteral("application/x-marvolan-configuration")})
            .out.contains(QStringLiteral("Default application for “application/x-marvolan-"
                                         "configuration”: app.marvolan.Marvolan.desktop")));
}

// The images of a window's _NET_WM_ICON, by size.
std::map<int, QImage> windowIcons(const QString& id) {
    // Every value in a row: xprop otherwise draws the icons as text.
    const QString text =
        output(QStringLiteral("xprop"),
               {QStringLiteral("-id"), id, QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"),
                QStringLiteral("32c"), QStringLiteral("=$0+\\n"), QStringLiteral("_NET_WM_ICON")})
            .section(QLatin1Char('='), 1);
    std::vector<quint32> values;
    for (const QString& field : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        values.push_back(field.trimmed().toUInt());
    }
    std::map<int, QImage> icons;
    for (std::size_t at = 0; at + 2 <= values.size();) {
        const int width = static_cast<int>(values[at]);
        const int height = static_cast<int>(values[at + 1]);
        at += 2;
        if (width <= 0 || height <= 0 ||
            at + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) >
                values.size()) {
            break;
        }
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                image.setPixel(x, y, values[at++]);
            }
        }
        if (width == height) {
            icons[width] = image;
        }
    }
    return icons;
}

// Equal but for the rounding of colours at the drawing's soft edges.
bool nearlyEqual(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return false;
    }
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            const bool seen = qAlpha(p) > 8 || qAlpha(q) > 8;
            if (std::abs(qAlpha(p) - qAlpha(q)) > 3 ||
                (seen && (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                          std::abs(qBlue(p) - qBlue(q)) > 8))) {
                return false;
            }
        }
    }
    return true;
}

// The icon the entry names is installed in the hicolor theme, scalable and
// at each common size, and the running program's windows show the same.
TEST_F(InstalledDesktop, TheEntrysIconIsInstalledAndTheWindowsShowIt) {
    QFile desktopEntry(entry());
    ASSERT_TRUE(desktopEntry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(desktopEntry.readAll().contains("\nIcon=app.marvolan.Marvolan\n"));
    const QString theme = prefix.filePath(QStringLiteral("share/icons/hicolor"));
    QFile svg(theme + QStringLiteral("/scalable/apps/app.marvolan.Marvolan.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().startsWith("<svg "));
    std::map<int, QImage> installed;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage image(theme +
                           QStringLiteral("/%1x%1/apps/app.marvolan.Marvolan.png").arg(size));
        ASSERT_EQ(image.size(), QSize(size, size));
        installed[size] = image;
    }

    Started marvolan(kMarvolan);
    ASSERT_TRUE(waitUntil([] {
        return visibleWindows(QStringLiteral("Welcome to Marvolan")) == 1;
    })) << marvolan.standardError().toStdString();
    const QString welcome = visibleWindowTitled(QStringLiteral("Welcome to Marvolan"));
    const auto shown = windowIcons(welcome);
    ASSERT_TRUE(shown.count(32)) << "the window shows no 32-pixel icon";
    EXPECT_TRUE(nearlyEqual(shown.at(32), installed.at(32)));
    EXPECT_TRUE(nearlyEqual(shown.at(16), installed.at(16)));
}

TEST_F(InstalledDesktop, URLsOpenedByTheDesktopReachTheRunningProgram) {
    // A focused window of another program for the place URLs. Onboarding is
    // done: a first start's welcome window comes forward whenever the loaded
    // machine gets to map it, and (under fluxbox, which focuses every window
    // it maps) would take the focus from the terminal after its activation
    // and be the fixed-size window the place URLs act on.
    ASSERT_TRUE(completeOnboarding());
    Terminal terminal(QStringLiteral("PlaceTerm"), QStringLiteral("40x10+100+100"));
    Started marvolan(kMarvolan);
    ASSERT_TRUE(answers()) << marvolan.standardError().toStdString();
    ASSERT_FALSE(terminal.window().isEmpty());
    const Outcome focused =
        runFully(QStringLiteral("xdotool"),
                 {QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal.window(),
                  QStringLiteral("mousemove"), QStringLiteral("--window"), terminal.window(),
                  QStringLiteral("20"), QStringLiteral("20")});
    ASSERT_EQ(focused.status, 0) << focused.error.toStdString();
    struct Case {
        QString url;
        QString message; // empty: the marker stays
        bool settings = false;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("marvolan://grid/previous"), {}},
        {QStringLiteral("marvolan://grid"), {}},
        {QStringLiteral("marvolan://Deal"), {}},
        {QStringLiteral("marvolan://layout/100%"), {}},
        {QStringLiteral("marvolan://grid/next"), QStringLiteral("Grid: ")},
        {QStringLiteral("marvolan://layout/Team%2520Board"),
         QStringLiteral("No layout named “Team Board” was found")},
        {QStringLiteral("marvolan://layout/100%25"),
         QStringLiteral("No layout named “” was found")},
        {QStringLiteral("marvolan://place?cell=2&cell=5"),
         QStringLiteral("Window placed in cell 2")},
        {QStringLiteral("marvolan://place?cell=x"), QStringLiteral("Window placed in cell 1")},
        {QStringLiteral("marvolan://settings?x=1"), {}, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const QString marker = QStringLiteral("Marker %1").arg(++round);
        ASSERT_TRUE(mark(marker));
        // xdg-open returns once the program it started has ended: the second
        // process, which ends once the first has acted.
        const Outcome opened = runFully(QStringLiteral("xdg-open"), {c.url});
        EXPECT_EQ(opened.status, 0) << opened.error.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_EQ(lastActionMessage(),
                      QStringLiteral("(<'No layout named “%1” was found'>,)").arg(marker));
        } else {
            EXPECT_TRUE(waitUntil([&] {
                return lastActionMessage().startsWith(QStringLiteral("(<'") + c.message);
            })) << lastActionMessage().toStdString()
                << " with the focus on "
                << output(QStringLiteral("xdotool"),
                          {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                       .toStdString();
        }
        EXPECT_EQ(visibleWindows(QStringLiteral("Marvolan Settings")), c.settings ? 1 : 0);
    }
    EXPECT_TRUE(marvolan.isRunning()) << marvolan.standardError().toStdString();
}

TEST_F(InstalledDesktop, ConfigurationFilesOpenedByTheDesktopAreImportedWithABackup) {
    Started marvolan(kMarvolan);
    ASSERT_TRUE(answers()) << marvolan.standardError().toStdString();
    // The program writes its document at start, and once more when it has
    // taken in the session's displays (a profile for their 8:9 ratio); an
    // import replaces it.
    ASSERT_TRUE(waitUntil([] { return SettingsWindowSession::storesRatio("8:9"); }));
    const QByteArray original = stored();

    // A document the program wrote itself, under another name.
    const QString good = file(QStringLiteral("Desk Setup.marvolanconfig"), original);
    ASSERT_EQ(gioOpen(good), 0);
    EXPECT_TRUE(waitUntil([] {
        return lastActionMessage() == QStringLiteral("(<'Configuration imported'>,)");
    })) << lastActionMessage().toStdString()
        << testingProperty(QStringLiteral("LastLogMessage")).toStdString();
    EXPECT_TRUE(waitUntil([] { return visibleWindows(QStringLiteral("Marvolan Settings")) == 1; }));
    QFile backup(configurationFolder() + QStringLiteral("/configuration.before-import.json"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), original);
    backup.close();

    // Broken: logged, the settings open, the document stays.
    const QByteArray imported = stored();
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowclose"), visibleWindowTitled(QStringLiteral("Marvolan Settings"))});
    ASSERT_TRUE(waitUntil([] { return visibleWindows(QStringLiteral("Marvolan Settings")) == 0; }));
    const QString broken = file(QStringLiteral("Broken.marvolanconfig"), "{ \"version\": ");
    ASSERT_EQ(gioOpen(broken), 0);
    EXPECT_TRUE(waitUntil([] {
        return testingProperty(QStringLiteral("LastLogMessage"))
            .contains(QStringLiteral("Configuration import failed: "));
    })) << testingProperty(QStringLiteral("LastLogMessage")).toStdString();
    EXPECT_TRUE(waitUntil([] { return visibleWindows(QStringLiteral("Marvolan Settings")) == 1; }));
    EXPECT_EQ(stored(), imported);

    // A FIFO with the name of a configuration file (handed over by a second
    // start: the openers give a FIFO to no program): never read, so the
    // program goes on answering at once.
    const QString pipe = files.filePath(QStringLiteral("Pipe.marvolanconfig"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_EQ(runFully(QStringLiteral("marvolan"), {pipe}).status, 0);
    EXPECT_TRUE(waitUntil([] {
        return testingProperty(QStringLiteral("LastLogMessage"))
            .contains(QStringLiteral("it is not a regular file"));
    })) << testingProperty(QStringLiteral("LastLogMessage")).toStdString();
    const Outcome answer = runFully(
        QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"),
         QStringLiteral("1"), QStringLiteral("--dest"), kService, QStringLiteral("--object-path"),
         kPath, QStringLiteral("--method"), QStringLiteral("app.marvolan.Marvolan.Undo")});
    EXPECT_EQ(answer.status, 0) << answer.error.toStdString();
    EXPECT_EQ(stored(), imported);

    // A relative path, given to a second start in another folder.
    ASSERT_TRUE(QDir(files.path()).mkpath(QStringLiteral("elsewhere")));
    file(QStringLiteral("elsewhere/Relative.marvolanconfig"), original);
    ASSERT_TRUE(mark(QStringLiteral("Before")));
    const Outcome relative =
        runFully(QStringLiteral("marvolan"), {QStringLiteral("Relative.marvolanconfig")},
                 files.filePath(QStringLiteral("elsewhere")));
    EXPECT_EQ(relative.status, 0) << relative.error.toStdString();
    EXPECT_EQ(lastActionMessage(), QStringLiteral("(<'Configuration imported'>,)"));
    EXPECT_TRUE(marvolan.isRunning()) << marvolan.standardError().toStdString();
}

} // namespace
} // namespace marvolan::testing
