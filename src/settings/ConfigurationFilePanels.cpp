#include "settings/ConfigurationFilePanels.h"

#include "settings/SettingsText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QStringList>

namespace marvolan {

namespace {

// Qt's own panel. As a path is typed, it selects the row of what the name
// field names, but lets go of the row it selected before only while the
// field has the keyboard focus. When the focus leaves for a moment
// mid-path, as it can on a busy desktop, the typed folder stays selected
// beside the typed file, and Open would enter that folder and drop the name
// instead of opening the file. The list holds one row unless several files
// may be chosen, so Open keeps the selected row that the field shows.
class FilePanel final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        keepTheRowTheFieldShows();
        QFileDialog::accept();
    }

private:
    void keepTheRowTheFieldShows() {
        auto* list = findChild<QListView*>(QStringLiteral("listView"));
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!list || !field || !list->selectionModel() ||
            list->selectionMode() != QAbstractItemView::SingleSelection) {
            return;
        }
        QItemSelectionModel& selection = *list->selectionModel();
        const QModelIndexList rows = selection.selectedRows();
        if (rows.size() < 2) {
            return;
        }
        // The field holds a path, or the name the panel wrote into it for a
        // selected row.
        const QString typed = field->text();
        const QString path = QDir::cleanPath(directory().absoluteFilePath(typed));
        for (const QModelIndex& row : rows) {
            if (row.data(QFileSystemModel::FilePathRole).toString() == path ||
                row.data(Qt::DisplayRole).toString() == typed) {
                selection.select(row,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return;
            }
        }
    }
};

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
        auto* panel = new FilePanel(over.window(), title);
        // Qt's own dialog: the same on every desktop, and readable by
        // assistive technology.
        panel->setOption(QFileDialog::DontUseNativeDialog);
        panel->setWindowModality(Qt::WindowModal);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        return panel;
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
