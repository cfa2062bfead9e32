// Qt's own dialogs speak Chinese as the program starts them: the open dialog's labels, the type
// of a folder and the modification dates, whatever the machine's language (the build machine's
// is C).
#include "core/ProgramMain.h"
#include "platform/ui/ChineseDates.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

namespace {

QByteArray g_lcTimeBefore;
bool g_lcTimeWasSet = false;

} // namespace

class TestQtChinese : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void environmentStaysTheMachines();
    void openDialog();
};

void TestQtChinese::environmentStaysTheMachines()
{
    QCOMPARE(qEnvironmentVariableIsSet("LC_TIME"), g_lcTimeWasSet);
    QCOMPARE(qgetenv("LC_TIME"), g_lcTimeBefore);
    // Dates of Qt's own views follow the Chinese time locale.
    const QDateTime t(QDate(2026, 12, 13), QTime(10, 5));
    QCOMPARE(QLocale::system().toString(t, QLocale::ShortFormat),
             ChineseLocale().toString(t, QLocale::ShortFormat));
}

void TestQtChinese::openDialog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("音乐")));
    QFile song(dir.filePath(QStringLiteral("ding.wav")));
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.close();

    QFileDialog d(nullptr, QStringLiteral("选择背景音乐"), dir.path(),
                  QStringLiteral("声音文件 (*.wav);;所有文件 (*)"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setViewMode(QFileDialog::Detail);
    d.resize(760, 420);
    d.show();
    auto *model = d.findChild<QFileSystemModel *>();
    QVERIFY(model);
    const QModelIndex root = model->index(dir.path());
    // The folder is read in the model's own thread.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(root), 2, 120000);
    const QModelIndex folder = model->index(dir.filePath(QStringLiteral("音乐")));
    QVERIFY(folder.isValid());
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("类型"));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("修改日期"));
    QCOMPARE(folder.siblingAtColumn(2).data().toString(), QStringLiteral("文件夹"));
    const QDateTime modified = QFileInfo(dir.filePath(QStringLiteral("音乐"))).lastModified();
    QCOMPARE(folder.siblingAtColumn(3).data().toString(),
             ChineseLocale().toString(modified, QLocale::ShortFormat));
    const QModelIndex file = model->index(dir.filePath(QStringLiteral("ding.wav")));
    QCOMPARE(file.siblingAtColumn(1).data().toString(), QStringLiteral("0 字节"));
    auto *lookIn = d.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    QVERIFY(lookIn);
    QCOMPARE(lookIn->text(), QStringLiteral("查找范围："));
    QVERIFY(d.grab().save(screenshotPath(QStringLiteral("open-dialog.png"))));
}

int main(int argc, char **argv)
{
    g_lcTimeWasSet = qEnvironmentVariableIsSet("LC_TIME");
    g_lcTimeBefore = qgetenv("LC_TIME");
    // As the program's main routine makes its application object.
    std::unique_ptr<QApplication> app;
    MakeApplicationWithChineseDates([&] { app = std::make_unique<QApplication>(argc, argv); });
    InstallChineseTranslations(*app);
    TestQtChinese test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtchinese.moc"
