#pragma once

// The marvolan program with its settings window open, read and driven from
// outside over the session's accessibility bus the way assistive technology
// does: objects found by name and role, buttons pressed, check boxes read.
// The program, its tray host and the bus launcher are stopped by their
// process ids when the session ends.

#include "ShellProcesses.h"
#include "atspi/AccessibilityBus.h"
#include "model/ConfigurationStore.h"
#include "platform/atspi/AtspiClient.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace marvolan::testing {

class SettingsWindowSession {
public:
    // How long one call on the bus may take: a loaded machine answers late,
    // and a call that runs out reads as "no such object" or "not pressed",
    // so the limit only guards against a program that hangs.
    static constexpr AtspiClient::Timeout kCallTimeout{10000};

    SettingsWindowSession() {
        if (!bus_.isReady()) {
            problem_ = "no accessibility bus";
            return;
        }
        if (!host_.isReady()) {
            problem_ = "the tray host did not start";
            return;
        }
        // Qt offers its widgets on the bus only when asked to.
        program_ = std::make_unique<Started>(
            QStringLiteral(MARVOLAN_PROGRAM), QStringList{},
            QStringList{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")});
        if (!host_.waitForItem()) {
            problem_ = "no tray item: " + program_->standardError().toStdString();
            return;
        }
        std::vector<TrayRow> rows;
        const bool menu = waitUntil([&] {
            rows = host_.layout();
            return rowLabelled(rows, QStringLiteral("Settings…")).has_value();
        });
        if (!menu) {
            problem_ = "no Settings… row in the tray menu";
            return;
        }
        host_.click(rowLabelled(rows, QStringLiteral("Settings…"))->id);
        if (!waitUntil(
                [this] { return client_.application(program_->pid(), kCallTimeout).ok(); })) {
            problem_ = "the program never appeared on the accessibility bus";
        }
    }

    const std::string& problem() const { return problem_; }
    const AtspiClient& client() const { return client_; }
    Started& program() { return *program_; }
    TrayHost& host() { return host_; }

    // The first object below the program's windows with that name and role,
    // once it is there.
    std::optional<AtspiObject> find(const std::string& name, AtspiRole role) const {
        return findWhere([&](const std::string& text) { return text == name; }, role);
    }
    // The first object of the role whose name passes the test, now.
    template <class Test>
    std::optional<AtspiObject> findNow(const Test& test, AtspiRole role) const {
        const auto application = client_.application(program_->pid(), kCallTimeout);
        if (!application.ok()) {
            return std::nullopt;
        }
        return findNow(application.value, test, role);
    }
    // The same below one object.
    template <class Test>
    std::optional<AtspiObject> findNow(const AtspiObject& below, const Test& test,
                                       AtspiRole role) const {
        std::size_t budget = 6000;
        return search(below, test, static_cast<std::uint32_t>(role), 0, budget);
    }
    // The first object of the role whose name passes the test, once it is there.
    template <class Test>
    std::optional<AtspiObject> findWhere(const Test& test, AtspiRole role) const {
        std::optional<AtspiObject> found;
        waitUntil([&] {
            found = findNow(test, role);
            return found.has_value();
        });
        return found;
    }
    // Until the object's name is that text.
    bool waitForName(const AtspiObject& object, const std::string& name) const {
        return waitUntil([&] { return client_.name(object, kCallTimeout).value == name; });
    }
    // Until the object's text (a field's content) is that text.
    bool waitForText(const AtspiObject& object, const std::string& wanted) const {
        return waitUntil([&] { return text(object) == wanted; });
    }

    // Makes the settings window the active one, so that typed keys reach it.
    bool activate() const {
        const QString window = visibleWindowTitled(QStringLiteral("Marvolan Settings"));
        return !window.isEmpty() &&
               run(QStringLiteral("xdotool"),
                   {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) == 0;
    }
    bool press(const std::string& name, AtspiRole role) const {
        const auto object = find(name, role);
        return object && press(*object);
    }
    // Presses the object, waiting for the program's answer however late.
    bool press(const AtspiObject& object) const { return client_.press(object, kCallTimeout).ok(); }
    bool checked(const AtspiObject& object) const {
        return client_.checked(object, kCallTimeout).value;
    }
    bool enabled(const AtspiObject& object) const {
        return client_.enabled(object, kCallTimeout).value;
    }
    // A field's content.
    std::string text(const AtspiObject& object) const {
        return client_.text(object, kCallTimeout).value;
    }

    // The session's configuration folder and one of its files.
    static QString configPath(const QString& relative) {
        return QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))).filePath(relative);
    }
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The program's stored configuration document.
    static QString configurationFile() {
        return configPath(QStringLiteral("app.marvolan.Marvolan/configuration.json"));
    }
    // Whether the stored configuration has a profile for the screen ratio
    // ("8:9"); not while the file is missing or being written.
    static bool storesRatio(const std::string& ratio) {
        try {
            for (const AspectRatioProfile& profile :
                 ConfigurationStore::decode(contents(configurationFile()).toStdString())
                     .aspectRatioProfiles) {
                if (profile.aspectRatio.id() == ratio) {
                    return true;
                }
            }
        } catch (const std::exception&) {
        }
        return false;
    }
    // The program's last action message, read over the session bus.
    static std::string message() {
        QString text = lastActionMessage();
        if (text.startsWith(QStringLiteral("(<'")) && text.endsWith(QStringLiteral("'>,)"))) {
            text = text.mid(3, text.size() - 7);
        }
        return text.toStdString();
    }

private:
    template <class Test>
    std::optional<AtspiObject> search(const AtspiObject& object, const Test& test,
                                      std::uint32_t role, int depth, std::size_t& budget) const {
        if (depth > 40) {
            return std::nullopt;
        }
        for (const AtspiObject& child : client_.children(object, kCallTimeout).value) {
            if (budget == 0) {
                return std::nullopt;
            }
            --budget;
            if (client_.role(child, kCallTimeout).value == role &&
                test(client_.name(child, kCallTimeout).value)) {
                return child;
            }
            if (auto below = search(child, test, role, depth + 1, budget)) {
                return below;
            }
        }
        return std::nullopt;
    }

    AccessibilityBus bus_;
    TrayHost host_;
    std::unique_ptr<Started> program_;
    AtspiClient client_;
    std::string problem_;
};

} // namespace marvolan::testing
