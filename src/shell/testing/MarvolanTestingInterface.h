#pragma once

// app.marvolan.Marvolan.Testing: state that the tests read from outside. It
// lives only in marvolan-testing, the test build of the program: the
// installed marvolan has no such interface, so no peer can read the model's
// messages or the log through it.

#include "shell/MarvolanService.h"

#include <QDBusAbstractAdaptor>
#include <QString>

#include <functional>

namespace marvolan {

class MarvolanTestingInterface final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.marvolan.Marvolan.Testing")
    Q_PROPERTY(QString LastActionMessage READ lastActionMessage)
    Q_PROPERTY(QString LastLogMessage READ lastLogMessage)
public:
    // Exported with the service's object; `lastActionMessage` reads the model.
    MarvolanTestingInterface(MarvolanService* service, std::function<QString()> lastActionMessage);
    QString lastActionMessage() const;
    // The newest entry of the in-memory log, as the diagnostics page lists it.
    QString lastLogMessage() const;

private:
    std::function<QString()> lastActionMessage_;
};

} // namespace marvolan
