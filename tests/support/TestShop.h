#pragma once

#include "platform/db/Connection.h"

#include <QString>

class TestEnv;

// A small shop for tests, made from the same schema and seed rows as the default library:
// system tables, shop tables, seeds, and a few rows of master data with opening stock.
//
//   TestEnv env;
//   TIQ_OPEN_SHOP(env, "sqlite");        // or "postgres" (skips without a test server)
//   ... Db::shared() now holds the shop below ...
//
// With a size, the shop also gets generated goods and sales for benchmarks.
namespace TestShop {

// What the small shop holds (ids as the database hands them out on a fresh shop).
inline constexpr int MainWarehouse = 1;         // "主仓库", the default (seed row)
inline constexpr int SecondWarehouse = 2;       // "分店仓库"
inline constexpr int WalkInCustomer = 1;        // "散客", the default (seed row)
inline constexpr int Customer = 2;              // "星光商贸", balance 0
inline constexpr int Supplier = 1;              // "华美礼品厂", the default supplier
inline constexpr int SecondSupplier = 2;        // "远东工艺品公司"
inline constexpr int Employee = 1;              // "张三"
inline constexpr int SecondEmployee = 2;        // "李四"
inline constexpr int GiftCategory = 1;          // "礼品" (top level)
inline constexpr int ToyCategory = 2;           // "玩具" (under 礼品)
inline constexpr int JewelleryCategory = 3;     // "饰品" (top level)
inline constexpr int GoldCardClass = 1;         // "金卡", rate 0.9
inline constexpr int Member = 10000;            // card "8000001", "王五", 100.00 on the card
inline const QString MemberCard = QStringLiteral("8000001");
// Goods: code, stock in the main warehouse at its cost.
inline const QString MusicBox = QStringLiteral("0101001");    // 音乐盒, 10 at 20.00, sells 35.00
inline const QString TeddyBear = QStringLiteral("0201001");   // 泰迪熊, 5 at 30.00, sells 58.00
inline const QString Necklace = QStringLiteral("0301001");    // 水晶项链, no stock; on offer
inline const QString OldCard = QStringLiteral("0101002");     // 贺卡, disabled (jy 1), no stock

// Generated on top of the small shop for benchmarks: goods "G000001".. spread over the
// categories with stock in both warehouses, and point-of-sale sales of ten lines each with
// their movement-journal rows, dated over one year. Optionally also purchases of ten lines
// (every fourth one on credit), purchase returns and point-of-sale returns of two lines,
// supplier payments settling the purchases on credit, customer receipts settling credit sales
// to the customer (every twentieth sale, once receipts are asked for), and members whose cards
// are on every fifth sale. Every kind writes its journal rows: stock, sold quantities, the
// partners' balances and the members' spending add up to the bills.
struct Size {
    int goods = 0;
    int salesLines = 0;
    int purchaseLines = 0;
    int purchaseReturnLines = 0;
    int salesReturnLines = 0;
    int payments = 0;        // supplier payments (ghsfk)
    int receipts = 0;        // customer receipts (khfk)
    int members = 0;         // cards "8100001".. beside the small shop's member
};
inline constexpr Size BenchShop{20000, 1000000, 100000, 5000, 5000, 2000, 2000, 1000};

// Fills an open, empty database. Returns an error text, empty on success.
QString fill(Db::Connection &c = Db::shared(), const Size &size = {});

// A fresh library "data/vazudez.tiq" in the TestEnv program folder with the shop, opened
// on the connection.
QString openLibrary(const TestEnv &env, Db::Connection &c = Db::shared(),
                    const Size &size = {});
// The shop in a fresh database of the test server; "SKIP:..." when there is none.
QString openPostgres(Db::Connection &c = Db::shared(), const Size &size = {});
// "sqlite" or "postgres".
QString open(const TestEnv &env, const QString &kind, Db::Connection &c = Db::shared(),
             const Size &size = {});

} // namespace TestShop

// Opens the small shop of the kind in the data row, skipping when it is not available.
#define TIQ_OPEN_SHOP(env, kind)                                                            \
    do {                                                                                    \
        const QString shopError_ = TestShop::open(env, kind);                               \
        if (shopError_.startsWith(QLatin1String("SKIP:")))                                  \
            QSKIP(qPrintable(shopError_.mid(5)));                                           \
        QVERIFY2(shopError_.isEmpty(), qPrintable(shopError_));                             \
    } while (false)
