// The baseline of bench_startup: a bare Qt Widgets program that shows one main window with a
// menu bar and ends right after its first paint. Its menus are Chinese, as the program's are,
// so that both load and draw the same Chinese font; with the argument "latin" they are not.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

#include <cstdlib>

namespace {

// Ends the process right after the window's first paint, as TIQ_EXIT_AFTER_PAINT ends the
// program (src/core/ProgramMain.cpp).
class ExitAfterPaint : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            m_painted = true;
            return false;
        }
        if (!watched->isWindowType() || m_delivering)
            return false;
        m_delivering = true;
        watched->event(e);
        m_delivering = false;
        if (m_painted)
            std::_Exit(0);
        return true;
    }

private:
    bool m_painted = false;
    bool m_delivering = false;
};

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
    w.resize(1024, 768);
    w.show();
    return app.exec();
}
