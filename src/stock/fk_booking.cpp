/*
 * Books a payment to a supplier or a receipt from a customer, and supplies the SQL that reads such
 * payments back. BookPartnerPayment takes the PaymentKind of the side, settles one bill or spreads
 * the amount over the open ones, and passes what is left to writeVoucherRows, which stores it in a
 * row of its own. The cash-journal row carries the whole amount whatever the bills took, and
 * VoucherPaymentsSql relies on that. OpenBillsSql serves both the spreading here and the list in
 * the voucher window, so a change to its filter or columns reaches both.
 */
#include "stock/fk_booking.h"

#include "platform/db/Statement.h"
#include "shop/BillBooking.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"

#include <QSqlQuery>

namespace {

using BillValues::day;
using BillValues::money;
using BillValues::text;

// Money goes out, so the journal sign is -1. A settled voucher keeps its amount in je, and
// one-bill mode puts the whole amount on the bill, even beyond what it owes.
const PaymentKind SupplierKind{
    PaymentSide::Supplier, QStringLiteral("GF"), QStringLiteral("ghsfk"), QStringLiteral("ghs"),
    QStringLiteral("jhd"), QStringLiteral("jhid"), QStringLiteral("付款单付款 "),
    QStringLiteral("进货单"), QStringLiteral("付款"), QStringLiteral("进货单付款"),
    QStringLiteral("请先选择供货商"), -1, false, false};

// Money comes in, so the sign is 1. A settled voucher keeps its amount in fkje, and one-bill mode
// stops at what the bill owes.
const PaymentKind CustomerKind{
    PaymentSide::Customer, QStringLiteral("KF"), QStringLiteral("khfk"), QStringLiteral("kh"),
    QStringLiteral("lsxsd"), QStringLiteral("xsid"), QStringLiteral("收款单收款 "),
    QStringLiteral("销售单"), QStringLiteral("收款"), QStringLiteral("销售单合计收款"),
    QStringLiteral("请先选择具体客户"), 1, true, true};

// What a bill still owes: a purchase's yfje is already net of its discount, a sale's is not.
QString owedExpression(PaymentSide side)
{
    return side == PaymentSide::Supplier
               ? QStringLiteral("(coalesce(yfje,0)-coalesce(sfje,0))")
               : QStringLiteral("(coalesce(yfje,0)-coalesce(sfje,0)-coalesce(yhje,0))");
}

// The settlement note goes after the bill's own remark: what the user wrote there is data and
// stays, and each later payment adds its note behind the earlier ones.
// A sale keeps the cash it took when it was booked in xj; one booked before sales did so gets
// it here, before the first receipt adds to what it was paid, so that the receipts list can
// tell the sale's own money from the receipts'.
void settleBill(const PaymentKind &k, const QString &billNo, Currency applied, const QString &memo,
                Db::Connection &c)
{
    // An xj already set is kept: with sfje 100 and no xj, a receipt of 50 makes xj 100 and sfje
    // 150, and the next receipt leaves xj at 100.
    const QString ownCash = k.side == PaymentSide::Customer
                                ? QStringLiteral("xj=coalesce(xj,sfje),")
                                : QString();
    RunBookingStatement(c, QStringLiteral("update %1 set %3sfje=%2,"
                                          " bz=case when coalesce(bz,'')='' then :memo"
                                          " else bz || :joined end where id=:id")
                               .arg(k.billTable,
                                    BillValues::addedMoney(QStringLiteral("sfje"),
                                                           QStringLiteral(":sfje")),
                                    ownCash),
                        {{":sfje", money(applied)},
                         {":memo", text(memo)},
                         {":joined", text(QStringLiteral("；") + memo)},
                         {":id", text(billNo)}});
}

// Spreads the amount over the open bills, oldest first; answers what none of them took.
Currency spread(const PaymentKind &k, const PaymentVoucher &v, Db::Connection &c)
{
    struct Open {
        QString id;
        Currency owed;
    };
    QList<Open> open;
    // The bills are all read before the first is settled, because settling changes the sfje this
    // query filters on. Columns are read by position: 0 is id and 4 is qkje in OpenBillsSql.
    QSqlQuery q = RunBookingStatement(c, OpenBillsSql(k.side), {{":hostid", v.partnerId}});
    while (q.next())
        open.append({q.value(0).toString(), Currency::fromVariant(q.value(4))});
    Currency rest = v.amount;
    // With 100 paid and bills owing 60 and 70, the first takes 60, the second 40, and 0 is left.
    // With 150 they take 60 and 70, and 20 is left.
    for (const Open &bill : open) {
        if (rest <= Currency())
            break;
        const Currency applied = bill.owed < rest ? bill.owed : rest;
        settleBill(k, bill.id, applied, k.spreadMemo + applied.toString() + QStringLiteral("元"),
                   c);
        rest -= applied;
    }
    return rest;
}

// Applies the amount to the one bill; answers what it did not take. A number that is no bill
// of the table (a return offered by a ledger) takes nothing, so the payment stays untied.
Currency applyToBill(const PaymentKind &k, const PaymentVoucher &v, Db::Connection &c)
{
    QSqlQuery q = RunBookingStatement(
        c, QStringLiteral("select %1 from %2 where id=:id").arg(owedExpression(k.side), k.billTable),
        {{":id", text(v.billNo)}});
    if (!q.next())
        return v.amount;
    Currency applied = v.amount;
    // A sale owing 80 takes 80 of 100 and leaves 20; one owing nothing, or less than nothing,
    // takes zero. A purchase skips this and takes the full 100.
    if (k.capOneBill) {
        const Currency owed = Currency::fromVariant(q.value(0));
        applied = std::max(Currency(), std::min(v.amount, owed));
    }
    if (!applied.isZero())
        settleBill(k, v.billNo, applied,
                   day(v.date) + v.voucherNo + k.verb + v.amountText + QStringLiteral("元"), c);
    return v.amount - applied;
}

void writeVoucherRows(const PaymentKind &k, const PaymentVoucher &v, Currency rest,
                      Db::Connection &c)
{
    const QString sql = QStringLiteral("insert into %1(id,%2,fkrq,fkfs,jbr,bz,je,fkje,czy,%3)"
                                       " values(:id,:partner,:fkrq,:fkfs,:jbr,:bz,:je,:fkje,"
                                       ":czy,:bill)")
                            .arg(k.table, k.partnerColumn, k.billColumn);
    const QVariant none;
    const QVariant zero = money(Currency());
    // Only a voucher settled in full shows its amount in its own row. Otherwise the amount's
    // column is null, which tells it from a real 0.
    const bool settled = rest.isZero();
    QVariant je, fkje;
    if (k.amountInFkje) {
        je = zero;
        fkje = settled ? money(v.amount) : none;
    } else {
        je = settled ? money(v.amount) : none;
        fkje = settled ? zero : none;
    }
    const QString memo = v.allBills ? k.billName + QStringLiteral("合计") + k.verb
                                          + QLatin1Char(':') + v.amountText
                                    : k.billName + v.billNo + k.verb + QLatin1Char(':')
                                          + v.amountText;
    // An all-bills voucher needs some text here: VoucherPaymentsSql treats an empty bill column as
    // tied to no bill and would read fkje instead of the journal.
    const QString tie = v.allBills ? QStringLiteral("自动补差") : v.billNo;
    const auto row = [&](const QString &id, const QVariant &bz, const QVariant &rowJe,
                         const QVariant &rowFkje, const QVariant &bill) {
        RunBookingStatement(c, sql,
                            {{":id", text(id)}, {":partner", v.partnerId}, {":fkrq", day(v.date)},
                             {":fkfs", text(v.method)}, {":jbr", v.handlerId}, {":bz", bz},
                             {":je", rowJe}, {":fkje", rowFkje}, {":czy", text(v.operatorName)},
                             {":bill", bill}});
    };
    row(v.voucherNo, text(memo), je, fkje, text(tie));
    // Of 100 paid with 80 taken, this row gets fkje 20 and no bill. Its id is the voucher number
    // plus '1', the form VoucherPaymentsSql looks for.
    if (!settled)
        row(v.voucherNo + QLatin1Char('1'), none, zero, money(rest), none);
}

} // namespace

