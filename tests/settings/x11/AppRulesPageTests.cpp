// The App rules page on a real X server: a rule of the configuration file
// edited and saved unchanged with the pointer, the file read back with the
// model's decoder.

// First: its application must be a widget application before the model's
// test support makes a plain one.
#include "widgets/GuiEnvironment.h"

#include "PageDriving.h"
#include "model/ModelTestSupport.h"
#include "settings/AppRulesSettingsView.h"
#include "x11/TestClients.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::waitUntil;
using testing::xdotool;

TEST(AppRulesPageOnX, EditThenSaveKeepsAPercentageInTheFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    testing::FakeServices fakes;
    FileConfigurationStore store(folder.path(), fakes.syncStore);
    Services services = fakes.services();
    services.configurationStore = &store;
    const auto stored = [&] {
        QFile file(folder.filePath("configuration.json"));
        return file.open(QIODevice::ReadOnly)
                   ? ConfigurationStore::decode(file.readAll().toStdString()).appRules
                   : std::vector<AppRule>{};
    };
    {
        // The fixture: a rule at half the screen's width, in the file.
        AppModel writer(services);
        writer.saveAppRule("org.mozilla.firefox", WindowLimit::percentage(0.5), true, false);
    }
    ASSERT_EQ(stored().size(), 1u);
    const AppRule fixture = stored().front();

    AppModel model(services);
    QWidget window;
    auto* page = new AppRulesSettingsView(model, &window);
    ASSERT_TRUE(testing::showActive(window, page, QSize(900, 760)));
    QPushButton* edit = page->editButton("org.mozilla.firefox");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(testing::click(edit));
    ASSERT_TRUE(waitUntil([&] { return page->widthField()->text() == "50%"; }));
    EXPECT_EQ(page->bundleIDField()->text(), "org.mozilla.firefox");
    ASSERT_TRUE(testing::click(page->saveButton()));
    ASSERT_TRUE(waitUntil(
        [&] { return *model.lastActionMessage == "Saved rule for org.mozilla.firefox"; }));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored().front(), fixture);
    EXPECT_EQ(stored().front().maxWidth, WindowLimit::percentage(0.5));
}

} // namespace
} // namespace marvolan
