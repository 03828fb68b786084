// Two computers sharing one sync folder, played by two profiles of the real
// program started in turn in one X session: a fresh start on the second
// never takes the first one's configuration away.

#include "ShellProcesses.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace marvolan::testing {
namespace {

const QString kMarvolan = QStringLiteral(MARVOLAN_PROGRAM);

// One computer's folders, under the session's private home.
struct Profile {
    QString name;

    QString home() const { return qEnvironmentVariable("HOME") + QStringLiteral("/") + name; }
    QString configurationFile() const {
        return home() + QStringLiteral("/config/app.marvolan.Marvolan/configuration.json");
    }
    // The program's environment on this computer, with its sync folder.
    QStringList settings(const QString& syncFolder) const {
        return {QStringLiteral("XDG_CONFIG_HOME=") + home() + QStringLiteral("/config"),
                QStringLiteral("XDG_DATA_HOME=") + home() + QStringLiteral("/data"),
                QStringLiteral("MARVOLAN_SYNC_DIR=") + syncFolder};
    }
};

QString sharedFolder() {
    return qEnvironmentVariable("HOME") + QStringLiteral("/shared-sync");
}

QString sharedCopy() {
    return sharedFolder() + QStringLiteral("/configuration.v1");
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The grid rows of the tray menu once it lists some.
std::vector<TrayRow> gridRows(TrayHost& host) {
    std::vector<TrayRow> grids;
    waitUntil([&] {
        grids = childrenOf(host.layout(), QStringLiteral("Grid for this display"));
        return grids.size() >= 2;
    });
    return grids;
}

QString checkedGrid(TrayHost& host) {
    const auto grids = gridRows(host);
    const auto checked = std::find_if(grids.begin(), grids.end(),
                                      [](const TrayRow& row) { return row.toggle == 1; });
    return checked == grids.end() ? QString() : checked->label;
}

// Stops the program as the session does at logout.
bool stop(Started& program) {
    ::kill(static_cast<pid_t>(program.pid()), SIGTERM);
    return program.exitCode() == 0;
}

TEST(SyncFolder, AFreshSecondComputerLeavesTheFirstsGridAlone) {
    // The pointer stays on one display, the one whose grid is chosen.
    ASSERT_EQ(run(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300")}),
              0);
    const Profile first{QStringLiteral("first")};
    const Profile second{QStringLiteral("second")};

    // The first computer's user picks a grid from the menu while its copy
    // cannot reach the sync folder yet (a file stands where it should be).
    const QString blocked = qEnvironmentVariable("HOME") + QStringLiteral("/not-a-folder");
    ASSERT_TRUE(writeFile(blocked, "x"));
    QString chosen;
    {
        TrayHost host;
        ASSERT_TRUE(host.isReady());
        Started marvolan(kMarvolan, {}, first.settings(blocked + QStringLiteral("/sync")));
        ASSERT_TRUE(host.waitForItem().has_value()) << marvolan.standardError().toStdString();
        const auto grids = gridRows(host);
        const auto unchecked = std::find_if(grids.begin(), grids.end(),
                                            [](const TrayRow& row) { return row.toggle == 0; });
        ASSERT_NE(unchecked, grids.end());
        chosen = unchecked->label;
        host.click(unchecked->id);
        ASSERT_TRUE(waitUntil([&] { return checkedGrid(host) == chosen; }));
        ASSERT_TRUE(stop(marvolan)) << marvolan.standardError().toStdString();
    }

    // The second computer starts on a fresh profile, the folder shared now.
    {
        TrayHost host;
        ASSERT_TRUE(host.isReady());
        Started marvolan(kMarvolan, {}, second.settings(sharedFolder()));
        ASSERT_TRUE(host.waitForItem().has_value()) << marvolan.standardError().toStdString();
        ASSERT_TRUE(answers());
        ASSERT_FALSE(checkedGrid(host).isEmpty());
        EXPECT_TRUE(QFile::exists(second.configurationFile()));
        ASSERT_TRUE(stop(marvolan)) << marvolan.standardError().toStdString();
    }
    // It shared nothing: its defaults are nobody's work.
    EXPECT_FALSE(QFile::exists(sharedCopy()));

    // The first computer, now on the shared folder, keeps its grid and
    // shares it.
    {
        TrayHost host;
        ASSERT_TRUE(host.isReady());
        Started marvolan(kMarvolan, {}, first.settings(sharedFolder()));
        ASSERT_TRUE(host.waitForItem().has_value()) << marvolan.standardError().toStdString();
        ASSERT_TRUE(answers());
        EXPECT_EQ(checkedGrid(host).toStdString(), chosen.toStdString());
        EXPECT_TRUE(waitUntil([] { return QFile::exists(sharedCopy()); }));
        ASSERT_TRUE(stop(marvolan)) << marvolan.standardError().toStdString();
    }
    EXPECT_EQ(contents(sharedCopy()), contents(first.configurationFile()));

    // The second computer's next start takes the first one's configuration.
    {
        TrayHost host;
        ASSERT_TRUE(host.isReady());
        Started marvolan(kMarvolan, {}, second.settings(sharedFolder()));
        ASSERT_TRUE(host.waitForItem().has_value()) << marvolan.standardError().toStdString();
        ASSERT_TRUE(answers());
        EXPECT_EQ(checkedGrid(host).toStdString(), chosen.toStdString());
        ASSERT_TRUE(stop(marvolan)) << marvolan.standardError().toStdString();
    }
    EXPECT_EQ(contents(second.configurationFile()), contents(first.configurationFile()));
}

} // namespace
} // namespace marvolan::testing