const PaymentKind &PaymentKindOf(PaymentSide side)
{
    return side == PaymentSide::Supplier ? SupplierKind : CustomerKind;
}

QString SaleOwnMoneySql(const QString &alias)
{
    // A till bill with sfje 100 and xj 60 gives 100; another bill with sfje 150 and xj 100 gives
    // 100 too, leaving out the 50 received later.
    return QStringLiteral("case when coalesce(%1.zt,'')='pos' then %1.sfje"
                          " else coalesce(%1.xj,%1.sfje) end")
        .arg(alias);
}

// The owed expression is both the qkje column and the filter, so the list cannot show a bill the
// filter judges otherwise. The id settles the order within one day.
QString OpenBillsSql(PaymentSide side)
{
    const PaymentKind &k = PaymentKindOf(side);
    const QString owed = owedExpression(side);
    const QString dateColumn = side == PaymentSide::Supplier ? QStringLiteral("jhrq")
                                                              : QStringLiteral("xsrq");
    // Open from half a fen: a library's residue of adding in double is no amount owed.
    return QStringLiteral("select id,yfje,sfje,yhje,%1 as qkje,bz from %2"
                          " where %3=:hostid and %1>=0.005 order by %4,id")
        .arg(owed, k.billTable, k.partnerColumn, dateColumn);
}

