/*
 * Fills a fresh test database, a SQLite library file or a PostgreSQL database, with shop data and
 * leaves it open on the caller's connection. The schema is laid first; then one transaction writes
 * a small hand-written shop and, when a number of goods is asked for, a large generated one on
 * top. The generator invents its bills by arithmetic on the bill number, without random values, so
 * the same size gives the same rows each time. Its steps share running totals of stock, debts and
 * member spending, which later steps write out, so their order matters. PostgreSQL opens without
 * generated goods copy a template database where one can be kept.
 */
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
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <optional>
#include <vector>

namespace TestShop {

namespace {

// Parses the amount as Currency and hands it on as a double, the form in which the generated rows
// bind their amounts too.
QVariant yuan(const char *amount)
{
    return Currency::fromString(QString::fromLatin1(amount)).toDouble();
}

// Inserts rows of one table, many to a statement, with every value bound.
class Inserter
{
public:
    // The column list must not be empty, because its size is used as a divisor here and in add()
    // and flush(). The connection is held by reference and must outlive the inserter.
    Inserter(Db::Connection &c, const QString &table, const QStringList &columns)
        : m_c(c), m_columns(columns)
    {
        // Names are quoted by the connection's own dialect, so the same table and column lists
        // serve both database kinds.
        const SqlDialect &d = c.dialect();
        QStringList names;
        for (const QString &col : columns)
            names << d.quoteName(col);
        m_head = QStringLiteral("insert into ") + d.quoteName(table) + QStringLiteral(" (")
                 + names.join(QStringLiteral(", ")) + QStringLiteral(") values ");
        // Keeps a statement to 900 bound values or fewer for tables of up to 900 columns: 14
        // columns give 64 rows (896 values), 17 columns give 52 rows (884 values). A wider table
        // would still get one row per statement.
        m_rowsPerStatement = qMax(1, 900 / int(columns.size()));
    }

    // Sends a statement only when enough rows for a full one have gathered. The caller must call
    // flush() at the end, or the last rows are lost with the object, and must then look at
    // error(), since nothing is reported here.
    void add(const QVariantList &row)
    {
        Q_ASSERT(row.size() == m_columns.size());
        // Appending a list to a list adds its elements, so the pending values lie flat, row after
        // row. Their number divided by the number of columns is the number of rows.
        m_pending.append(row);
        if (m_pending.size() / m_columns.size() >= m_rowsPerStatement)
            flush();
    }

    // Does nothing when no row is waiting, and nothing more once a statement has failed, so
    // error() keeps the first cause and not a later one.
    void flush()
    {
        if (m_pending.isEmpty() || !m_error.isEmpty())
            return;
        const int rows = int(m_pending.size() / m_columns.size());
        // Full statements share one prepared query for the whole run. A shorter remainder has a
        // different number of placeholders and so needs a text and a query of its own.
        QSqlQuery &q = rows == m_rowsPerStatement ? m_full : m_rest;
        // The remainder is prepared anew each time, as its row count can differ from the last one;
        // the full query is prepared only once.
        if (&q == &m_rest || !m_fullPrepared) {
            q = QSqlQuery(m_c.db());
            if (!q.prepare(statement(rows))) {
                m_error = q.lastError().text();
                return;
            }
            // Set only after a successful prepare, and only for the full query; preparing a
            // remainder must not mark the full one as ready.
            m_fullPrepared = m_fullPrepared || &q == &m_full;
        }
        // The placeholders are positional and run in the same order as the flat list, so value i
        // belongs to placeholder i.
        for (int i = 0; i < m_pending.size(); ++i)
            q.bindValue(i, m_pending.at(i));
        if (!q.exec())
            m_error = q.lastError().text();
        m_pending.clear();
    }

