// The General page's "Configuration" section: the sync folder switch and its
// status with "Sync now", and the export and import of the whole document
// with the last failure's red line.

#include "settings/GeneralSettingsView.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsText.h"
#include "widgets/SettingsStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace marvolan {

namespace style = SettingsStyle;
namespace form = SettingsForm;

// Creates the section's widgets and connects them to the controller. The switch position, sync
// status and error text are filled in by refreshConfiguration, which must not run before these
// widgets exist.
void GeneralSettingsView::buildConfiguration(QVBoxLayout& column) {
    QVBoxLayout* rows = form::addSection(column, settingsText("Configuration"), this);
    sync_ = new QCheckBox(settingsText("Sync with the sync folder"), this);
    rows->addWidget(sync_);
    // toggled is also emitted when code changes the box, which is why refreshConfiguration blocks
    // its signals.
    connect(sync_, &QCheckBox::toggled, this, [this](bool on) { controller_.setSyncEnabled(on); });

    auto* status = new QHBoxLayout;
    syncStatus_ = new StatusLabel(this);
    status->addWidget(syncStatus_);
    status->addStretch(1);
    syncNow_ = new QPushButton(settingsText("Sync now"), this);
    syncNow_->setAutoDefault(false);
    status->addWidget(syncNow_);
    rows->addLayout(status);
    connect(syncNow_, &QPushButton::clicked, this, [this] { controller_.syncNow(); });

    rows->addWidget(
        form::caption(settingsText("Displays, minimize-button menus, saved window sets, "
                                   "app rules and shortcuts stay the same on every "
                                   "computer that shares the sync folder. A readable "
                                   "JSON copy remains on this computer."),
                      this));

    auto* transfer = new QHBoxLayout;
    export_ = new QPushButton(settingsText("Export…"), this);
    import_ = new QPushButton(settingsText("Import…"), this);
    for (QPushButton* button : {export_, import_}) {
        button->setAutoDefault(false);
        transfer->addWidget(button);
    }
    transfer->addStretch(1);
    rows->addLayout(transfer);
    // The panel answers later; the page may be gone by then.
    const auto whileAlive = [this](void (GeneralSettingsController::*action)(const QString&)) {
        // The QPointer becomes null when the page is destroyed, so a late answer then does
        // nothing. The callback must reach the page through it and not through a captured this.
        return [page = QPointer<GeneralSettingsView>(this), action](const QString& path) {
            if (page) {
                (page->controller_.*action)(path);
                // The action leaves its failure, or the lack of one, in the controller. Without
                // this call the red line would keep showing the previous result.
                page->refreshConfiguration();
            }
        };
    };
    // whileAlive is a local of this method and the click comes after it has returned, so the
    // handler holds a copy.
    connect(export_, &QPushButton::clicked, this, [this, whileAlive] {
        panels_->chooseExportFile(*this, whileAlive(&GeneralSettingsController::exportTo));
    });
    connect(import_, &QPushButton::clicked, this, [this, whileAlive] {
        panels_->chooseImportFile(*this, whileAlive(&GeneralSettingsController::importFrom));
    });

    error_ = form::caption({}, this);
    style::setTextColour(*error_, style::red());
    // Lets the user select the message with the mouse, for instance to copy it.
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(error_);
}

void GeneralSettingsView::refreshConfiguration() {
    {
        // setChecked emits toggled when the state changes, and that would call setSyncEnabled as
        // if the user had clicked. The inner braces end the blocking as soon as the box is set.
        const QSignalBlocker quiet(sync_);
        sync_->setChecked(controller_.syncEnabled());
    }
    syncStatus_->set(controller_.syncStatus());
    syncNow_->setEnabled(controller_.canSyncNow());
    const std::optional<QString>& error = controller_.configurationError();
    // With no error the text is emptied as well as hidden, so neither the label nor its accessible
    // name keeps an old message.
    error_->setText(error.value_or(QString()));
    error_->setAccessibleName(error_->text());
    error_->setVisible(error.has_value());
}

} // namespace marvolan
