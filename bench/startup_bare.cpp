// The baseline of bench_startup: a bare Qt Widgets program that shows one main window with a
// menu bar and ends right after its first paint. Its menus are Chinese, as the program's are,
// so that both load and draw the same Chinese font; with the argument "latin" they are not.
//
// With TIQ_EXIT_AFTER_PAINT=login it goes on, once its window has painted, to what the program
// does between its painted main window and its painted login dialog, done the plain way: the
// library TIQ2000_HOME/data/vazudez.tiq is checked as the program checks a library before
// opening it (its header, then each system table's quick_check on a read-only connection),
// opened for writing with the program's settings, its active users read, and a dialog with the
// login dialog's controls and pictures shown; the process ends after that dialog's first paint.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// Ends the process right after the first paint of the window it waits for, as
// TIQ_EXIT_AFTER_PAINT ends the program (src/core/ProgramMain.cpp). Before that, the main
// window's first paint starts `next` once.
class ExitAfterPaint : public QObject
{
public:
    QWidget *mainWindow = nullptr;
    QWidget *target = nullptr;
    std::function<void()> next;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && watched->isWidgetType()) {
            const QWidget *top = static_cast<QWidget *>(watched)->window();
            m_painted = m_painted || top == target;
            m_mainPainted = m_mainPainted || top == mainWindow;
            return false;
        }
        if (!watched->isWindowType() || m_delivering)
            return false;
        m_delivering = true;
        watched->event(e);
        m_delivering = false;
        if (m_painted)
            std::_Exit(0);
        if (m_mainPainted && next)
            QTimer::singleShot(0, std::exchange(next, nullptr));
        return true;
    }

private:
    bool m_painted = false;
    bool m_mainPainted = false;
    bool m_delivering = false;
};

bool column(sqlite3 *db, const QByteArray &sql, QStringList *values)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        values->append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// The library's active users, or an empty list when a step fails.
QStringList openLibrary(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.read(100).startsWith("SQLite format 3"))
        return {};
    f.close();
    // The system tables the program checks; the log is read at its two ends.
    static const char *const systemTables[] = {
        "USYS_SYSTEM", "USYS_DICT", "USYS_USERS", "USYS_ORDERLIST", "USYS_DISPLIST",
        "USYS_DOTAB", "USYS_DOTAB1", "USYS_DISPFIELD", "USYS_XLSTAB", "USYS_XLSTAB1",
        "USYS_MASTDETAIL", "USYS_USERGROUP", "USYS_ONLINE", "USYS_INFORM", "USYS_INFORM1",
        "USYS_DOWNLOAD", "USYS_SETUP", "USYS_EVERYDAY"};
    sqlite3 *db = nullptr;
    const QByteArray uri = "file:" + path + "?mode=ro&immutable=1";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
        != SQLITE_OK)
        return {};
    QStringList tables;
    bool sound = column(db, "select name from sqlite_master where type = 'table'", &tables);
    for (const char *t : systemTables) {
        if (!tables.contains(QLatin1String(t), Qt::CaseInsensitive))
            continue;
        QStringList answer;
        sound = sound && column(db, QByteArray("PRAGMA quick_check(\"") + t + "\")", &answer)
                && answer == QStringList{QStringLiteral("ok")};
    }
    QStringList answer;
    sound = sound
            && column(db,
                      "select 'ok' from (select (select rowid from usys_log order by rowid), "
                      "(select rowid from usys_log order by rowid desc))",
                      &answer);
    sqlite3_close(db);
    if (!sound)
        return {};

    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return {};
    QStringList users;
    for (const char *sql : {"select count(*) from sqlite_master", "PRAGMA busy_timeout = 5000",
                            "PRAGMA journal_mode = wal", "PRAGMA synchronous = FULL"}) {
        QStringList ignored;
        column(db, sql, &ignored);
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "select * from usys_users where state = ?", -1, &st, nullptr)
        == SQLITE_OK) {
        sqlite3_bind_text(st, 1, "正常", -1, SQLITE_STATIC);
        int uid = -1;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            if (qstricmp(sqlite3_column_name(st, i), "uid") == 0)
                uid = i;
        while (uid >= 0 && sqlite3_step(st) == SQLITE_ROW)
            users << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, uid)))
                         .trimmed();
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return users;
}

// The login dialog's controls in its layouts; hidden what it hides.
void showLogin(ExitAfterPaint &exit, QWidget *parent)
{
    const QStringList users = openLibrary(qEnvironmentVariable("TIQ2000_HOME")
                                          + QStringLiteral("/data/vazudez.tiq"));
    if (users.isEmpty())
        std::_Exit(2);
    QDialog dialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    exit.target = &dialog;
    dialog.setWindowTitle(QStringLiteral("用户登录"));
    auto *group = new QGroupBox(QStringLiteral("安全检查"), &dialog);
    auto *name = new QLabel(QStringLiteral("用户名(&U):"), group);
    auto *password = new QLabel(QStringLiteral("密  码(&P):"), group);
    auto *list = new QComboBox(group);
    list->addItems(users);
    auto *typed = new QLineEdit(list->currentText(), group);
    typed->hide();
    auto *passwordEdit = new QLineEdit(group);
    passwordEdit->setEchoMode(QLineEdit::Password);
    auto *key = new QLabel(&dialog);
    key->setPixmap(QPixmap(QStringLiteral(TIQ_PICTURES "/login_key.png")));
    auto *lock = new QLabel(&dialog);
    lock->setPixmap(QPixmap(QStringLiteral(TIQ_PICTURES "/login_lock.png")));
    lock->hide();
    auto *ok = new QPushButton(QStringLiteral(" 确 认  "), &dialog);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral(" 取 消  "), &dialog);
    auto *change = new QPushButton(QStringLiteral("更改密码"), &dialog);
    auto *tools = new QPushButton(QStringLiteral("管理工具"), &dialog);
    tools->hide();
    auto *fields = new QGridLayout(group);
    fields->addWidget(name, 0, 0);
    fields->addWidget(list, 0, 1);
    fields->addWidget(typed, 0, 1);
    fields->addWidget(password, 1, 0);
    fields->addWidget(passwordEdit, 1, 1);
    auto *top = new QHBoxLayout;
    auto *images = new QVBoxLayout;
    images->addWidget(key);
    images->addWidget(lock);
    images->addStretch();
    top->addLayout(images);
    top->addWidget(group, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(change);
    buttons->addWidget(tools);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(top);
    layout->addLayout(buttons);
    name->setBuddy(list);
    password->setBuddy(passwordEdit);
    passwordEdit->setFocus();
    dialog.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ExitAfterPaint exitAfterPaint;
    app.installEventFilter(&exitAfterPaint);
    QMainWindow w;
    const bool latin = argc > 1 && qstrcmp(argv[1], "latin") == 0;
    const QStringList titles =
        latin ? QStringList{QStringLiteral("File"), QStringLiteral("Edit"),
                            QStringLiteral("View"), QStringLiteral("Window"),
                            QStringLiteral("Help")}
              : QStringList{QStringLiteral("文件"), QStringLiteral("编辑"),
                            QStringLiteral("查看"), QStringLiteral("窗口"),
                            QStringLiteral("帮助")};
    for (const QString &title : titles)
        w.menuBar()->addMenu(title)->addAction(title);
    exitAfterPaint.mainWindow = &w;
    if (qgetenv("TIQ_EXIT_AFTER_PAINT") == "login")
        exitAfterPaint.next = [&] { showLogin(exitAfterPaint, &w); };
    else
        exitAfterPaint.target = &w;
    w.resize(1024, 768);
    w.show();
    return app.exec();
}
