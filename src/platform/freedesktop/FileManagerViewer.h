#pragma once

#include "platform/FileViewer.h"

#include <QDBusConnection>

namespace marvolan {

// Asks the desktop's file manager, through its org.freedesktop.FileManager1
// service on the session bus, to show a file selected. The call is sent
// without waiting: no answer, or no file manager at all, is not an error.
class FileManagerViewer final : public FileViewer {
public:
    explicit FileManagerViewer(QDBusConnection bus = QDBusConnection::sessionBus());
    void reveal(const std::string& absolutePath) override;
    // The service has an owner or can be started by the bus.
    bool isAvailable() const override;

private:
    QDBusConnection bus_;
};

} // namespace marvolan
