#pragma once

// The panels that choose a configuration file to export to or import from.
// Each answers through its callback once a file was confirmed and never when
// it was cancelled; it does not wait for the answer, so no event loop runs
// inside the caller.

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace marvolan {

class ConfigurationFilePanels {
public:
    using Chosen = std::function<void(const QString& path)>;

    virtual ~ConfigurationFilePanels() = default;
    // Proposes "Marvolan.marvolanconfig".
    virtual void chooseExportFile(QWidget& over, Chosen chosen) = 0;
    // One existing .marvolanconfig or .json file.
    virtual void chooseImportFile(QWidget& over, Chosen chosen) = 0;
};

// Qt's own file dialogs, modal to the window they open over.
std::unique_ptr<ConfigurationFilePanels> makeQtFilePanels();

} // namespace marvolan