    QString error() const { return m_error; }

private:
    // Builds one group of marks per row: two columns and two rows end in "(?, ?), (?, ?)".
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
    // Whether m_full already holds the full-size statement and needs only new values.
    bool m_fullPrepared = false;
    QString m_error;
};

// Writes one table through an inserter of its own and puts the table name before the database's
// message, so that a failure in a long list of tables can be traced.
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
    // An invalid QVariant, which is bound as SQL NULL; it differs from the empty texts and zeros
    // used in other cells.
    const QVariant null;
    // The rows below give their values by position, so a column added or moved here must be added
    // or moved in each spxx row; the same holds for the journal columns and tempxsph.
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
    // Rows without an id, such as those of ghsxx and khxx, are later found by id through constants
    // like Supplier and Customer, so their order matters. The opening stock appears three times
    // and must agree: MusicBox has 10 in spxx.kc, 10 in kc.sl and 10 in the journal, where 10 at
    // 20 yuan make 200. OldCard and Necklace have a null kc and no stock row.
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
    // Tables are filled in the order listed, and the first failure ends the fill with its text.
    for (const Table &t : tables) {
        const QString error = insertRows(c, QString::fromUtf8(t.name), t.columns, t.rows);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

// The rows the generated bills write beside their own tables, and what they add up to.
class Generated
{
public:
    // The number of goods must be above zero: goodsOf() takes a remainder by it, and with no goods
    // linesPerBill() would give 0 and the purchase loops would never end. fill() checks this
    // before it builds the object. Both vectors hold two slots per goods item, one per warehouse.
    Generated(Db::Connection &c, const Size &size)
        : m_c(c)
        , m_size(size)
        , m_stock(size_t(size.goods) * 2, 0)
        , m_sold(size_t(size.goods) * 2, 0)
        , m_journal(c, QStringLiteral("tempxsph"),
                    {"bz", "djh", "kdrq", "spid", "spmc", "dw", "dj", "sl", "zje", "lr", "jbr",
                     "czy", "ck", "ywf"})
        , m_movement(c, QStringLiteral("tempspbd"),
                     {"rq", "spid", "spmc", "cg", "ct", "cj", "xs", "xt", "xj", "czy"})
        , m_cash(c, QStringLiteral("xjyh"),
                 {"rq", "did", "dlx", "je", "jbr", "gkmc", "ckmc", "kmmc"})
    {
    }

    QString run()
    {
        // A million lines with their indexes: keep the pages in memory instead of re-reading
        // them from the journal, and give the connection back with the cache the program
        // opens it with, so that benches compare it with plain SQLite's default cache.
        std::optional<QVariant> cacheWas;
        if (m_c.kind() == Db::Kind::Library) {
            QSqlQuery pragma(m_c.db());
            if (pragma.exec(QStringLiteral("PRAGMA cache_size")) && pragma.next())
                cacheWas = pragma.value(0);
            // A negative cache_size counts KiB instead of pages, so this is 256 MiB.
            pragma.exec(QStringLiteral("PRAGMA cache_size = -262144"));
        }
        // A scope guard, so the old size also comes back when a step fails and run() returns
        // early. The value is written back as it was read, sign included, which keeps its unit.
        const auto restoreCache = qScopeGuard([&] {
            if (cacheWas) {
                QSqlQuery pragma(m_c.db());
                pragma.exec(QStringLiteral("PRAGMA cache_size = ") + cacheWas->toString());
            }
        });
        // The order carries data: sales() collects the credit sales and member spending that
        // receipts() and members() use, purchases() collects the credit purchases for payments(),
        // and goods() needs the stock after all bills. A new step that moves stock must come
        // before goods().
        for (auto step : {&Generated::sales, &Generated::purchases,
                          &Generated::purchaseReturns, &Generated::salesReturns,
                          &Generated::payments, &Generated::receipts, &Generated::members,
                          &Generated::goods}) {
            const QString error = (this->*step)();
            if (!error.isEmpty())
                return error;
        }
        // These three inserters are fed by several steps, so their last rows go out only here. A
        // failure in one of them during a step also surfaces only here, because the steps check
        // just their own inserters.
        for (Inserter *i : {&m_journal, &m_movement, &m_cash}) {
            i->flush();
            if (!i->error().isEmpty())
                return i->error();
        }
        return QString();
    }

private:
    // Counts from one and pads to six digits: item 0 is "G000001".
    static QString goodsId(int g) { return QStringLiteral("G%1").arg(g + 1, 6, 10, QLatin1Char('0')); }
    static QString goodsName(int g) { return QStringLiteral("商品%1").arg(g + 1); }
    // Depends on the item alone and runs from 10 to 59, so each bill for an item uses the same
    // cost; item 0 costs 10 and sells at 15.
    static Currency cost(int g) { return Currency(10 + g % 50); }
    static Currency price(int g) { return cost(g) * 3 / 2; }
    static QString memberCard(int m) { return QStringLiteral("81%1").arg(m + 1, 5, 10, QLatin1Char('0')); }
    // Even bills belong to the main warehouse and odd ones to the second.
    static int warehouseOf(int bill) { return bill % 2 == 0 ? MainWarehouse : SecondWarehouse; }
    static QString warehouseName(int warehouse)
    {
        return warehouse == MainWarehouse ? QStringLiteral("主仓库") : QStringLiteral("分店仓库");
    }
    // Bills are spread over one year from 2025-01-01; numbers run per day as the windows
    // give them ("XS250101010001").
    static QDate dayOf(int bill) { return QDate(2025, 1, 1).addDays(bill % 365); }
    static QString dateText(int bill)
    {
        return dayOf(bill).toString(QStringLiteral("yyyy-MM-dd"));
    }
    // Bills 0, 365 and 730 fall on the same day and are told apart by the running number: "XS"
    // gives XS250101010001 for bill 0 and XS250101010002 for bill 365. Within one prefix no number
    // repeats.
    static QString billNo(const char *prefix, int bill)
    {
        return QString::fromLatin1(prefix) + dayOf(bill).toString(QStringLiteral("yyMMdd"))
               + QString::number(10001 + bill / 365).rightJustified(6, u'0');
    }
    // The k-th goods item of a bill; distinct within a bill of fewer lines than goods.
    int goodsOf(int bill, int k) const
    {
        // The product is taken in 64 bits, since bill times 7919 passes the int range at about
        // 271,000 bills. With 100 goods, bill 1 gets item 19 for k = 0 (7919 % 100) and item 48
        // for k = 1 (112648 % 100).
        return int((qint64(bill) * 7919 + qint64(k) * 104729) % m_size.goods);
    }
    // Returns a reference, so callers add to the slot directly. Item 3 uses slot 6 for the main
    // warehouse and slot 7 for the other.
    int &stock(int g, int warehouse)
    {
        return m_stock[size_t(g) * 2 + (warehouse == MainWarehouse ? 0 : 1)];
    }
    // Stops a purchase or purchase return from naming an item twice when there are few goods: ten
    // wanted lines become six when there are six goods.
    int linesPerBill(int wanted) const { return qMin(wanted, m_size.goods); }

    // Adds one tempxsph row, with the values in the order of the columns given to m_journal in the
    // constructor; a change to one needs the same change to the other.
    void journal(const char *kind, const QString &bill, const QString &date, int g, Currency dj,
                 int qty, Currency amount, Currency profit, int warehouse, const QString &party)
    {
        m_journal.add({kind, bill, date, goodsId(g), goodsName(g), "个", dj.toDouble(), qty,
                       amount.toDouble(), profit.toDouble(), "张三", "admin",
                       warehouseName(warehouse), party});
    }
    // One movement row: the quantity in the column of its kind (cg, ct, xs, xt).
    void movement(const QString &date, int g, int column, int qty)
    {
        QVariantList row = {date, goodsId(g), goodsName(g), 0, 0, 0, 0, 0, 0, "admin"};
        // Three cells stand before the quantities, so column 4 lands in cell 7, which is xt. The
        // column must stay between 0 and 5, as 6 would overwrite the operator in czy.
        row[3 + column] = qty;
        m_movement.add(row);
    }
    void cash(const QString &date, const QString &bill, const QString &kind, Currency amount,
              const QString &party, int warehouse)
    {
        // A warehouse of 0 means that the entry belongs to none, as with payments and receipts.
        // The text is then empty but not null, because a null QString would be bound as SQL NULL.
        m_cash.add({date, bill, kind, amount.toDouble(), "admin", party,
                    warehouse ? warehouseName(warehouse) : QString(""), "现金"});
    }

    // Point-of-sale sales of ten lines; with receipts asked for, every twentieth is a credit
    // sale to the customer, and with members every fifth carries a card.
    QString sales()
    {
        const int lines = qMax(0, m_size.salesLines);
        Inserter headers(m_c, QStringLiteral("lsxsd"),
                         {"id", "kh", "ck", "xsrq", "jbr", "zt", "hykh", "czy", "yfje", "sfje",
                          "yhje", "xj", "fkfs", "lr"});
        Inserter saleLines(m_c, QStringLiteral("lsxssp"),
                           {"id", "xsid", "spid", "dj", "sl", "zje", "dzl", "zhje", "czy",
                            "tid"});
        // Sized here because members() reads one entry per member later, even when there are no
        // sales and each sum stays zero.
        m_memberSpent.assign(size_t(qMax(0, m_size.members)), Currency());
        // Line ids continue after the small shop's (it has none) so that tid = id.
        int lineId = 0;
        // The limit counts lines, not bills, so the last bill may be short: 25 lines make bills of
        // 10, 10 and 5.
        for (int bill = 0; lineId < lines; ++bill) {
            const QString id = billNo("XS", bill);
            const int warehouse = warehouseOf(bill);
            const QString date = dateText(bill);
            const bool credit = m_size.receipts > 0 && bill % 20 == 0;
            Currency due;
            Currency profit;
            for (int k = 0; k < 10 && lineId < lines; ++k) {
                const int g = goodsOf(bill, k);
                const int qty = 1 + (bill + k) % 3;
                const Currency amount = price(g) * qty;
                const Currency lineProfit = (price(g) - cost(g)) * qty;
                due += amount;
                profit += lineProfit;
                // Uses the same slot layout as stock(), but counts only sales; goods() writes it
                // into kc.xssl. Returns do not lower it.
                m_sold[size_t(g) * 2 + (warehouse == MainWarehouse ? 0 : 1)] += qty;
                stock(g, warehouse) -= qty;
                ++lineId;
                // Line rows fill a statement at 90, which is nine bills, while headers wait for
                // 64, so lines can reach the database before their own bill. A foreign key checked
                // at once would refuse them.
                saleLines.add({lineId, id, goodsId(g), price(g).toDouble(), qty,
                               amount.toDouble(), 1, amount.toDouble(), "admin", lineId});
                journal("xs", id, date, g, price(g), qty, amount, lineProfit, warehouse,
                        QString(""));
            }
            QVariant card;
            if (m_size.members > 0 && bill % 5 == 0) {
                // Cards are handed out in turn: with three members, bill 35 is the eighth with a
                // card (35 / 5 = 7) and goes to member 7 % 3 = 1.
                const int m = (bill / 5) % m_size.members;
                card = memberCard(m);
                m_memberSpent[size_t(m)] += due;
            }
            // A credit sale is settled by a receipt when there is one for it.
            const bool settled = credit && m_creditSales.size() < size_t(m_size.receipts);
            if (credit) {
                m_creditSales.push_back({id, due, date});
                if (!settled)
                    m_customerOwes += due;
            }
            headers.add({id, credit ? Customer : WalkInCustomer, warehouse, date, Employee,
                         "pos", card, "admin", due.toDouble(),
                         credit && !settled ? 0.0 : due.toDouble(), 0,
                         credit ? 0.0 : due.toDouble(), 1, profit.toDouble()});
        }
        // The journal rows of these sales may still be waiting in m_journal; run() sends them
        // after the last step.
        return flushed({&headers, &saleLines});
    }

    // Purchases of ten lines at the goods' cost (so the moving average stays the cost);
    // every fourth is bought on credit, the others paid in cash.
    QString purchases()
    {
        const int lines = qMax(0, m_size.purchaseLines);
        Inserter headers(m_c, QStringLiteral("jhd"),
                         {"id", "ghs", "jhrq", "ck", "jbr", "czy", "yfje", "sfje", "yhje"});
        Inserter billLines(m_c, QStringLiteral("jhsp"), {"jhid", "spid", "dj", "sl", "zje"});
        const int perBill = linesPerBill(10);
        int written = 0;
        // The inner loop advances both counters, so the total number of lines is met exactly even
        // if the last bill is cut short.
        for (int bill = 0; written < lines; ++bill) {
            const QString id = billNo("CJ", bill);
            const int warehouse = warehouseOf(bill);
            const int supplier = bill % 3 == 0 ? SecondSupplier : Supplier;
            const QString date = dateText(bill);
            Currency due;
            for (int k = 0; k < perBill && written < lines; ++k, ++written) {
                // The shift of 17 makes a purchase pick other goods than the sale with the same
                // number would; the return bills use shifts of their own.
                const int g = goodsOf(bill + 17, k);
                const int qty = 5 + (bill + k) % 20;
                const Currency amount = cost(g) * qty;
                due += amount;
                stock(g, warehouse) += qty;
                billLines.add({id, goodsId(g), cost(g).toDouble(), qty, amount.toDouble()});
                journal("cj", id, date, g, cost(g), qty, amount, Currency(), warehouse,
                        supplierName(supplier));
                movement(date, g, 0, qty);
            }
            const bool credit = bill % 4 == 0;
            // A credit purchase is settled by a payment when there is one for it.
            const bool settled = credit && m_creditPurchases.size() < size_t(m_size.payments);
            if (credit) {
                m_creditPurchases.push_back({id, due, date, supplier});
                if (!settled)
                    supplierBalance(supplier) -= due;
            } else {
                cash(date, id, QStringLiteral("采购进货"), -due, supplierName(supplier),
                     warehouse);
            }
            headers.add({id, supplier, date, warehouse, Employee, "admin", due.toDouble(),
                         credit && !settled ? 0.0 : due.toDouble(), 0});
        }
        return flushed({&headers, &billLines});
    }

    // Purchase returns of two lines, settled in cash.
    QString purchaseReturns()
    {
        const int lines = qMax(0, m_size.purchaseReturnLines);
        Inserter headers(m_c, QStringLiteral("thd"),
                         {"id", "ghs", "thrq", "ck", "jbr", "czy", "yfje", "sfje", "yhje"});
        Inserter billLines(m_c, QStringLiteral("thsp"), {"thid", "spid", "dj", "sl", "zje"});
        const int perBill = linesPerBill(2);
        int written = 0;
        for (int bill = 0; written < lines; ++bill) {
            const QString id = billNo("CT", bill);
            const int warehouse = warehouseOf(bill);
            const int supplier = bill % 3 == 0 ? SecondSupplier : Supplier;
            const QString date = dateText(bill);
            Currency due;
            for (int k = 0; k < perBill && written < lines; ++k, ++written) {
                const int g = goodsOf(bill + 31, k);
                const int qty = 1 + (bill + k) % 2;
                const Currency amount = cost(g) * qty;
                due += amount;
                stock(g, warehouse) -= qty;
                billLines.add({id, goodsId(g), cost(g).toDouble(), qty, amount.toDouble()});
                // In the journal a return is negative against the kind it undoes, ct against cj
                // and xt against xs. The bill line and the movement row keep the quantity
                // positive, since their table or column already tells the kind.
                journal("ct", id, date, g, cost(g), -qty, -amount, Currency(), warehouse,
                        supplierName(supplier));
                movement(date, g, 1, qty);
            }
            cash(date, id, QStringLiteral("采购退货"), -due, supplierName(supplier), warehouse);
            headers.add({id, supplier, date, warehouse, Employee, "admin", (-due).toDouble(),
                         (-due).toDouble(), 0});
        }
        return flushed({&headers, &billLines});
    }

    // Point-of-sale returns of two lines by walk-in customers, refunded in cash.
    QString salesReturns()
    {
        const int lines = qMax(0, m_size.salesReturnLines);
        Inserter headers(m_c, QStringLiteral("xsthd"),
                         {"id", "kh", "ck", "xsrq", "jbr", "zt", "czy", "yfje", "sfje", "yhje",
                          "xj", "zffs"});
        Inserter billLines(m_c, QStringLiteral("xsthsp"),
                           {"xsid", "spid", "sl", "dj", "zje", "dzl", "zhje"});
        int written = 0;
        for (int bill = 0; written < lines; ++bill) {
            const QString id = billNo("XT", bill);
            const int warehouse = warehouseOf(bill);
            const QString date = dateText(bill);
            Currency due;
            for (int k = 0; k < 2 && written < lines; ++k, ++written) {
                const int g = goodsOf(bill + 53, k);
                const Currency amount = price(g);
                due += amount;
                // The goods come back into stock, so the stock rises by one although the journal
                // row below counts -1 as a negative sale.
                stock(g, warehouse) += 1;
                billLines.add({id, goodsId(g), 1, price(g).toDouble(), amount.toDouble(), 1,
                               amount.toDouble()});
                journal("xt", id, date, g, price(g), -1, -amount, Currency(), warehouse,
                        QString(""));
                movement(date, g, 4, 1);
            }
            cash(date, id, QStringLiteral("商品退货"), due, QStringLiteral("散客"), warehouse);
            headers.add({id, WalkInCustomer, warehouse, date, Employee, "pos", "admin",
                         (-due).toDouble(), (-due).toDouble(), 0, (-due).toDouble(), 1});
        }
        return flushed({&headers, &billLines});
    }

    // Supplier payments: each settles one purchase on credit; the rest are paid on account.
    QString payments()
    {
        // Relies on m_creditPurchases being complete: payment p belongs to entry p, and
        // purchases() has already marked exactly those bills as paid.
        Inserter rows(m_c, QStringLiteral("ghsfk"),
                      {"id", "ghs", "fkrq", "fkfs", "jbr", "bz", "je", "fkje", "czy", "jhid",
                       "yhje"});
        for (int p = 0; p < m_size.payments; ++p) {
            const QString id = billNo("GF", p);
            if (size_t(p) < m_creditPurchases.size()) {
                const CreditBill &b = m_creditPurchases[size_t(p)];
                // Takes over the purchase's date, amount and supplier. The supplier balance is
                // left alone, because purchases() never charged a settled bill to it.
                rows.add({id, b.partner, b.date, "现金", Employee,
                          QString(QStringLiteral("进货单") + b.id + QStringLiteral("付款")),
                          b.due.toDouble(), 0, "admin", b.id, 0});
                cash(b.date, id, QStringLiteral("付款单付款"), -b.due, supplierName(b.partner),
                     0);
                continue;
            }
            // On-account amounts run from 100 to 499 and go to the two suppliers in turn.
            const Currency amount(100 + p % 400);
            const int supplier = p % 2 == 0 ? Supplier : SecondSupplier;
            supplierBalance(supplier) += amount;
            rows.add({id, supplier, dateText(p), "现金", Employee, QStringLiteral("预付货款"), 0,
                      amount.toDouble(), "admin", QString(""), 0});
            cash(dateText(p), id, QStringLiteral("付款单付款"), -amount, supplierName(supplier),
                 0);
        }
        QString error = flushed({&rows});
        // Runs even when there are no payments, as open credit purchases may have changed the
        // balances. Both suppliers must already exist from smallShop().
        for (int supplier : {Supplier, SecondSupplier}) {
            if (error.isEmpty())
                error = setBalance(QStringLiteral("ghsxx"), supplier, supplierBalance(supplier));
        }
        return error;
    }

    // Customer receipts: each settles one credit sale; the rest are received on account.
    QString receipts()
    {
        Inserter rows(m_c, QStringLiteral("khfk"),
                      {"id", "kh", "fkrq", "fkfs", "jbr", "bz", "je", "fkje", "czy", "xsid",
                       "yhje"});
        Currency onAccount;
        for (int r = 0; r < m_size.receipts; ++r) {
            const QString id = billNo("KF", r);
            // The first receipts take the credit sales in order, and any left over become money on
            // account of 50 to 249 yuan.
            const bool settles = size_t(r) < m_creditSales.size();
            const CreditBill sale = settles ? m_creditSales[size_t(r)] : CreditBill();
            const Currency amount = settles ? sale.due : Currency(50 + r % 200);
            const QString date = settles ? sale.date : dateText(r);
            if (!settles)
                onAccount += amount;
            // An on-account receipt comes from a default CreditBill with a null id, which is
            // turned into an empty text so that xsid is not bound as NULL.
            rows.add({id, Customer, date, "现金", Employee,
                      settles ? QString(QStringLiteral("销售单") + sale.id + QStringLiteral("收款"))
                              : QStringLiteral("预收货款"),
                      0, amount.toDouble(), "admin", sale.id.isNull() ? QString("") : sale.id,
                      0});
            cash(date, id, QStringLiteral("收款单收款 "), amount, QStringLiteral("星光商贸"), 0);
        }
        const QString error = flushed({&rows});
        return error.isEmpty()
                   ? setBalance(QStringLiteral("khxx"), Customer, m_customerOwes - onAccount)
                   : error;
    }

    // Members of the gold class with a top-up each; their spending is their sales.
    QString members()
    {
        Inserter cards(m_c, QStringLiteral("hygl"),
                       {"hykh", "hyxm", "klx", "knje", "xfje", "jf", "zt", "jrrq", "zdsj"});
        Inserter topUps(m_c, QStringLiteral("hyxf"), {"hykh", "je", "yhje", "rq", "czy", "bz"});
        for (int m = 0; m < m_size.members; ++m) {
            const Currency spent = m_memberSpent[size_t(m)];
            const Currency topUp(200 + (m % 5) * 100);
            // The points are the spending cut to whole yuan, so 123.75 gives 123. The top-up
            // cycles through 200 to 600 by member number and is written both here and as a hyxf
            // row.
            cards.add({memberCard(m), QStringLiteral("会员%1").arg(m + 1), GoldCardClass,
                       topUp.toDouble(), spent.toDouble(),
                       spent.rounded(Currency::Unit::Yuan, Currency::Rounding::TowardZero)
                           .toDouble(),
                       "使用", "2025-01-01", 0});
            topUps.add({memberCard(m), topUp.toDouble(), 0, "2025-01-01", "admin", ""});
        }
        return flushed({&cards, &topUps});
    }

    // The goods and their stock rows, last: every bill above has moved the stock.
    QString goods()
    {
        Inserter goods(m_c, QStringLiteral("spxx"),
                       {"id", "spmc", "jm", "lbid", "dw", "jj", "sj", "kc", "zdkc", "jy",
                        "tjsp"});
        Inserter stockRows(m_c, QStringLiteral("kc"), {"spid", "ck", "sl", "cbj", "xssl"});
        const int opening = 1000;
        const int categories[] = {GiftCategory, ToyCategory, JewelleryCategory};
        for (int g = 0; g < m_size.goods; ++g) {
            // Each warehouse starts with 1000 and takes what the bills moved: +25 and -3 give 1025
            // and 997, and spxx.kc holds their sum, 2022. The sum and the two kc rows must stay in
            // step.
            const int main = opening + stock(g, MainWarehouse);
            const int second = opening + stock(g, SecondWarehouse);
            goods.add({goodsId(g), goodsName(g), QStringLiteral("SP"), categories[g % 3], "个",
                       cost(g).toDouble(), price(g).toDouble(), main + second, 10, 0, 0});
            stockRows.add({goodsId(g), MainWarehouse, main, cost(g).toDouble(),
                           m_sold[size_t(g) * 2]});
            stockRows.add({goodsId(g), SecondWarehouse, second, cost(g).toDouble(),
                           m_sold[size_t(g) * 2 + 1]});
        }
        return flushed({&goods, &stockRows});
    }

    // The texts must match the ghsxx rows in smallShop(), as journal and cash entries carry the
    // supplier by name while bills carry the id.
    static QString supplierName(int supplier)
    {
        return supplier == Supplier ? QStringLiteral("华美礼品厂")
                                    : QStringLiteral("远东工艺品公司");
    }
    // Returns a reference for adding to; an id other than Supplier lands in the second slot.
    Currency &supplierBalance(int supplier)
    {
        return supplier == Supplier ? m_supplierBalance[0] : m_supplierBalance[1];
    }
    // Replaces the stored balance instead of adding to it, so the total must be complete before
    // the call. An id that matches no row is not reported as an error.
    QString setBalance(const QString &table, int id, Currency balance)
    {
        QSqlQuery q(m_c.db());
        if (!q.prepare(QStringLiteral("update %1 set lwje = ? where id = ?").arg(table)))
            return q.lastError().text();
        q.addBindValue(balance.toDouble());
        q.addBindValue(id);
        return q.exec() ? QString() : table + QStringLiteral(": ") + q.lastError().text();
    }
    // Every step ends with this for its local inserters, whose waiting rows would otherwise vanish
    // with them. It stops at the first error.
    static QString flushed(std::initializer_list<Inserter *> inserters)
    {
        for (Inserter *i : inserters) {
            i->flush();
            if (!i->error().isEmpty())
                return i->error();
        }
        return QString();
    }

    // A credit bill kept for the later step that settles it; its place in the vector is the number
    // of the receipt or payment it belongs to.
    struct CreditBill {
        QString id;
        Currency due;
        QString date;
        // The supplier's id; it stays 0 for sales, since all credit sales go to the one Customer.
        int partner = 0;
    };

    Db::Connection &m_c;
    const Size m_size;
    std::vector<int> m_stock;   // per goods and warehouse: what the bills moved
    std::vector<int> m_sold;    // per goods and warehouse: sold at the till
    std::vector<Currency> m_memberSpent;
    std::vector<CreditBill> m_creditSales;
    std::vector<CreditBill> m_creditPurchases;
    // Sum of the credit sales that no receipt will settle.
    Currency m_customerOwes;
    Currency m_supplierBalance[2];
    Inserter m_journal;
    Inserter m_movement;
    Inserter m_cash;
};

} // namespace

QString fill(Db::Connection &c, const Size &size)
{
    try {
        // The schema calls report failure by exception, which is turned into the error text that
        // callers of fill() expect. They run before the row transaction begins.
        CreateSystemTables(c);
        ApplyShopSchema(c);
    } catch (const SchemaError &e) {
        return e.message();
    }
    // One transaction spans the small and the generated shop, and commit() is reached only when no
    // step has returned an error.
    Transaction t(c);
    if (!t.isActive())
        return t.error();
    QString error = smallShop(c);
    // With zero goods the other sizes are ignored as well, so the result is just the small shop.
    // openPostgres() relies on this when it uses the template.
    if (error.isEmpty() && size.goods > 0)
        error = Generated(c, size).run();
    if (!error.isEmpty())
        return error;
    if (!t.commit())
        return t.error();
    return QString();
}

QString openLibrary(const TestEnv &env, Db::Connection &c, const Size &size)
{
    // SQLite creates a missing file but not a missing folder, so the folder has to exist before
    // the library is opened.
    QDir().mkpath(env.path(QStringLiteral("data")));
    const QString error = TestDb::openFreshLibrary(env, c, QStringLiteral("data/vazudez.tiq"));
    return error.isEmpty() ? fill(c, size) : error;
}

namespace {

// The small shop is filled once per test program into a template on the server; every open
// after that is a byte copy of it (seed rows and sequences as the fill left them), opened as
// any database is. An empty name without an error: no template can be kept here.
QString shopTemplate(QString *error)
{
    // Set only on full success, so after a failure the next call builds the template again.
    static QString name;
    if (!name.isEmpty() || !TestDb::canKeepTemplates())
        return name;
    // A connection of its own, so that the caller's connection is not touched while the template
    // is built.
    Db::Connection builder(QStringLiteral("TestShop-template"));
    *error = TestDb::openFreshPostgres(builder);
    if (error->isEmpty())
        *error = fill(builder);
    // The name is read while the connection is still open. The connection is then closed on
    // failure too, because a database can serve as a template only when nobody is connected to it.
    const QString database = builder.target().database;
    builder.close();
    // If the database cannot be kept, the name stays empty without an error and the caller fills a
    // database of its own.
    if (error->isEmpty() && TestDb::keepAsTemplate(database))
        name = database;
    return name;
}

} // namespace

QString openPostgres(Db::Connection &c, const Size &size)
{
    // Only the plain small shop comes from the template; a generated shop depends on its size and
    // is filled each time. Without a server the call goes on to openFreshPostgres(), whose error
    // text is returned.
    if (size.goods == 0 && TestDb::hasPostgres()) {
        QString error;
        const QString name = shopTemplate(&error);
        if (!error.isEmpty())
            return error;
        // The copy already holds schema and rows, so fill() must not run on it again; that would
        // insert the small shop a second time.
        if (!name.isEmpty())
            return TestDb::openFreshPostgres(c, name);
    }
    const QString error = TestDb::openFreshPostgres(c);
    return error.isEmpty() ? fill(c, size) : error;
}

QString open(const TestEnv &env, const QString &kind, Db::Connection &c, const Size &size)
{
    // Any kind other than "postgres" opens a library file, so a misspelt kind is not reported. The
    // environment is used only for the library.
    if (kind == QLatin1String("postgres"))
        return openPostgres(c, size);
    return openLibrary(env, c, size);
}

} // namespace TestShop
