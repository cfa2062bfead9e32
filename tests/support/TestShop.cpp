#include "support/TestShop.h"

#include "core/ShopSchema.h"
#include "core/SystemTables.h"
#include "platform/db/Transaction.h"
#include "platform/text/Currency.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <vector>

namespace TestShop {

namespace {

QVariant yuan(const char *amount)
{
    return Currency::fromString(QString::fromLatin1(amount)).toDouble();
}

// Inserts rows of one table, many to a statement, with every value bound.
class Inserter
{
public:
    Inserter(Db::Connection &c, const QString &table, const QStringList &columns)
        : m_c(c), m_columns(columns)
    {
        const SqlDialect &d = c.dialect();
        QStringList names;
        for (const QString &col : columns)
            names << d.quoteName(col);
        m_head = QStringLiteral("insert into ") + d.quoteName(table) + QStringLiteral(" (")
                 + names.join(QStringLiteral(", ")) + QStringLiteral(") values ");
        m_rowsPerStatement = qMax(1, 900 / int(columns.size()));
    }

    void add(const QVariantList &row)
    {
        Q_ASSERT(row.size() == m_columns.size());
        m_pending.append(row);
        if (m_pending.size() / m_columns.size() >= m_rowsPerStatement)
            flush();
    }

    void flush()
    {
        if (m_pending.isEmpty() || !m_error.isEmpty())
            return;
        const int rows = int(m_pending.size() / m_columns.size());
        QSqlQuery &q = rows == m_rowsPerStatement ? m_full : m_rest;
        if (&q == &m_rest || !m_fullPrepared) {
            q = QSqlQuery(m_c.db());
            if (!q.prepare(statement(rows))) {
                m_error = q.lastError().text();
                return;
            }
            m_fullPrepared = m_fullPrepared || &q == &m_full;
        }
        for (int i = 0; i < m_pending.size(); ++i)
            q.bindValue(i, m_pending.at(i));
        if (!q.exec())
            m_error = q.lastError().text();
        m_pending.clear();
    }

    QString error() const { return m_error; }

private:
    QString statement(int rows) const
    {
        QStringList marks;
        for (int i = 0; i < m_columns.size(); ++i)
            marks << QStringLiteral("?");
        const QString one = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        QStringList all;
        for (int r = 0; r < rows; ++r)
            all << one;
        return m_head + all.join(QStringLiteral(", "));
    }

