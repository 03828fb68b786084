// The General page over a model of fakes, offscreen: what it shows for trust
// and the picture-by-picture canvas, the sliders' steps and labels, launch at
// login, the sync status, and export and import through a stand-in for the
// file panels.

#include "model/ModelTestSupport.h"
#include "settings/GeneralSettingsView.h"
#include "settings/SettingsForm.h"
#include "settings/ShownRefresh.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace marvolan {
namespace {

using testing::ModelFixture;
using Tint = StatusLook::Tint;

// File panels that answer as a test tells them: a path, or a cancel.
class ScriptedPanels final : public ConfigurationFilePanels {
public:
    // The answer is kept as a pointer because the page owns the panels while the test still has to
    // change what they say. Whoever passes it must keep it alive as long as the panels.
    explicit ScriptedPanels(std::optional<QString>* answer)
        : answer_(answer) {}
    void chooseExportFile(QWidget&, Chosen chosen) override { answer(chosen); }
    void chooseImportFile(QWidget&, Chosen chosen) override { answer(chosen); }

private:
    // The callback runs inside the call, before the choose method returns. With no answer it is
    // not called at all, which is how a cancel looks to the page.
    void answer(const Chosen& chosen) {
        if (*answer_) {
            chosen(**answer_);
        }
    }
    std::optional<QString>* answer_;
};

// Handling one event can post another, such as a refresh followed by a new layout, so the queue is
// run several times. Objects waiting in deleteLater may outlast this, since processEvents called
// outside an event loop does not deliver their deletion.
void settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
    }
}

// The order of the members matters. The page is built last, from the model and the address of
// panelAnswer, and is destroyed first, while both still exist.
struct GeneralPage {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    std::optional<QString> panelAnswer;
    GeneralSettingsView page{model, std::make_unique<ScriptedPanels>(&panelAnswer)};

    GeneralPage() {
        page.resize(800, 1200);
        page.show();
        settle();
    }
    // Clicks Export… or Import… with the panel answering the path (or
    // cancelling with none); the red line's text, empty when hidden.
    QString transfer(QPushButton* button, std::optional<QString> path) {
        // The answer must be in place before the click, because the scripted panel reads it during
        // the click.
        panelAnswer = std::move(path);
        button->click();
        settle();
        // Visibility is asked relative to the page, and a hidden line counts as empty even if its
        // label still holds an old text.
        return page.configurationError()->isVisibleTo(&page) ? page.configurationError()->text()
                                                             : QString();
    }
};

TEST(GeneralPageTest, PermissionAndCanvasRowsFollowTrustAndTheCanvas) {
    struct Case {
        bool trusted;
        bool canvasAvailable;
        QString status;
        Tint tint;
    };
    const Case cases[] = {
        {true, false, "Enabled", Tint::green},
        {true, true, "Enabled", Tint::green},
        {false, false, "Not enabled", Tint::orange},
        {false, true, "Not enabled", Tint::orange},
    };
    for (const Case& c : cases) {
        // A fresh page for each case keeps one case's rows from carrying over into the next. The
        // four cases cross both flags, so a row that followed the wrong flag would fail.
        GeneralPage shown;
        shown.model.isAccessibilityTrusted = c.trusted;
        shown.model.pbpCanvasAvailable = c.canvasAvailable;
        shown.model.pbpCanvasEnabled = true; // shown or not, whatever it holds
        settle();
        const StatusLook look = shown.page.controller().permission();
        EXPECT_EQ(look.text, c.status);
        EXPECT_EQ(look.tint, c.tint);
        EXPECT_EQ(shown.page.permissionStatus()->text(), c.status);
        EXPECT_EQ(shown.page.permissionHelp()->isVisibleTo(&shown.page), !c.trusted);
        EXPECT_EQ(shown.page.canvasBox()->isVisibleTo(&shown.page), c.canvasAvailable);
        EXPECT_TRUE(shown.page.canvasBox()->isChecked());
    }
}

