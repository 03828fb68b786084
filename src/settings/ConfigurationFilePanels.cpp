#include "settings/ConfigurationFilePanels.h"

#include "settings/SettingsText.h"

#include <QFileDialog>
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
