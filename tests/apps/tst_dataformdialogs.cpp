/*
 * Fills a fresh sqlite database with three rows, installs the real dialogs into DataFormHooks and
 * calls the hooks one after another. The dialogs are answered by a ModalScript prepared
 * beforehand, which matches each one by type and title and presses one of its buttons. Return
 * values, the script's failure list and the cached dialogs are then checked.
 */
#include "apps/AppsInstall.h"
#include "apps/DataFormHooks.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "grid/Locate.h"
#include "grid/Query.h"
#include "grid/Replace.h"
#include "grid/browseFieldList.h"
#include "grid/displayRecord.h"
#include "grid/mutichoose.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {
void click(QWidget *w, const char *button)
{
    // On a missing button QVERIFY2 returns from this helper alone; the failure text is the object
    // name that was looked up.
    auto *b = w->findChild<QPushButton *>(QLatin1String(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}
} // namespace

// The data form's entries reach the real dialogs once the subsystem installed them.
class TestDataFormDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entries();
};

void TestDataFormDialogs::entries()
{
    TestEnv env;
    const QString error = TestDb::openFresh(env, QStringLiteral("sqlite"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(AppFixture::makeApp(QStringLiteral("礼品"), QStringLiteral("gifts"),
                                {{"code", "text:10"}, {"qty", "integer"}}));
    QVERIFY(TestDb::exec(QStringLiteral("insert into gifts (code, qty) values ('G1', 1), "
                                        "('G2', 2), ('G3', 3)")));
    DataFormHooks::reset();
    InstallDataFormDialogs();

    // locate gets neither a connection nor SQL; below it is the data set under which the locate
    // and replace dialogs are looked up.
    DataSet base(Db::shared()), result(Db::shared()), query(Db::shared()), locate;
    base.setSql(QStringLiteral("select * from gifts"));
    query.setSql(QStringLiteral("select * from gifts"));
    query.open();

    // All answers must be registered before the first hook call, because the handlers run while a
    // hook is still waiting for its dialog.
    ModalScript script;
    script.on<TfrmQuery>("查询", [](TfrmQuery *d) {
        d->findChild<QLineEdit *>(QStringLiteral("LowEdit"))->setText(QStringLiteral("G2"));
        click(d, "BitBtn1");
    });
    script.on<TfrmDisplayRecord>("列表选择", [](TfrmDisplayRecord *d) { click(d, "btnChoose"); });
    script.on<TfrmBrowseFieldList>("值选择", [](TfrmBrowseFieldList *d) { click(d, "btnOk"); });
    script.on<TfrmMutiChoose>("多选", [](TfrmMutiChoose *d) { click(d, "btnCancel"); });
    script.on<TfrmLocate>("查找", [](TfrmLocate *d) { click(d, "btnClose"); });
    script.on<TfrmReplace>("替换", [](TfrmReplace *d) { click(d, "btnClose"); });

    // The restriction holds around the typed condition: code G2 within qty <> 3: one row.
    QVERIFY(DataFormHooks::ShowQueryDialog()(base, nullptr, result, nullptr,
                                             QStringLiteral("[qty] <> 3")));
    QCOMPARE(QueryResult, 1);
    QVERIFY(DataFormHooks::ShowRecordPicker()(QStringLiteral("gifts"), QString(), query));
    // The condition leaves G3 as the one matching row, so pressing btnOk without picking anything
    // returns its code.
    QCOMPARE(DataFormHooks::ShowFieldValuePicker()(QStringLiteral("gifts"),
                                                   QStringLiteral("code"),
                                                   QStringLiteral("编号"),
                                                   QStringLiteral("[qty] = 3")),
             QStringLiteral("G3"));
    // Cancelling gives 无, not the preselected a.
    QCOMPARE(DataFormHooks::ShowMultiChoice()({"a", "b"}, {"a"}), QStringLiteral("无"));
    DataFormHooks::ShowLocateDialog()(locate, query);
    DataFormHooks::ShowReplaceDialog()(locate, query);
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    // Both dialogs were closed with btnClose, yet each must still be found for locate.
    QVERIFY(CachedLocateDialog(locate) && CachedReplaceDialog(locate));
    DataFormHooks::reset();
}

QTEST_MAIN(TestDataFormDialogs)
#include "tst_dataformdialogs.moc"