    Db::Connection &m_c;
    QStringList m_columns;
    QString m_head;
    int m_rowsPerStatement = 1;
    QVariantList m_pending;
    QSqlQuery m_full;
    QSqlQuery m_rest;
    bool m_fullPrepared = false;
    QString m_error;
};

QString insertRows(Db::Connection &c, const QString &table, const QStringList &columns,
                   const QList<QVariantList> &rows)
{
    Inserter ins(c, table, columns);
    for (const QVariantList &r : rows)
        ins.add(r);
    ins.flush();
    return ins.error().isEmpty() ? QString() : table + QStringLiteral(": ") + ins.error();
}

QString smallShop(Db::Connection &c)
{
    const QVariant null;
    const QStringList goodsColumns = {
        "id", "spmc", "jm", "lbid", "dw", "ggxh", "ys", "sccs", "jj", "sj", "kc", "zdkc", "jy",
        "tjsp", "tj", "hytj", "jzrq"};
    const QStringList journalColumns = {
        "bz", "djh", "kdrq", "spid", "spmc", "jm", "dw", "ggxh", "ys", "dj", "sl", "zje", "lr",
        "jbr", "czy", "ck", "ywf"};
    struct Table {
        const char *name;
        QStringList columns;
        QList<QVariantList> rows;
    };
    const QList<Table> tables = {
        {"ckxx", {"ckmc", "fzr", "lxdh", "dz", "bz", "mrck"},
         {{"分店仓库", "李四", "020-87654321", "中山路18号", "", 0}}},
        {"lb", {"parentid", "name", "jm", "ckid"},
         {{0, "礼品", "LP", MainWarehouse}, {GiftCategory, "玩具", "WJ", MainWarehouse},
          {0, "饰品", "SP", MainWarehouse}}},
        {"spxx", goodsColumns,
         {{MusicBox, "音乐盒", "YYH", GiftCategory, "个", "八音", "红", "华美", yuan("20"),
           yuan("35"), 10, 2, 0, 0, null, null, null},
          {OldCard, "贺卡", "HK", GiftCategory, "张", "", "", "", yuan("1"), yuan("3"), null,
           0, 1, 0, null, null, null},
          {TeddyBear, "泰迪熊", "TDX", ToyCategory, "只", "30厘米", "棕", "华美", yuan("30"),
           yuan("58"), 5, 10, 0, 0, null, null, null},
          {Necklace, "水晶项链", "SJXL", JewelleryCategory, "条", "", "白", "远东",
           yuan("80"), yuan("128"), null, 0, 0, 1, yuan("99"), yuan("88"),
           "2099-12-31 23:59:59"}}},
        {"kc", {"spid", "ck", "sl", "cbj", "xssl"},
         {{MusicBox, MainWarehouse, 10, yuan("20"), 0},
          {TeddyBear, MainWarehouse, 5, yuan("30"), 0}}},
        {"tempxsph", journalColumns,
         {{"cj", "qcjz", "2025-01-01 08:00:00", MusicBox, "音乐盒", "YYH", "个", "八音", "红",
           yuan("20"), 10, yuan("200"), 0, "", "admin", "主仓库", "期初建帐"},
          {"cj", "qcjz", "2025-01-01 08:00:00", TeddyBear, "泰迪熊", "TDX", "只", "30厘米",
           "棕", yuan("30"), 5, yuan("150"), 0, "", "admin", "主仓库", "期初建帐"}}},
        {"ghsxx", {"ghsmc", "jm", "lxr", "lxdh", "lxdz", "bz", "lwje", "mrghs"},
         {{"华美礼品厂", "HMLPC", "陈经理", "0755-12345678", "深圳市宝安区", "", 0, 1},
          {"远东工艺品公司", "YDGYPGS", "刘小姐", "0571-5556666", "杭州市西湖区", "", 0, 0}}},
        {"khxx", {"khmc", "jm", "lxr", "lxdh", "lxdz", "bz", "lwje", "mrkh"},
         {{"星光商贸", "XGSM", "赵先生", "13800000000", "广州市天河区", "", 0, 0}}},
        {"ygxx", {"ygmc", "zw", "lxdh", "lxdz", "bz", "xss"},
         {{"张三", "店长", "13900000001", "", "", 0}, {"李四", "营业员", "13900000002", "", "", 0}}},
        {"hykxx", {"hylb", "dzl", "sx", "xx"}, {{"金卡", yuan("0.9"), 0, 10000}}},
        {"hygl", {"hykh", "hyxm", "klx", "knje", "xfje", "jf", "zt", "jrrq", "zdsj"},
         {{MemberCard, "王五", GoldCardClass, yuan("100"), 0, 0, "使用", "2025-01-01", 0}}},
        {"dw", {"dwmc"}, {{"个"}, {"只"}, {"条"}, {"张"}}},
        {"ys", {"ys"}, {{"红"}, {"棕"}, {"白"}}},
        {"ppcs", {"ppcs"}, {{"华美"}, {"远东"}}},
    };
    for (const Table &t : tables) {
        const QString error = insertRows(c, QString::fromUtf8(t.name), t.columns, t.rows);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

// Generated goods with stock in both warehouses and point-of-sale sales of ten lines each.
QString generated(Db::Connection &c, const Size &size)
{
    if (size.goods <= 0)
        return QString();
    // A million lines with their indexes: keep the pages in memory instead of re-reading
    // them from the journal.
    if (c.kind() == Db::Kind::Library) {
        QSqlQuery pragma(c.db());
        pragma.exec(QStringLiteral("PRAGMA cache_size = -262144"));
    }
    const int lines = qMax(0, size.salesLines);
    const int perBill = 10;
    const QDate first(2025, 1, 1);
    std::vector<int> sold(size_t(size.goods) * 2, 0);
    auto goodsId = [](int i) { return QStringLiteral("G%1").arg(i + 1, 6, 10, QLatin1Char('0')); };
    auto cost = [](int i) { return Currency(10 + i % 50); };
    auto price = [&](int i) { return cost(i) * 3 / 2; };

    Inserter headers(c, QStringLiteral("lsxsd"),
                     {"id", "kh", "ck", "xsrq", "jbr", "zt", "czy", "yfje", "sfje", "yhje", "xj",
                      "fkfs", "lr"});
    Inserter saleLines(c, QStringLiteral("lsxssp"),
                       {"id", "xsid", "spid", "dj", "sl", "zje", "dzl", "zhje", "czy", "tid"});
    Inserter journal(c, QStringLiteral("tempxsph"),
                     {"bz", "djh", "kdrq", "spid", "spmc", "dw", "dj", "sl", "zje", "lr", "jbr",
                      "czy", "ck", "ywf"});
    // Line ids continue after the small shop's (it has none) so that tid = id.
    int lineId = 0;
    for (int bill = 0; lineId < lines; ++bill) {
        const QDate day = first.addDays(bill % 365);
        const QString id = QStringLiteral("XS") + day.toString(QStringLiteral("yyMMdd"))
                           + QString::number(10001 + bill / 365).rightJustified(6, u'0');
        const int warehouse = bill % 2 == 0 ? MainWarehouse : SecondWarehouse;
        const QString warehouseName = warehouse == MainWarehouse ? QStringLiteral("主仓库")
                                                                 : QStringLiteral("分店仓库");
        const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
        Currency due;
        Currency profit;
        for (int k = 0; k < perBill && lineId < lines; ++k) {
            const int g = int((qint64(bill) * 7919 + k * 104729) % size.goods);
            const int qty = 1 + (bill + k) % 3;
            const Currency amount = price(g) * qty;
            const Currency lineProfit = (price(g) - cost(g)) * qty;
            due += amount;
            profit += lineProfit;
            sold[size_t(g) * 2 + (warehouse == MainWarehouse ? 0 : 1)] += qty;
            ++lineId;
            saleLines.add({lineId, id, goodsId(g), price(g).toDouble(), qty, amount.toDouble(),
                           1, amount.toDouble(), "admin", lineId});
            journal.add({"xs", id, date, goodsId(g), QStringLiteral("商品%1").arg(g + 1), "个",
                         price(g).toDouble(), qty, amount.toDouble(), lineProfit.toDouble(),
                         "张三", "admin", warehouseName, ""});
        }
        headers.add({id, WalkInCustomer, warehouse, date, Employee, "pos", "admin",
                     due.toDouble(), due.toDouble(), 0, due.toDouble(), 1, profit.toDouble()});
    }
    headers.flush();
    saleLines.flush();
    journal.flush();
    for (const Inserter *i : {&headers, &saleLines, &journal}) {
        if (!i->error().isEmpty())
            return i->error();
    }

    Inserter goods(c, QStringLiteral("spxx"),
                   {"id", "spmc", "jm", "lbid", "dw", "jj", "sj", "kc", "zdkc", "jy", "tjsp"});
    Inserter stock(c, QStringLiteral("kc"), {"spid", "ck", "sl", "cbj", "xssl"});
    const int opening = 1000;
    for (int g = 0; g < size.goods; ++g) {
        const int soldMain = sold[size_t(g) * 2];
        const int soldSecond = sold[size_t(g) * 2 + 1];
        const int categories[] = {GiftCategory, ToyCategory, JewelleryCategory};
        goods.add({goodsId(g), QStringLiteral("商品%1").arg(g + 1), QStringLiteral("SP"),
                   categories[g % 3], "个", cost(g).toDouble(), price(g).toDouble(),
                   2 * opening - soldMain - soldSecond, 10, 0, 0});
        stock.add({goodsId(g), MainWarehouse, opening - soldMain, cost(g).toDouble(), soldMain});
        stock.add({goodsId(g), SecondWarehouse, opening - soldSecond, cost(g).toDouble(),
                   soldSecond});
    }
    goods.flush();
    stock.flush();
    for (const Inserter *i : {&goods, &stock}) {
        if (!i->error().isEmpty())
            return i->error();
    }
    return QString();
}

} // namespace

QString fill(Db::Connection &c, const Size &size)
{
    try {
        CreateSystemTables(c);
        ApplyShopSchema(c);
    } catch (const SchemaError &e) {
        return e.message();
    }
    Transaction t(c);
    if (!t.isActive())
        return t.error();
    QString error = smallShop(c);
    if (error.isEmpty())
        error = generated(c, size);
    if (!error.isEmpty())
        return error;
    if (!t.commit())
        return t.error();
    return QString();
}

QString openLibrary(const TestEnv &env, Db::Connection &c, const Size &size)
{
    QDir().mkpath(env.path(QStringLiteral("data")));
    const QString error = TestDb::openFreshLibrary(env, c, QStringLiteral("data/vazudez.tiq"));
    return error.isEmpty() ? fill(c, size) : error;
}

QString openPostgres(Db::Connection &c, const Size &size)
{
    const QString error = TestDb::openFreshPostgres(c);
    return error.isEmpty() ? fill(c, size) : error;
}

QString open(const TestEnv &env, const QString &kind, Db::Connection &c, const Size &size)
{
    if (kind == QLatin1String("postgres"))
        return openPostgres(c, size);
    return openLibrary(env, c, size);
}

} // namespace TestShop
