#include "settings/ConfigurationFilePanels.h"

#include "settings/SettingsText.h"

#include <QFileDialog>
#include <QItemSelectionModel>
#include <QListView>
#include <QStringList>

namespace marvolan {

namespace {

class QtFilePanels final : public ConfigurationFilePanels {
public:
    void chooseExportFile(QWidget& over, Chosen chosen) override {
        QFileDialog* panel = makePanel(over, settingsText("Export Configuration"));
        panel->setAcceptMode(QFileDialog::AcceptSave);
        panel->setNameFilter(settingsText("Marvolan configuration (*.marvolanconfig)"));
        panel->setDefaultSuffix(QStringLiteral("marvolanconfig"));
        panel->selectFile(QStringLiteral("Marvolan.marvolanconfig"));
        show(*panel, std::move(chosen));
    }

    void chooseImportFile(QWidget& over, Chosen chosen) override {
        QFileDialog* panel = makePanel(over, settingsText("Import Configuration"));
        panel->setAcceptMode(QFileDialog::AcceptOpen);
        panel->setFileMode(QFileDialog::ExistingFile);
        panel->setNameFilter(settingsText("Marvolan configuration (*.marvolanconfig *.json)"));
        show(*panel, std::move(chosen));
    }

private:
    static QFileDialog* makePanel(QWidget& over, const QString& title) {
        auto* panel = new QFileDialog(over.window(), title);
        // Qt's own dialog: the same on every desktop, and readable by
        // assistive technology.
        panel->setOption(QFileDialog::DontUseNativeDialog);
        panel->setWindowModality(Qt::WindowModal);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        keepOneSelectedRow(*panel);
        return panel;
    }

    // As a path is typed, Qt's panel selects the row of what the field
    // names, but lets go of the row it selected before only while the field
    // has the keyboard focus. When the focus leaves for a moment mid-path,
    // as it can on a busy desktop, the typed folder stays selected beside
    // the typed file, and Open then enters that folder and drops the name
    // instead of opening the file. The list is meant to hold one row unless
    // several files may be chosen: the newest selection replaces the rest.
    static void keepOneSelectedRow(QFileDialog& panel) {
        auto* list = panel.findChild<QListView*>(QStringLiteral("listView"));
        QItemSelectionModel* selection = list ? list->selectionModel() : nullptr;
        if (!selection) {
            return;
        }
        QObject::connect(selection, &QItemSelectionModel::selectionChanged, &panel,
                         [list, selection](const QItemSelection& added) {
                             if (list->selectionMode() == QAbstractItemView::SingleSelection &&
                                 !added.isEmpty() && selection->selectedRows().size() > 1) {
                                 selection->select(added, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
                             }
                         });
    }

    static void show(QFileDialog& panel, Chosen chosen) {
        QObject::connect(&panel, &QFileDialog::accepted, &panel,
                         [&panel, chosen = std::move(chosen)] {
                             const QStringList files = panel.selectedFiles();
                             if (files.size() == 1) {
                                 chosen(files.front());
                             }
                         });
        panel.open();
    }
};

} // namespace

std::unique_ptr<ConfigurationFilePanels> makeQtFilePanels() {
    return std::make_unique<QtFilePanels>();
}

} // namespace marvolan
