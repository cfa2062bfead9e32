// The data form moving through the records of a 100-field card: 90 text fields, five value
// lists over a table of 30 codes and five picture fields (every other record holds small JPEGs,
// the others show the placeholder). One pass walks all 1,000 records from the first, each shown
// with its lists and pictures, beside plain SQLite reading the same rows ("sqlite_ms") and as a
// ratio ("ratio" = our time / SQLite time).
// Run from the build folder: bench/bench_formediting
#include "apps/AppsInstall.h"
#include "apps/CreateFormNew.h"
#include "core/Globals.h"
#include "grid/GridInstall.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "support/AppFixture.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSqlQuery>

#include "BenchCompare.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

constexpr int Texts = 90;
constexpr int Lists = 5;
constexpr int Pictures = 5;
constexpr int Records = 1000;
const QString Title = QStringLiteral("卡片");

QByteArray smallJpeg(int seed)
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(seed % 360, 160, 200));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 85);
    return bytes;
}

struct Shop {
    std::unique_ptr<TestEnv> env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        env = std::make_unique<TestEnv>();
        TestDb::openFreshLibrary(*env);
        InstallGridWindow();
        InstallApps();
        QList<AppFixture::Column> cols;
        QStringList names;
        for (int i = 0; i < Texts; ++i)
            cols.append({QStringLiteral("f%1").arg(i), QStringLiteral("text:20")});
        for (int i = 0; i < Lists; ++i)
            cols.append({QStringLiteral("l%1").arg(i), QStringLiteral("text:10")});
        for (int i = 0; i < Pictures; ++i)
            cols.append({QStringLiteral("p%1").arg(i), QStringLiteral("blob")});
        for (const AppFixture::Column &c : std::as_const(cols))
            names << c.name;
        AppFixture::makeApp(Title, QStringLiteral("cards"), cols);

        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("create table cities (code varchar(10), cname varchar(20))"));
        for (int i = 0; i < 30; ++i)
            q.exec(QStringLiteral("insert into cities values ('%1', '城市%2')")
                       .arg(i, 2, 10, QLatin1Char('0'))
                       .arg(i));
        for (int i = 0; i < Lists; ++i)
            AppFixture::addDict(Title, QStringLiteral("l%1").arg(i),
                                {{"isDefine", "0"},
                                 {"FromTable", "cities"},
                                 {"FromFieldName", "code,cname"},
                                 {"choosegrid", 1}});

        const QVariant jpeg = smallJpeg(7);
        const QVariant noPicture{QMetaType(QMetaType::QByteArray)};
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        Db::sharedDb().transaction();
        q.prepare(QStringLiteral("insert into cards (") + names.join(u',')
                  + QStringLiteral(") values (") + marks.join(u',') + u')');
        for (int r = 0; r < Records; ++r) {
            for (int i = 0; i < Texts; ++i)
                q.addBindValue(QStringLiteral("r%1-%2").arg(r).arg(i));
            for (int i = 0; i < Lists; ++i)
                q.addBindValue(QStringLiteral("%1").arg((r + i) % 30, 2, 10, QLatin1Char('0')));
            for (int i = 0; i < Pictures; ++i)
                q.addBindValue(r % 2 == 0 ? jpeg : noPicture);
            q.exec();
        }
        Db::sharedDb().commit();

        LoggedIn = true;
        CurUserLevel = 0;
        CurUserName = QStringLiteral("admin");
        sqlite3_open_v2(TestDb::libraryPath(*env).toUtf8().constData(), &plain,
                        SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Shop()
    {
        sqlite3_close(plain);
        Db::closeAll();
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// From the first record to the last, each one shown on the card.
void BM_MoveThroughRecords(benchmark::State &state)
{
    Shop &s = shop();
    CurDataFormTable = QStringLiteral("cards");
    auto form = std::make_unique<TfrmMdiChildNew>(QStringLiteral("browse"));
    if (!form->OpenForm(Title, nullptr, QString())) {
        state.SkipWithError("the card did not open");
        return;
    }
    form->resize(1000, 700);
    DataSet *ds = form->query();
    int shown = 0;
    compare(
        state,
        [&] {
            ds->first();
            shown = 1;
            for (ds->next(); !ds->eof(); ds->next())
                ++shown;
        },
        [&] { plainSqliteRows(s.plain, "select * from cards"); });
    // What the card showed: the walk counts only when its lists and pictures were built.
    int lists = 0, pictures = 0;
    for (const QComboBox *c : form->findChildren<QComboBox *>())
        lists += c->property(ValueListProperty).toBool() ? 1 : 0;
    for (const QLabel *l : form->findChildren<QLabel *>())
        pictures += l->property("pictureSign").isValid() ? 1 : 0;
    state.counters["records"] = shown;
    state.counters["lists"] = lists;
    state.counters["pictures"] = pictures;
}
BENCHMARK(BM_MoveThroughRecords)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