TEST(GeneralPageTest, SliderLabelsAtBothEndsAndInTheLocale) {
    using C = GeneralSettingsController;
    EXPECT_EQ(C::delayText(0, QLocale(QLocale::English)), "0.00 s");
    EXPECT_EQ(C::delayText(1, QLocale(QLocale::English)), "1.00 s");
    EXPECT_EQ(C::delayText(0.15, QLocale(QLocale::German, QLocale::Germany)), "0,15 s");
    EXPECT_EQ(C::sizeText(0.75), "75%");
    EXPECT_EQ(C::sizeText(1.5), "150%");
    EXPECT_EQ(C::sizeText(1.0), "100%");
    EXPECT_EQ(C::sizeText(1.125), "113%"); // halves away from zero
    // Converting an infinite double to an integer is undefined in C++, so a scale that is not
    // finite needs an answer of its own.
    EXPECT_EQ(C::sizeText(std::numeric_limits<double>::infinity()), "0%");

    GeneralPage shown;
    // Both sliders count in steps of 0.05. The delay starts at 0, so step 3 is 0.15 s and step 20
    // is 1 s; the size starts at 0.75, so step 5 is 0.75 + 0.25 = 100% and step 15 is 150%.
    EXPECT_EQ(shown.page.delaySlider()->value(), 3);
    EXPECT_EQ(shown.page.sizeSlider()->value(), 5);
    EXPECT_EQ(shown.page.sizeLabel()->text(), "100%");
    shown.page.delaySlider()->setValue(0);
    EXPECT_EQ(*shown.model.hoverDwell, 0);
    shown.page.delaySlider()->setValue(20);
    EXPECT_DOUBLE_EQ(*shown.model.hoverDwell, 1.0);
    shown.page.sizeSlider()->setValue(0);
    EXPECT_DOUBLE_EQ(*shown.model.hoverPaletteScale, 0.75);
    // Read without settling: the label has to follow the handle at once and not wait for the
    // model's refresh.
    EXPECT_EQ(shown.page.sizeLabel()->text(), "75%");
    shown.page.sizeSlider()->setValue(15);
    EXPECT_DOUBLE_EQ(*shown.model.hoverPaletteScale, 1.5);
    EXPECT_EQ(shown.page.sizeLabel()->text(), "150%");
    settle();
    EXPECT_EQ(shown.page.delayLabel()->text(), C::delayText(1.0));
}

TEST(GeneralPageTest, EachSliderStepWritesOnceAndADraggedSliderIsNotMovedByTheModel) {
    GeneralPage shown;
    // Counted once the page is up, so writes made while building it do not matter.
    const int writes = shown.fixture.fakes.userDefaults.writes();
    QSlider* slider = shown.page.delaySlider();
    // Marks the handle as held, as in a drag, without any mouse events.
    slider->setSliderDown(true);
    for (int step = 4; step <= 8; ++step) {
        slider->setValue(step);
    }
    // Steps 4 to 8 are five values, hence five writes; a page that also wrote back on refresh
    // would exceed that. The last step gives 8 × 0.05 = 0.4 s.
    EXPECT_EQ(shown.fixture.fakes.userDefaults.writes(), writes + 5);
    EXPECT_DOUBLE_EQ(*shown.model.hoverDwell, 0.4);
    // A synced value arriving mid-drag changes the label, not the handle.
    shown.model.hoverDwell = 0.9;
    settle();
    EXPECT_EQ(slider->value(), 8);
    EXPECT_EQ(shown.page.delayLabel()->text(), GeneralSettingsController::delayText(0.9));
    slider->setSliderDown(false);
    shown.model.hoverDwell = 0.9;
    settle();
    // With the handle released the slider follows the model again: 0.9 / 0.05 is step 18.
    EXPECT_EQ(slider->value(), 18);
}

TEST(GeneralPageTest, TheTriggerChoosesTheCaptionsPhrase) {
    GeneralPage shown;
    const std::pair<int, QString> cases[] = {{0, "minimize button"},
                                             {1, "maximize button"},
                                             {2, "close button"},
                                             {3, "selected window button"}};
    for (const auto& [index, phrase] : cases) {
        shown.page.triggerPicker()->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the test emits it by hand.
        emit shown.page.triggerPicker()->activated(index);
        settle();
        // The picker's index is used directly as an index into triggerChoices, so the two must
        // keep the same order.
        EXPECT_EQ(*shown.model.hoverTrigger,
                  GeneralSettingsController::triggerChoices()[index].first);
        EXPECT_TRUE(shown.page.hoverCaption()->text().contains(QStringLiteral("window’s ") +
                                                               phrase + QStringLiteral(" to show")))
            << shown.page.hoverCaption()->text().toStdString();
        EXPECT_TRUE(shown.page.hoverCaption()->isVisibleTo(&shown.page));
    }
}

