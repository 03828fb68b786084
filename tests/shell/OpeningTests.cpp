// What the delegate does with opened URLs and configuration files, and the
// D-Bus object over a private peer-to-peer connection: the router's
// commands, the layout-name error, foreign users and opened arguments.

#include "ShellFakes.h"
#include "core/MarvolanLog.h"
#include "shell/MarvolanService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace marvolan::testing {
namespace {

// Joins the shell fixture to a temporary folder and a record of the model's action messages. The
// delegate exists only after make() or launch(), so watchMessages() has to come after one of them.
// messageWatch is declared after messages and both belong to the derived type, so the subscription
// goes first, while the vector it fills and the model it watches are still there.
struct OpeningTest : ::testing::Test, ShellFixture {
    std::vector<std::string> messages;
    Subscription messageWatch;
    QTemporaryDir folder;

    void watchMessages() {
        messageWatch = model().lastActionMessage.subscribe(
            [this](const std::string& message) { messages.push_back(message); });
        // Anything delivered while subscribing is dropped, so the tests see only what comes later.
        messages.clear();
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the path is handed on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Matches any part of an entry, so a caller gives only the stable words of a message and can
    // leave out paths or parser details.
    static bool logged(const std::string& text) {
        for (const auto& entry : MarvolanLogStore::shared().entries()) {
            if (entry.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(OpeningTest, TheObjectIsOfferedOnlyOnceTheRouterActs) {
    int ready = 0;
    bool routerSetWhenReady = false;
    // Has to be set before make(), which copies it into the delegate's parts.
    routerReady = [&] {
        ++ready;
        // Taken inside the callback, because a look at the router after launch() could not tell
        // which came first.
        routerSetWhenReady =
            router.dealAction && router.nextGridAction && router.undoAction && router.layoutAction;
    };
    make();
    // Building the delegate alone must not announce the router; that waits for
    // applicationDidFinishLaunching().
    EXPECT_EQ(ready, 0);
    // launch() calls make() again, so a second delegate replaces the first, and the single call
    // counted below comes from its launch.
    launch();
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(routerSetWhenReady);
}

TEST_F(OpeningTest, URLsActOnTheModelOrTheSettings) {
    launch();
    watchMessages();
    struct Case {
        std::string url;
        std::vector<std::string> messages;
        std::size_t settings;
    };
    // A row with no message and 0 settings expects the URL to show nothing. The layout rows pin
    // down two rounds of decoding: “Team%2520Board” becomes “Team%20Board” and then “Team Board”,
    // while “100%25” becomes “100%”, which a second round cannot decode, so the name is empty. A
    // bare “100%” fails earlier and gives no message at all.
    const std::vector<Case> cases = {
        {"marvolan://settings?x=1", {}, 1},
        {"marvolan://grid/previous", {}, 0},
        {"marvolan://grid", {}, 0},
        {"marvolan://Deal", {}, 0},
        {"marvolan:deal", {}, 0},
        {"marvolan://nothing", {}, 0},
        {"marvolan://layout/Team%2520Board", {"No layout named “Team Board” was found"}, 0},
        {"marvolan://layout/100%25", {"No layout named “” was found"}, 0},
        {"marvolan://layout/100%", {}, 0},
        {"https://example.invalid/x.marvolanconfig", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // One delegate serves all rows, so both records start afresh for each.
        messages.clear();
        settingsOpened.clear();
        delegate->open({c.url});
        // Queued work has to run before the checks, or a late message would go unseen here and be
        // counted against the next row.
        settle();
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(settingsOpened.size(), c.settings);
    }
}

TEST_F(OpeningTest, AnImportedFileKeepsTheReplacedDocumentAndOpensTheSettings) {
    launch();
    watchMessages();
    // The expected backup: the configuration with the model's current layouts and rules written
    // into it. It is put together before open(), since the import replaces them.
    MarvolanConfiguration before = model().configuration;
    before.layouts = *model().layouts;
    before.appRules = *model().appRules;
    MarvolanConfiguration incoming = ConfigurationStore::defaultDocument();
    // One rule with a telling bundle identifier shows later which document is in force.
    incoming.appRules = {AppRule{"org.example.First", {}, {}, true, false, {}}};
    const auto path = file("Setup.marvolanconfig", ConfigurationStore::encode(incoming));
    delegate->open({path});
    EXPECT_EQ(messages, std::vector<std::string>{"Configuration imported"});
    ASSERT_TRUE(fakes.configurationStore.backup.has_value());
    EXPECT_EQ(*fakes.configurationStore.backup, ConfigurationStore::encode(before));
    ASSERT_EQ(model().appRules->size(), 1u);
    EXPECT_EQ(model().appRules->front().bundleID, "org.example.First");
    EXPECT_EQ(settingsOpened.size(), 1u);

    // Two files at once: each imported in turn, the settings opened for each,
    // one backup: the document the last import replaced.
    incoming.appRules = {AppRule{"org.example.Second", {}, {}, true, false, {}}};
    const auto second = file("Second.marvolanconfig", ConfigurationStore::encode(incoming));
    // Taken while the first import is in force. The pair below replaces that document and then the
    // one from Second, so the backup must have moved on from this one.
    const std::string replaced = ConfigurationStore::encode(model().configuration);
    // One argument is a plain path and the other a file URL, so both forms are covered. The first
    // file comes last, which is why its rule is in force at the end.
    delegate->open({second, "file://" + path});
    // One from the import above and two from this pair.
    EXPECT_EQ(settingsOpened.size(), 3u);
    EXPECT_NE(*fakes.configurationStore.backup, replaced);
    EXPECT_EQ(model().appRules->front().bundleID, "org.example.First");
}

TEST_F(OpeningTest, AFailedImportIsLoggedChangesNothingAndStillOpensTheSettings) {
    launch();
    // Stores the configuration once before the snapshot, so each row is compared with what a
    // normal save leaves behind.
    model().persistConfiguration();
    const auto stored = fakes.configurationStore.local;
    const auto configuration = ConfigurationStore::encode(model().configuration);
    ASSERT_EQ(::mkfifo(folder.filePath("Pipe.marvolanconfig").toLocal8Bit().constData(), 0600), 0);
    struct Case {
        std::string path;
        std::string logLine;
        std::size_t settings;
    };
    // The settings count tells an attempted import from an ignored argument: files that are
    // broken, too new, missing or not regular still open the settings, while a relative path or
    // another extension does not.
    const std::vector<Case> cases = {
        {file("Broken.marvolanconfig", "{ not json"), "Configuration import failed: The data", 1},
        {file("Future.marvolanconfig", R"({"version": 2})"),
         "Configuration import failed: This Marvolan configuration version is not supported.", 1},
        // A FIFO is never read: the main thread would wait for a writer.
        {folder.filePath("Pipe.marvolanconfig").toStdString(), "it is not a regular file", 1},
        {folder.filePath("Missing.marvolanconfig").toStdString(), "could not be opened", 1},
        {"Relative.marvolanconfig", "Ignored the relative path “Relative.marvolanconfig”", 0},
        {file("Other.json", "{}"), "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        settingsOpened.clear();
        delegate->open({c.path});
        // The row with another extension names no log line; it only checks that nothing changed.
        if (!c.logLine.empty()) {
            EXPECT_TRUE(logged(c.logLine));
        }
        EXPECT_EQ(settingsOpened.size(), c.settings);
        EXPECT_EQ(fakes.configurationStore.local, stored);
        EXPECT_EQ(ConfigurationStore::encode(model().configuration), configuration);
        // The backup may be written only once the incoming document has been accepted, or a bad
        // file would overwrite an earlier good backup.
        EXPECT_FALSE(fakes.configurationStore.backup.has_value());
    }
}

TEST_F(OpeningTest, ABackupThatCannotBeWrittenStopsTheImport) {
    launch();
    const auto configuration = ConfigurationStore::encode(model().configuration);
    MarvolanConfiguration incoming = ConfigurationStore::defaultDocument();
    // Gives the incoming document a value of its own, so an import that went ahead could show up
    // in the comparison below.
    incoming.modifiedAt = Date{900'000'000};
    const auto path = file("Setup.marvolanconfig", ConfigurationStore::encode(incoming));
    // Set after launch(), so only the import meets a store that refuses writes.
    fakes.configurationStore.failWrites = true;
    delegate->open({path});
    EXPECT_TRUE(logged("Configuration import failed: The current configuration could not be kept"));
    EXPECT_EQ(ConfigurationStore::encode(model().configuration), configuration);
    EXPECT_EQ(settingsOpened.size(), 1u);
}

TEST_F(OpeningTest, LongArgumentsAreDroppedWithAShortEscapedLogLine) {
    launch();
    watchMessages();
    // The prefix has 18 bytes, so with 5000 letters and the newline the argument is 18 + 5000 + 1
    // = 5019 bytes, over the limit of 4096. The newline is there to test the escaping.
    const std::string huge = "marvolan://layout/" + std::string(5000, 'x') + "\n";
    delegate->open({huge});
    EXPECT_TRUE(messages.empty());
    const auto entries = MarvolanLogStore::shared().entries();
    ASSERT_FALSE(entries.empty());
    // Refers into the local copy of the entries. Nothing is run between open() and the copy, so
    // the last entry is the one about the dropped argument.
    const std::string& line = entries.back().message;
    EXPECT_NE(line.find("(5019 bytes): it is longer than 4 KiB"), std::string::npos);
    EXPECT_LT(line.size(), 400u);
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

// ---- The D-Bus object --------------------------------------------------------

struct FixedPeer final : PeerCredentials {
    // Starts as the user running the test, whose calls are accepted. A test sets another user, or
    // none for a caller that cannot be identified.
    std::optional<uid_t> uid = ::getuid();
    // Ignores the connection and the sender: a peer-to-peer link has no bus daemon that could be
    // asked about a name.
    std::optional<uid_t> uidOf(const QDBusConnection&, const QString&) override { return uid; }
};

// The object on one end of a private peer-to-peer connection; calls from
// the other end, answered through the event loop.
struct ServiceOverPeer : ::testing::Test {
    // The service keeps referring to this object, so it is declared first and destroyed after the
    // service.
    MarvolanActionRouter router;
    // Owned by the service; kept here only so that a test can change the user it reports.
    FixedPeer* peer = nullptr;
    std::unique_ptr<MarvolanService> service;
    std::unique_ptr<QDBusServer> server;
    // Optional because a QDBusConnection cannot be made without a name.
    std::optional<QDBusConnection> client;
    std::vector<std::string> calls;
    std::vector<std::vector<std::string>> opened;

    void SetUp() override {
        auto p = std::make_unique<FixedPeer>();
        peer = p.get();
        service = std::make_unique<MarvolanService>(router, std::move(p));
        router.dealAction = [this] { calls.push_back("deal"); };
        router.nextGridAction = [this] { calls.push_back("nextGrid"); };
        router.undoAction = [this] { calls.push_back("undo"); };
        router.layoutAction = [this](const std::string& name) {
            calls.push_back("layout " + name);
        };
        service->onOpen = [this](const std::vector<std::string>& a) { opened.push_back(a); };
        service->onActivate = [this] { calls.push_back("activate"); };
        // Only the directory is given; the server picks the socket's name, so the client has to
        // ask for address().
        server = std::make_unique<QDBusServer>(QStringLiteral("unix:tmpdir=/tmp"));
        server->setAnonymousAuthenticationAllowed(true);
        // Connected before the client dials in, or the signal for its connection could be missed
        // and the object never exported.
        QObject::connect(
            server.get(), &QDBusServer::newConnection,
            [this](const QDBusConnection& connection) { service->exportOn(connection); });
        client = QDBusConnection::connectToPeer(server->address(), QStringLiteral("opening-test"));
        ASSERT_TRUE(client->isConnected()) << client->lastError().message().toStdString();
    }
    void TearDown() override {
        // The name is registered for the whole process, so it is given up here for the next test's
        // SetUp() to use again.
        QDBusConnection::disconnectFromPeer(QStringLiteral("opening-test"));
    }

    // Sends without blocking and runs the event loop until the answer is in. Service and caller
    // share this thread, so a blocking call would keep the service from ever answering. The
    // service name is empty, as there is no bus to route by it.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {},
                      const QString& interface = QStringLiteral("app.marvolan.Marvolan")) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString(), QStringLiteral("/app/marvolan/Marvolan"), interface, method);
        message.setArguments(arguments);
        // The object may be exported a moment after the connection is up.
        QElapsedTimer elapsed;
        elapsed.start();
        for (;;) {
            QDBusPendingCall pending = client->asyncCall(message, 30000);
            while (!pending.isFinished()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            const QDBusMessage reply = pending.reply();
            // Only an unknown object is tried again, for up to 20 seconds over all attempts. Such
            // a call never reached a method, so repeating it cannot run a command twice. Any other
            // reply, error or not, goes straight back to the test.
            if (reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.UnknownObject") ||
                elapsed.elapsed() > 20000) {
                return reply;
            }
        }
    }
};

TEST_F(ServiceOverPeer, CommandsReachTheRouterAndAnswerAfterwards) {
    EXPECT_EQ(call(QStringLiteral("Deal")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(QStringLiteral("NextGrid")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(QStringLiteral("Undo")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(QStringLiteral("ApplyLayout"), {QStringLiteral("Work")}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(QStringLiteral("Activate")).type(), QDBusMessage::ReplyMessage);
    // No events are run after the last reply, so each command must have been carried out by the
    // time its answer arrived.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"deal", "nextGrid", "undo", "layout Work", "activate"}));
    const QStringList arguments{QStringLiteral("marvolan://deal"),
                                QStringLiteral("/tmp/a.marvolanconfig")};
    // The list travels as one argument and must arrive as one onOpen call with both strings in
    // order.
    EXPECT_EQ(call(QStringLiteral("Open"), {arguments}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{
                          {"marvolan://deal", "/tmp/a.marvolanconfig"}}));
}

TEST_F(ServiceOverPeer, AnEmptyLayoutNameAndAWrongSignatureAreErrors) {
    const QDBusMessage empty = call(QStringLiteral("ApplyLayout"), {QString()});
    EXPECT_EQ(empty.errorName(), QStringLiteral("app.marvolan.Marvolan.Error.LayoutNameRequired"));
    EXPECT_EQ(empty.errorMessage(), QStringLiteral("A saved layout name is required."));
    // An integer matches no ApplyLayout signature, so D-Bus itself answers and the method's own
    // check for a name is not reached.
    const QDBusMessage wrong = call(QStringLiteral("ApplyLayout"), {42});
    EXPECT_EQ(wrong.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(ServiceOverPeer, CallersOfAnotherUserOrOfNoKnownUserAreRefused) {
    for (const std::optional<uid_t> uid :
         {std::optional<uid_t>(::getuid() + 1), std::optional<uid_t>()}) {
        peer->uid = uid;
        for (const char* method : {"Deal", "NextGrid", "Undo", "Activate"}) {
            EXPECT_EQ(call(QString::fromLatin1(method)).errorName(),
                      QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
        }
        // The name is empty as well, yet the answer is AccessDenied and not LayoutNameRequired:
        // the caller is checked before the arguments.
        EXPECT_EQ(call(QStringLiteral("ApplyLayout"), {QString()}).errorName(),
                  QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
        EXPECT_EQ(call(QStringLiteral("Open"), {QStringList{QStringLiteral("marvolan://deal")}})
                      .errorName(),
                  QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(ServiceOverPeer, WithoutARouterACommandDoesNothing) {
    // Emptied in place, which the service sees because it refers to this object. The command must
    // then check for a missing function, as calling an empty one would throw, and still send a
    // normal reply.
    router = {};
    EXPECT_EQ(call(QStringLiteral("Deal")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace marvolan::testing
