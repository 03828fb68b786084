// A small window with a nested menu bar that the accessibility tests read and
// press. Every triggered item appends its path, joined with "/", as one line
// to the file named by --marker, so a test can see which item was pressed.
// Below the menus, two check boxes, one on and one off, and a text field.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// Appends lines to the marker file. The file is opened for each write and closed on return, so a
// line is on disk for another process to read as soon as the item's handler ends.
class MarkerWriter {
public:
    explicit MarkerWriter(QString path)
        : path_(std::move(path)) {}

    void write(const QString& line) const {
        QFile file(path_);
        // Without --marker the path is empty and presses go unrecorded, while the window still
        // works.
        if (path_.isEmpty() || !file.open(QIODevice::Append | QIODevice::Text)) {
            return;
        }
        file.write((line + QLatin1Char('\n')).toUtf8());
    }

private:
    QString path_;
};

// Adds one item whose trigger writes markerPath. The handler copies the path but keeps only a
// reference to the writer, so the writer must outlive the menu. The menu is the connection's
// context, which ends the connection when the menu is destroyed.
QAction* addItem(QMenu* menu, const QString& title, const QString& markerPath,
                 const MarkerWriter& writer, bool enabled = true) {
    QAction* action = menu->addAction(title);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, menu,
                     [&writer, markerPath] { writer.write(markerPath); });
    return action;
}

void buildMenus(QMenuBar* bar, const MarkerWriter& writer) {
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    // Some titles carry stray blanks or a line break while their marker paths do not: "  Open  "
    // is recorded as "File/Open". A test must therefore compare pressed lines with the trimmed
    // form.
    addItem(file, QStringLiteral("  Open  "), QStringLiteral("File/Open"), writer);
    addItem(file, QStringLiteral("Save\n"), QStringLiteral("File/Save"), writer);
    // Disabled on purpose: the item is listed in the menu, but a click on it does not trigger it.
    addItem(file, QStringLiteral("Export"), QStringLiteral("File/Export"), writer, false);
    file->addSeparator();
    QMenu* recent = file->addMenu(QStringLiteral("Recent"));
    addItem(recent, QStringLiteral("First File"), QStringLiteral("File/Recent/First File"), writer);
    QMenu* more = recent->addMenu(QStringLiteral(" More "));
    addItem(more, QStringLiteral("Deep Item"), QStringLiteral("File/Recent/More/Deep Item"),
            writer);

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    addItem(edit, QStringLiteral("Undo"), QStringLiteral("Edit/Undo"), writer);
    addItem(edit, QStringLiteral("Find"), QStringLiteral("Edit/Find"), writer);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marvolan-menu-app"));

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("marker"), QStringLiteral("File that records pressed items."),
                      QStringLiteral("path")});
    parser.addHelpOption();
    // Ends the process here for --help or an unknown option, before a window exists.
    parser.process(app);

    // Declared before the window so that it is destroyed after it; the menu handlers hold a
    // reference to this object.
    const MarkerWriter writer(parser.value(QStringLiteral("marker")));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Marvolan menu test"));
    buildMenus(window.menuBar(), writer);
    auto* content = new QWidget(&window);
    auto* column = new QVBoxLayout(content);
    column->addWidget(new QLabel(QStringLiteral("Menu test window"), content));
    auto* wrap = new QCheckBox(QStringLiteral("Wrap lines"), content);
    wrap->setChecked(true);
    column->addWidget(wrap);
    column->addWidget(new QCheckBox(QStringLiteral("Show ruler"), content));
    auto* find = new QLineEdit(QStringLiteral("needle \u00e9"), content);
    // Gives the field a name separate from its text, which includes a letter that takes two bytes
    // in UTF-8.
    find->setAccessibleName(QStringLiteral("Find what"));
    column->addWidget(find);
    window.setCentralWidget(content);
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}