TEST(GeneralPageTest, ALayoutWithoutTheTriggersButtonSaysSoInOneLine) {
    ModelFixture fixture;
    // metacity's default: the application menu at the left, close at the right.
    TitleButtonLayout layout{{TitleButton::other}, {TitleButton::close}};
    // The service is replaced before make() builds the model. The lambda holds layout by
    // reference, so it reports whatever layout contains when asked.
    fixture.services.titleButtonLayout = [&layout] { return std::optional(layout); };
    AppModel& model = fixture.make();
    GeneralSettingsView page(model);
    page.show();
    settle();
    // No trigger has been picked yet, so the line speaks of the minimize button, the trigger the
    // model starts with.
    QLabel* line = page.missingTriggerButton();
    ASSERT_TRUE(line->isVisibleTo(&page));
    EXPECT_EQ(line->text(), QStringLiteral("This window manager’s title bars have no minimize "
                                           "button, so the palette cannot open."));
    EXPECT_FALSE(line->wordWrap());

    // The close button is there: nothing to say. Nor for a palette that is off.
    for (const int index : {2, 3}) {
        page.triggerPicker()->setCurrentIndex(index);
        emit page.triggerPicker()->activated(index);
        settle();
        EXPECT_FALSE(line->isVisibleTo(&page)) << index;
    }
    // Moving on to another missing button must change the words too, not merely show the earlier
    // line again.
    page.triggerPicker()->setCurrentIndex(1);
    emit page.triggerPicker()->activated(1);
    settle();
    EXPECT_TRUE(line->text().contains(QStringLiteral("no maximize button")));

    // A layout that is not known says nothing.
    ModelFixture elsewhere;
    // An empty optional means unknown, which differs from a known layout without buttons: only the
    // latter may raise the line.
    elsewhere.services.titleButtonLayout = [] { return std::optional<TitleButtonLayout>(); };
    GeneralSettingsView other(elsewhere.make());
    other.show();
    settle();
    EXPECT_FALSE(other.missingTriggerButton()->isVisibleTo(&other));
}

TEST(GeneralPageTest, TheLeftHalfRowSaysWhenAnotherProgramHoldsItsCombination) {
    GeneralPage shown;
    QLabel* note = shown.page.leftHalfConflict();
    EXPECT_FALSE(note->isVisibleTo(&shown.page));
    shown.fixture.fakes.shortcuts.conflicts[ShortcutNames::moveFocusedWindowLeftHalf().name] =
        ShortcutConflict::takenByAnotherProgram;
    // The conflict was written straight into the fake, and no field of the model changed, so the
    // test asks for the refresh itself.
    shown.page.refreshNow();
    ASSERT_TRUE(note->isVisibleTo(&shown.page));
    EXPECT_EQ(note->text(), QStringLiteral("Another program uses this shortcut."));
    // Beside the combination, in the same row.
    EXPECT_EQ(note->parentWidget()->accessibleName(), QStringLiteral("Left half"));
}

TEST(GeneralPageTest, LaunchAtLoginShowsWhatTheModelReportsAfterTheCall) {
    GeneralPage shown;
    QCheckBox* box = shown.page.launchAtLoginBox();
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(shown.fixture.fakes.loginItem.status(), LoginItemStatus::enabled);

    shown.fixture.fakes.loginItem.setFailure("The autostart folder cannot be written");
    // A click flips a QCheckBox before its handler runs. When the call fails, the page has to set
    // the box back from the model's state, or it would show off while the login item is still
    // enabled.
    box->click();
    EXPECT_TRUE(box->isChecked()); // back at once, before any refresh
    settle();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(*shown.model.lastActionMessage,
              "Launch at login could not be changed: The autostart folder cannot be written");
}

