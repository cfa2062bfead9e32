// The data form moving through the records of a 100-field card: 90 text fields, five value
// lists over a table of 30 codes and five picture fields (every other record holds small JPEGs,
// the others show the placeholder). One pass walks all 1,000 records from the first, each shown
// with its lists and pictures, beside a bare Qt card of the same controls showing the same rows
// read by plain SQLite ("bare_ms"), in turns, and as a ratio ("ratio" = our time / bare time).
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
#include <QGridLayout>
#include <QLineEdit>
#include <QPixmap>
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

// A bare card: 90 edits, five lists over the code table (read once) and five picture labels,
// laid out in a window of the card's size.
class BareCard : public QWidget
{
public:
    explicit BareCard(sqlite3 *db)
    {
        resize(1000, 700);
        auto *grid = new QGridLayout(this);
        QStringList codes, names;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "select code, cname from cities", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            codes << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        }
        sqlite3_finalize(st);
        int at = 0;
        const auto add = [&](QWidget *w) {
            grid->addWidget(w, at / 10, at % 10);
            ++at;
        };
        for (int i = 0; i < Texts; ++i) {
            edits << new QLineEdit;
            add(edits.last());
        }
        for (int i = 0; i < Lists; ++i) {
            auto *list = new QComboBox;
            for (int c = 0; c < codes.size(); ++c)
                list->addItem(names.at(c), codes.at(c));
            lists << list;
            add(list);
        }
        for (int i = 0; i < Pictures; ++i) {
            auto *picture = new QLabel;
            picture->setFixedSize(64, 48);
            pictures << picture;
            add(picture);
        }
    }

    // The record at the statement's current row shown: texts, each list's entry of its code,
    // each picture decoded and scaled to its label (or the placeholder).
    void show(sqlite3_stmt *st)
    {
        int c = 0;
        for (QLineEdit *e : std::as_const(edits))
            e->setText(plainSqliteValue(st, c++).toString());
        for (QComboBox *l : std::as_const(lists))
            l->setCurrentIndex(l->findData(plainSqliteValue(st, c++).toString()));
        for (QLabel *l : std::as_const(pictures)) {
            const QVariant bytes = plainSqliteValue(st, c++);
            QImage img;
            if (!bytes.isNull() && img.loadFromData(bytes.toByteArray())) {
                l->setPixmap(QPixmap::fromImage(img).scaled(l->size(), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation));
            } else {
                l->clear();
                l->setText(QStringLiteral("图像"));
            }
        }
    }

    QList<QLineEdit *> edits;
    QList<QComboBox *> lists;
    QList<QLabel *> pictures;
};

// From the first record to the last, each one shown on the card, beside a bare card of the
// same controls walking the same rows (read by plain SQLite in their types) and showing each
// alike, in turns ("bare_ms", "ratio" = ours / bare).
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
    BareCard bare(s.plain);
    int shown = 0, bareShown = 0;
    compareInTurns(
        state,
        [&] {
            return benchCpuNsOf([&] {
                ds->first();
                shown = 1;
                for (ds->next(); !ds->eof(); ds->next())
                    ++shown;
            });
        },
        [&] {
            return benchCpuNsOf([&] {
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(s.plain, "select * from cards", -1, &st, nullptr);
                bareShown = 0;
                while (sqlite3_step(st) == SQLITE_ROW) {
                    bare.show(st);
                    ++bareShown;
                }
                sqlite3_finalize(st);
            });
        },
        "bare_ms");
    if (shown != bareShown || bare.edits.first()->text().isEmpty())
        state.SkipWithError("the two cards walked different records");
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
BENCHMARK(BM_MoveThroughRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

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
