#include "shop/BillLines.h"

QString SavedBillLinesSql(SavedBillKind kind)
{
    QString table, column, colour, order;
    switch (kind) {
    case SavedBillKind::Purchase:
        table = QStringLiteral("jhsp"), column = QStringLiteral("jhid");
        break;
    case SavedBillKind::PurchaseReturn:
        table = QStringLiteral("thsp"), column = QStringLiteral("thid");
        break;
    case SavedBillKind::Sale:
        table = QStringLiteral("lsxssp"), column = QStringLiteral("xsid");
        break;
    case SavedBillKind::SaleReturn:
        table = QStringLiteral("xsthsp"), column = QStringLiteral("xsid");
        break;
    }
    const bool sales = kind == SavedBillKind::Sale || kind == SavedBillKind::SaleReturn;
    if (sales)
        colour = QStringLiteral(", b.ys");
    // xsthsp has no line number: a return lists its lines by goods code like the purchases.
    order = kind == SavedBillKind::Sale ? QStringLiteral("a.id") : QStringLiteral("a.spid");
    // A till line keeps the amount before its discount in zje and the money taken in zhje; a
    // printed or listed sale adds up to what was charged only with the latter (sales-entry
    // lines hold the same value in both).
    const QString amount = kind == SavedBillKind::Sale ? QStringLiteral("coalesce(a.zhje,a.zje)")
                                                      : QStringLiteral("a.zje");
    // A sales line's rate is printed beside its list price, so that price, quantity and rate
    // give the amount; a line from before rates were kept counts as undiscounted.
    const QString rate = sales ? QStringLiteral(", coalesce(a.dzl,1) as dzl") : QString();
    return QStringLiteral("select a.spid, b.spmc, b.dw, b.ggxh%1, a.dj, a.dj as dj1, a.sl,"
                          " %5 as zje, %5 as zje1%6 from %2 a join spxx b on b.id=a.spid"
                          " where a.%3=:dh order by %4")
        .arg(colour, table, column, order, amount, rate);
}