TEST(GeneralPageTest, TheFiveSyncStatuses) {
    struct Case {
        CloudSyncStatus status;
        std::string symbol;
        Tint tint;
    };
    const Case cases[] = {
        {CloudSyncStatus::synced(Date{800'000'000}), "checkmark.icloud", Tint::green},
        {CloudSyncStatus::tooLarge(1'200'000), "exclamationmark.icloud", Tint::orange},
        {CloudSyncStatus::disabled(), "icloud.slash", Tint::secondary},
        {CloudSyncStatus::syncing(), "arrow.triangle.2.circlepath.icloud", Tint::secondary},
        {CloudSyncStatus::waitingForICloud(), "exclamationmark.icloud", Tint::orange},
    };
    GeneralPage shown;
    for (const Case& c : cases) {
        shown.model.cloudSyncStatus = c.status;
        settle();
        const StatusLook look = shown.page.controller().syncStatus();
        EXPECT_EQ(look.symbol, c.symbol);
        EXPECT_EQ(look.tint, c.tint);
        // Two cases share the symbol exclamationmark.icloud and the orange tint, so only the title
        // tells a folder that is too large from one that waits.
        EXPECT_EQ(shown.page.syncStatus()->text(), QString::fromStdString(c.status.title()));
    }
    // The box must start checked for this click to turn syncing off; the check of
    // iCloudSyncEnabled below confirms it did.
    shown.page.syncBox()->click(); // off
    settle();
    EXPECT_FALSE(*shown.model.iCloudSyncEnabled);
    EXPECT_FALSE(shown.page.syncNowButton()->isEnabled());
    EXPECT_EQ(shown.page.syncStatus()->text(), "Sync folder is off");
}

TEST(GeneralPageTest, ExportAndImportShowTheLastFailureUntilASuccess) {
    QTemporaryDir folder;
    GeneralPage shown;
    const QString exported = folder.filePath("Marvolan.marvolanconfig");
    const QString version2 = folder.filePath("future.json");
    {
        // The inner block closes the file, and so flushes it, before the import reads it.
        QFile file(version2);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": 2, "grids": []})");
    }
    // The folders in this path do not exist, so the file cannot be opened for writing.
    const QString unwritable = folder.filePath("missing/folder/x.marvolanconfig");
    const auto grids = shown.model.configuration.grids.size();

    EXPECT_EQ(shown.transfer(shown.page.importButton(), std::nullopt), ""); // cancelled
    EXPECT_EQ(shown.transfer(shown.page.importButton(), version2),
              "The configuration could not be imported: This Marvolan configuration version is "
              "not supported.");
    // A refused import must leave the configuration as it was.
    EXPECT_EQ(shown.model.configuration.grids.size(), grids);
    // Cancelling leaves the line; a failed export replaces it.
    EXPECT_TRUE(shown.transfer(shown.page.exportButton(), std::nullopt).contains("imported"));
    // Only the start is compared, because the rest of the line gives the reason for the failure.
    EXPECT_TRUE(shown.transfer(shown.page.exportButton(), unwritable)
                    .startsWith("The configuration could not be exported: "));
    EXPECT_EQ(shown.transfer(shown.page.exportButton(), exported), "");
    EXPECT_TRUE(QFile::exists(exported));
    // The file just exported is read back, so the export must write a version that the import
    // accepts.
    EXPECT_EQ(shown.transfer(shown.page.importButton(), exported), "");
    EXPECT_EQ(*shown.model.lastActionMessage, "Configuration imported");
}

TEST(GeneralPageTest, QtsOwnPanelsProposeTheNameAndFiltersAndAnswerOnlyWhenConfirmed) {
    QTemporaryDir folder;
    QWidget window;
    window.resize(600, 400);
    window.show();
    const auto panels = makeQtFilePanels();
    std::vector<QString> chosen;
    const auto record = [&](const QString& path) { chosen.push_back(path); };
    const auto openPanel = [&] {
        settle();
        auto* panel = window.findChild<QFileDialog*>();
        // ASSERT macros return without a value and cannot be used in a lambda that returns the
        // panel, so this only records the failure and the caller asserts on the pointer.
        EXPECT_TRUE(panel && panel->isVisible());
        return panel;
    };

    panels->chooseExportFile(window, record);
    QFileDialog* save = openPanel();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->windowModality(), Qt::WindowModal);
    EXPECT_EQ(save->defaultSuffix(), "marvolanconfig");
    EXPECT_TRUE(save->nameFilters().join(' ').contains("*.marvolanconfig"));
    ASSERT_EQ(save->selectedFiles().size(), 1);
    EXPECT_TRUE(save->selectedFiles().front().endsWith("/Marvolan.marvolanconfig"));
    save->reject(); // cancelled: no answer
    settle();
    // The closed panel is deleted through deleteLater, which settle() does not bring about, so the
    // deferred deletion is sent explicitly before looking for the panel again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(window.findChild<QFileDialog*>(), nullptr); // gone once closed

    const QString existing = folder.filePath("mine.json");
    {
        // The import panel accepts only files that exist, so an empty one is made. Its content is
        // not read, since the panel just reports the path.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    panels->chooseImportFile(window, record);
    QFileDialog* open = openPanel();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(open->nameFilters().join(' ').contains("*.marvolanconfig *.json"));
    // Typed into the panel's name field, as a person would.
    auto* name = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(existing);
    // QFileDialog makes accept() protected while QDialog has it public. The cast gets past that,
    // and the virtual call still runs QFileDialog's own version.
    static_cast<QDialog*>(open)->accept(); // as the Open button does
    settle();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front(), existing);
}