QString VoucherPaymentsSql(PaymentSide side)
{
    const PaymentKind &k = PaymentKindOf(side);
    // Supplier payments stand negative in the journal, so they are turned round to make paid
    // positive on both sides.
    const QString journalAmount = k.cashSign < 0 ? QStringLiteral("-x.je")
                                                 : QStringLiteral("x.je");
    // For a tied voucher of 100 with 80 taken, the journal gives 100, and the row with fkje 20 is
    // dropped because its id without the last character is that voucher. Without the exclusion the
    // total would be 120. A tied voucher without a journal row falls back to je plus fkje.
    return QStringLiteral(
               "(select v.id, v.%2, v.fkrq, v.fkfs, v.jbr, v.bz, v.czy, v.%3,"
               " case when coalesce(v.%3,'')='' then coalesce(v.fkje,0)"
               " else coalesce((select sum(%4) from xjyh x where x.did=v.id),"
               " coalesce(v.je,0)+coalesce(v.fkje,0)) end as paid"
               " from %1 v where coalesce(v.%3,'')<>'' or not exists"
               " (select 1 from %1 m where m.id=substr(v.id,1,length(v.id)-1)"
               " and coalesce(m.%3,'')<>''))")
        .arg(k.table, k.partnerColumn, k.billColumn, journalAmount);
}

PaymentBooking BookPartnerPayment(PaymentSide side, const PaymentVoucher &voucher,
                                  Db::Connection &c)
{
    const PaymentKind &k = PaymentKindOf(side);
    PaymentBooking r;
    if (voucher.partnerId == 0) {
        r.error = k.partnerRefusal;
        return r;
    }
    // A copy, because the number may be replaced during the booking.
    PaymentVoucher v = voucher;
    const BillBooking b = RunBooking(c, [&](BillBooking &) -> QString {
        // The lock comes before the check, since a number found free must stay free until its rows
        // are written.
        LockBillNumbers(c);
        const QList<NumberHolder> holders{{k.table, QStringLiteral("id")}};
        // The second number is the one a remainder row would use, so both must be free.
        if (BillNumberTaken(v.voucherNo, holders, c)
            || BillNumberTaken(v.voucherNo + QLatin1Char('1'), holders, c))
            v.voucherNo = GetBillNoLen14(k.prefix, k.table, c);

        JournalBill journal;
        journal.billNo = v.voucherNo;
        journal.date = v.date;
        journal.handlerName = v.handlerName;
        journal.operatorName = v.handlerName;   // xjyh.jbr names the handler
        journal.partnerName = v.partnerName;
        WriteCashLine(journal, k.cashKind, v.amount * qint64(k.cashSign), c, v.method);

        Currency rest = v.amount;
        // A zero or negative amount touches no bill; a negative one goes whole into the remainder
        // row.
        if (v.amount > Currency())
            rest = v.allBills ? spread(k, v, c) : applyToBill(k, v, c);
        writeVoucherRows(k, v, rest, c);
        // The balance moves by the whole amount, including what no bill took: up for a supplier,
        // down for a customer.
        ChangeBalance({side == PaymentSide::Supplier ? BalanceOf::Supplier : BalanceOf::Customer,
                       v.partnerId,
                       side == PaymentSide::Supplier ? v.amount : Currency() - v.amount},
                      c);
        r.rest = rest;
        return QString();
    });
    r.ok = b.ok;
    r.error = b.error;
    // After a failure the caller gets back the number it passed in and a zero rest, as nothing was
    // stored under a newly drawn number.
    r.voucherNo = r.ok ? v.voucherNo : voucher.voucherNo;
    if (!r.ok)
        r.rest = Currency();
    return r;
}