// The focus leaving the name field for a moment while a path is typed must
// not leave the typed folder selected beside the typed file: Open would then
// enter the folder and drop the name. Qt's panel mends the selection itself
// only when the focus is back for the path's last key.
TEST(GeneralPageTest, QtsOwnImportPanelOpensTheTypedFileWhenTheFieldLostTheFocusMidPath) {
    QTemporaryDir folder;
    const QString existing = folder.filePath("mine.json");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Each round has its own window and panel, so a selection left by the first cannot help the
    // second.
    for (const bool backForTheLastKey : {false, true}) {
        SCOPED_TRACE(backForTheLastKey ? "focus back for the last key" : "focus away to the end");
        QWidget window;
        window.resize(600, 400);
        window.show();
        const auto panels = makeQtFilePanels();
        std::vector<QString> chosen;
        panels->chooseImportFile(window, [&](const QString& path) { chosen.push_back(path); });
        settle();
        auto* open = window.findChild<QFileDialog*>();
        ASSERT_TRUE(open);
        auto* name = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        const auto focus = [&](bool on) {
            // The completer's popup could keep the keyboard input for itself, so it is hidden
            // before the activation changes.
            name->completer()->popup()->hide();
            QApplication::setActiveWindow(on ? open : nullptr);
            if (on) {
                name->setFocus();
            }
            // A failed ASSERT here leaves only the lambda, not the test; the typing after it would
            // still run.
            ASSERT_EQ(name->hasFocus(), on);
        };
        focus(true);
        QTest::keyClicks(name, folder.path()); // the folder's row is selected
        focus(false);                          // the program loses the activation for a moment
        // QTest sends keys straight to the given widget, so the field receives them even without
        // the focus. The final n is left out, so that the focus can return before it or stay away:
        // /mine.jso and then n make /mine.json.
        QTest::keyClicks(name, QStringLiteral("/mine.jso"));
        if (backForTheLastKey) {
            focus(true);
        }
        QTest::keyClick(name, Qt::Key_N);
        settle();

        static_cast<QDialog*>(open)->accept(); // as the Open button does
        settle();
        // Exactly one answer, and the whole path: had the dialog entered the folder instead,
        // chosen would be empty.
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen.front(), existing);
    }
}

TEST(GeneralPageTest, FollowsTheModelOnlyWhileShown) {
    GeneralPage shown;
    EXPECT_TRUE(shown.page.isFollowingModel());
    shown.page.hide();
    EXPECT_FALSE(shown.page.isFollowingModel());
    // The count is taken after hiding, so a refresh caused by the change to 0.5 would show as a
    // difference.
    const int refreshes = shown.page.refreshes();
    shown.model.hoverDwell = 0.5;
    settle();
    EXPECT_EQ(shown.page.refreshes(), refreshes);
    shown.page.show();
    // There is no settle() between show() and this check: the page has to catch up with the missed
    // change while being shown, or old values would appear first.
    EXPECT_EQ(shown.page.delayLabel()->text(), GeneralSettingsController::delayText(0.5));
    // Several changes in one turn bring one refresh.
    shown.model.hoverDwell = 0.6;
    shown.model.hoverPaletteScale = 1.2;
    // Counted after both changes but before the events run. A page that refreshed at once on each
    // change would already have counted them, and the single later refresh expected below would be
    // missing.
    const int before = shown.page.refreshes();
    settle();
    EXPECT_EQ(shown.page.refreshes(), before + 1);
}

} // namespace
} // namespace marvolan
