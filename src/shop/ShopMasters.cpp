/*
 * Writes the shop's master records, goods pictures, categories and opening stock, and builds the
 * SQL behind the goods and opening-stock lists. Deletes of records that others may refer to go
 * through guardedDelete, which asks for a refusal, then for references, then removes. The saves of
 * master records check the name and fill derived fields first, then hand the record to
 * PostRecordWith, which posts it and runs the follow-up writes with its id in one transaction.
 * When that transaction fails after the post, the edit is reopened with the typed values. Nothing
 * is remembered between calls: they share the connection passed in and, for saves, the DataSet
 * being edited.
 */
#include "shop/ShopMasters.h"

#include "shop/BillBooking.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"

#include "core/CoreSql.h"
#include "core/DictRules.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/text/Clock.h"
#include "platform/text/ConversionError.h"

#include <QSqlQuery>
#include <QVariant>

using Db::run;

namespace {

using Db::money;

// Runs the delete unless `refusal` answers why the record must stay or `inUse` says it is
// referred to, all in one transaction.
MasterDelete guardedDelete(Db::Connection &c, const std::function<QString()> &refusal,
                           const std::function<bool()> &inUse,
                           const std::function<void()> &remove)
{
    MasterDelete result;
    // The tests and the delete share one transaction, so the answer the tests gave belongs to the
    // same unit of work as the delete. Refused and InUse return an empty text: they are answers,
    // not errors, and nothing has been written by then.
    const QString error = RunInTransaction(c, [&] {
        // An empty function is allowed for refusal and means there is no such rule; inUse and
        // remove are called unconditionally and must be set.
        if (const QString why = refusal ? refusal() : QString(); !why.isEmpty()) {
            result.outcome = MasterDelete::Refused;
            result.error = why;
            return QString();
        }
        if (inUse()) {
            result.outcome = MasterDelete::InUse;
            return QString();
        }
        // The number of rows removed is not looked at, so an id that matches no row also ends as
        // Deleted.
        remove();
        result.outcome = MasterDelete::Deleted;
        return QString();
    });
    // Checked last because it must win over what the lambda stored: if the transaction fails after
    // remove has run, outcome already says Deleted although the row is still there.
    if (!error.isEmpty()) {
        result.outcome = MasterDelete::Failed;
        result.error = error;
    }
    return result;
}

// Values of the record's own columns, to put back after a rolled-back post.
struct RecordValues {
    bool inserting = false;
    QList<QPair<QString, QVariant>> values;
};

// Copies the values out by field name, so they survive the post and the requery. Has to run before
// the post, while state() still tells a new record from a changed one.
RecordValues takeValues(const DataSet &record)
{
    RecordValues v;
    v.inserting = record.state() == DataSetState::Insert;
    for (int i = 0; i < record.fieldCount(); ++i) {
        const Field *f = record.field(i);
        // Calculated fields and fields without an origin column are not stored in the record's
        // table, so there is nothing of the user's to put back in them.
        if (!f->calculated() && !f->originName().isEmpty())
            v.values.append({f->fieldName(), f->value()});
    }
    return v;
}

// The post reached the database but its transaction was rolled back: the set still shows the
// posted row. Read the rows again and reopen the edit with what the user had typed.
void reopenEdit(DataSet &record, const RecordValues &v)
{
    try {
        // The rolled-back row must leave the set first; otherwise a new record would be appended
        // beside a row that the database does not have.
        record.requery();
        // A new record has no row to edit after the rollback, so it is appended afresh; an
        // existing one is put back into edit. If the set declines, the typed values are dropped
        // and the set stays in browse.
        if (v.inserting ? !record.append() : !record.edit())
            return;
        for (const auto &[name, value] : v.values) {
            // Fields are looked up again by name, and one that is gone or read-only is skipped, so
            // that it does not stop the remaining values from being restored.
            if (Field *f = record.findField(name); f && !f->ReadOnly())
                f->setValue(value);
        }
    } catch (const DataSetError &) {
        // The list is reread when the editor closes; nothing more to keep.
    }
}

// Refuses the record's name when another record of the table holds it: the pickers list each
// name once and choose by it, so the second of two could never be chosen. Blanks around a name
// and letter case do not tell two apart on screen, so they do not here either. Called after the
// post inside the save's transaction, behind the table's lock: of two saves at once the second
// sees the first's record.
void refuseNameInUse(Db::Connection &c, const QString &table, const QString &field,
                     const QString &what, const DataSet &record, int id)
{
    LockTableNumbers(table, c);
    const QString name = record.fieldByName(field)->asString().trimmed();
    // The record is already posted here, so without id<>:id it would collide with itself. Example:
    // id 3 holds "abc" and id 7 is saved as "ABC ": the name is trimmed to "ABC", both sides lower
    // to "abc", and the throw undoes the post of id 7. The two-argument arg() fills both places at
    // once, so a "%1" inside a name stays as typed.
    if (Db::exists(c, table,
                   QStringLiteral("lower(trim(%1))=lower(:name) and id<>:id").arg(field),
                   {{":name", name}, {":id", id}}))
        throw DbError(QStringLiteral("%1“%2”已存在，请重新输入!").arg(what, name));
}

} // namespace

// ---- goods pictures and the list of added goods ------------------------------------------------

QByteArray LoadGoodsPicture(const QString &spid, Db::Connection &c)
{
    QSqlQuery q = run(c, QStringLiteral("select image from spxx_img where spxxid=:spxxid"),
                      {{":spxxid", spid}});
    // A missing row and a null image both come out as an empty array; callers cannot tell them
    // apart.
    return q.next() ? q.value(0).toByteArray() : QByteArray();
}

void StoreGoodsPicture(const QString &spid, const QByteArray &image, Db::Connection &c)
{
    // Delete and insert serve a first picture and a replacement alike. The transaction matters for
    // the replacement: if the insert fails, the old picture comes back. The error is thrown here,
    // not returned as the saves do.
    const QString error = RunInTransaction(c, [&] {
        run(c, QStringLiteral("delete from spxx_img where spxxid=:spxxid"), {{":spxxid", spid}});
        run(c, QStringLiteral("insert into spxx_img (spxxid, image) values (:spxxid, :image)"),
            {{":spxxid", spid}, {":image", image}});
        return QString();
    });
    if (!error.isEmpty())
        throw DbError(error);
}

void DeleteGoodsPicture(const QString &spid, Db::Connection &c)
{
    run(c, QStringLiteral("delete from spxx_img where spxxid=:spxxid"), {{":spxxid", spid}});
}

void RemoveOrphanPictures(const QStringList &codes, Db::Connection &c)
{
    // The test for the goods row is part of the delete itself, so a code whose item was saved
    // after all keeps its picture.
    for (const QString &code : codes)
        run(c, QStringLiteral("delete from spxx_img where spxxid=:spxxid"
                              " and not exists (select 1 from spxx where id=:spid)"),
            {{":spxxid", code}, {":spid", code}});
}

void AddTempGoods(const QString &id, const QString &spmc, const QString &czy, Db::Connection &c)
{
    run(c, QStringLiteral("insert into tempsp (id, spmc, czy) values (:id, :spmc, :czy)"),
        {{":id", id}, {":spmc", spmc}, {":czy", czy}});
}

void ClearTempGoods(const QString &czy, Db::Connection &c)
{
    // Limited to one operator's rows, so clearing the list leaves what other operators have added.
    run(c, QStringLiteral("delete from tempsp where czy=:username"), {{":username", czy}});
}

// ---- deletes ---------------------------------------------------------------------------------

MasterDelete DeleteAddedGoods(const QString &spid, Db::Connection &c)
{
    return guardedDelete(
        c, {}, [&] { return GoodsHasStockRecords(spid, c); },
        [&] {
            // The three removals stand or fall together. DeleteGoodsPicture opens no transaction
            // of its own and so runs inside this one.
            DeleteGoods(spid, c);
            DeleteGoodsPicture(spid, c);
            run(c, QStringLiteral("delete from tempsp where id=:id"), {{":id", spid}});
        });
}

MasterDelete DeleteWarehouse(int id, Db::Connection &c)
{
    // Bills, the till and the stock all book into a warehouse: the shop keeps at least one.
    const auto lastOne = [&] {
        // Looks for a warehouse other than this one. With the single row id 1, deleting 1 finds
        // none and is refused; with ids 1 and 2, either may go as far as the stock test.
        QSqlQuery others = run(c, QStringLiteral("select 1 from ckxx where id<>:id"),
                               {{":id", id}});
        return others.next() ? QString()
                             : QStringLiteral("这是唯一的仓库，至少要保留一个仓库，不可以删除!");
    };
    // The refusal is asked before the stock test, so the only warehouse answers Refused with its
    // reason even when it also has stock.
    return guardedDelete(
        c, lastOne, [&] { return WarehouseHasStock(id, c); },
        [&] { run(c, QStringLiteral("delete from ckxx where id=:id"), {{":id", id}}); });
}

MasterDelete DeleteSupplier(int id, Db::Connection &c)
{
    return guardedDelete(
        c, {}, [&] { return SupplierHasBusiness(id, c); },
        [&] {
            // Without business the only payment rows left are the supplier's opening rows.
            run(c, QStringLiteral("delete from ghsfk where ghs=:id"), {{":id", id}});
            run(c, QStringLiteral("delete from ghsxx where id=:id"), {{":id", id}});
        });
}

MasterDelete DeleteCustomer(int id, Db::Connection &c)
{
    return guardedDelete(
        c, {}, [&] { return CustomerHasSales(id, c); },
        [&] {
            // The payment rows carry the customer's id, so they go in the same transaction; a
            // failure at the customer row brings them back.
            DeleteCustomerPayments(id, c);
            run(c, QStringLiteral("delete from khxx where id=:id"), {{":id", id}});
        });
}

MasterDelete DeleteEmployee(int id, Db::Connection &c)
{
    return guardedDelete(
        c, {}, [&] { return EmployeeHasBusiness(id, c); },
        [&] { run(c, QStringLiteral("delete from ygxx where id=:id"), {{":id", id}}); });
}

// ---- saving an edited master record -------------------------------------------------------------

QString PostRecordWith(DataSet &record, const std::function<void(int id)> &then,
                       Db::Connection &c)
{
    // Must come before the post: afterwards the set is no longer in its insert or edit state and
    // may hold other values.
    const RecordValues before = takeValues(record);
    const QString error = RunInTransaction(c, [&] {
        try {
            // A post that answers false gives no reason of its own, so a general text stands in.
            // Returning a text, not an empty string, is what makes the transaction fail.
            if (!record.post())
                return QStringLiteral("记录没有保存。");
            // Read after the post, because a new record has its id only once it is inserted. A set
            // without an id field passes 0 to the follow-up step.
            const Field *id = record.findField(QStringLiteral("id"));
            then(id ? int(id->asInteger()) : 0);
        } catch (const DataSetError &e) {
            // Errors of the data set are turned into the returned text here; a DbError thrown by
            // the follow-up step is left to RunInTransaction.
            return e.message();
        }
        return QString();
    });
    // Two failures differ here. If the post itself failed, the record is still being edited and
    // keeps its values. If the post went through and the follow-up step failed, for example on a
    // name already in use, the set has left the edit although the row was rolled back, and it has
    // to be reopened.
    if (!error.isEmpty() && !record.isEditing())
        reopenEdit(record, before);
    return error;
}

QString NameRefusal(const DataSet &record, const QString &field, const QString &what)
{
    // Every bill, list and chooser names the record: one without a name cannot be told from
    // another, and a name of blanks is none.
    if (record.fieldByName(field)->asString().trimmed().isEmpty())
        return QStringLiteral("请输入") + what + QLatin1Char('!');
    return QString();
}

QString SaveWarehouseRecord(DataSet &record, bool isDefault, Db::Connection &c)
{
    // Covers the field access before the transaction; PostRecordWith handles its own data set
    // errors. The name is tested before any field is set, so a refusal leaves the record exactly
    // as the user typed it.
    try {
        if (const QString why = NameRefusal(record, QStringLiteral("ckmc"),
                                            QStringLiteral("仓库名称"));
            !why.isEmpty())
            return why;
        record.fieldByName(QStringLiteral("mrck"))->setAsBoolean(isDefault);
    } catch (const DataSetError &e) {
        return e.message();
    }
    return PostRecordWith(
        record,
        [&](int id) {
            // Runs before the default is moved, so a name that is refused has not yet touched the
            // other warehouses.
            refuseNameInUse(c, QStringLiteral("ckxx"), QStringLiteral("ckmc"),
                            QStringLiteral("仓库名称"), record, id);
            // The record's own flag was posted with it; this step is for the other rows, so that
            // one default remains. Saving with the box unticked just clears this record's flag and
            // chooses no new default.
            if (isDefault)
                SetDefaultWarehouse(id, true, c);
        },
        c);
}

QString SaveSupplierRecord(DataSet &record, bool isDefault, bool openingShown,
                           Currency openingPayable, Db::Connection &c)
{
    try {
        if (const QString why = NameRefusal(record, QStringLiteral("ghsmc"),
                                            QStringLiteral("供货商名称"));
            !why.isEmpty())
            return why;
        const QString name = record.fieldByName(QStringLiteral("ghsmc"))->asString();
        // Derived anew at each save so that the initials follow a changed name; a value put into
        // jm by hand is overwritten.
        record.fieldByName(QStringLiteral("jm"))->setAsString(GetPinyinInitials(name));
        record.fieldByName(QStringLiteral("mrghs"))->setAsBoolean(isDefault);
        // A payable is stored negative: an opening payable of 500 gives lwje = -500. When the
        // amount was not offered, lwje is left alone, since openingPayable then holds nothing the
        // user entered.
        if (openingShown)
            record.fieldByName(QStringLiteral("lwje"))->setAsCurrency(-openingPayable);
    } catch (const DataSetError &e) {
        return e.message();
    }
    return PostRecordWith(
        record,
        [&](int id) {
            refuseNameInUse(c, QStringLiteral("ghsxx"), QStringLiteral("ghsmc"),
                            QStringLiteral("供货商名称"), record, id);
            // Needs the id, so a new supplier can get its opening row only after the post. The
            // sign is the same as in lwje, and both are written in one transaction so that they
            // cannot disagree.
            if (openingShown)
                SetSupplierOpeningPayable(id, -openingPayable, c);
            if (isDefault)
                SetDefaultSupplier(id, true, c);
        },
        c);
}

QString SaveCustomerRecord(DataSet &record, bool isDefault, bool openingShown,
                           Currency openingReceivable, Db::Connection &c)
{
    try {
        if (const QString why = NameRefusal(record, QStringLiteral("khmc"),
                                            QStringLiteral("客户名称"));
            !why.isEmpty())
            return why;
        const QString name = record.fieldByName(QStringLiteral("khmc"))->asString();
        record.fieldByName(QStringLiteral("jm"))->setAsString(GetPinyinInitials(name));
        record.fieldByName(QStringLiteral("mrkh"))->setAsBoolean(isDefault);
        // Unlike the supplier's, this amount keeps its sign: a receivable of 200 gives lwje = 200.
        if (openingShown)
            record.fieldByName(QStringLiteral("lwje"))->setAsCurrency(openingReceivable);
    } catch (const DataSetError &e) {
        return e.message();
    }
    return PostRecordWith(
        record,
        [&](int id) {
            refuseNameInUse(c, QStringLiteral("khxx"), QStringLiteral("khmc"),
                            QStringLiteral("客户名称"), record, id);
            // The opening row takes the opposite sign of lwje: for a receivable of 200 the record
            // holds 200 and this call gets -200. Changing one sign without the other would make
            // the two contradict each other.
            if (openingShown)
                SetCustomerOpeningBalance(id, -openingReceivable, c);
            if (isDefault)
                SetDefaultCustomer(id, true, c);
        },
        c);
}

QString SaveEmployeeRecord(DataSet &record, Db::Connection &c)
{
    try {
        // The one employee without a name is the "nobody" handler, which the list hides.
        if (const QString why = NameRefusal(record, QStringLiteral("ygmc"),
                                            QStringLiteral("员工姓名"));
            !why.isEmpty())
            return why;
    } catch (const DataSetError &e) {
        return e.message();
    }
    // No follow-up step and no test for a name in use: two employees may bear the same name.
    // PostRecordWith is still used for its rollback and for reopening the edit.
    return PostRecordWith(record, [](int) {}, c);
}

// ---- opening stock ------------------------------------------------------------------------------

bool MoneyBoxAmount(const QString &text, Currency *amount)
{
    // A blank box is a valid zero, not an error, so an amount can be cleared by emptying it.
    if (text.trimmed().isEmpty()) {
        *amount = Currency();
        return true;
    }
    try {
        *amount = ParseMoneyText(text.trimmed());
    } catch (const ConversionError &) {
        // The parser threw before the assignment, so *amount still has the caller's earlier value.
        return false;
    }
    return true;
}

bool ParseWholeQuantity(const QString &text, int *quantity, QString *message)
{
    bool ok = false;
    // toInt accepts a sign and nothing but whole numbers within int: "12" and "-5" pass, while
    // "2.5", "3000000000" and an empty box fail. An empty quantity is thus refused where an empty
    // money box counts as 0. *quantity is written on success only, *message on failure only.
    const int value = text.trimmed().toInt(&ok);
    if (!ok) {
        *message = QStringLiteral("“%1”不是有效的整数，数量请输入整数。").arg(text.trimmed());
        return false;
    }
    *quantity = value;
    return true;
}

QString SaveOpeningStock(const OpeningStock &e, Db::Connection &c)
{
    return RunInTransaction(c, [&] {
        // kc is keyed by item and warehouse id. The same binds serve the look-up and both writes,
        // so they cannot address different rows.
        const CoreSql::Binds stockKey{{":spbh", e.spid}, {":ckid", e.warehouseId}};
        QSqlQuery has = run(c, QStringLiteral("select sl from kc where spid=:spbh and ck=:ckid"),
                            stockKey);
        // The quantity replaces the old one: a row with 4 that is given 10 ends at 10, not 14. An
        // existing row keeps its xssl; a new one starts it at 0.
        if (has.next())
            run(c, QStringLiteral("update kc set cbj=:cbj, sl=:sl where spid=:spbh and ck=:ckid"),
                CoreSql::Binds{{":cbj", money(e.cost)}, {":sl", e.quantity}} + stockKey);
        else
            run(c, QStringLiteral("insert into kc (spid, ck, sl, cbj, xssl)"
                                  " values (:spbh, :ckid, :sl, :cbj, 0)"),
                CoreSql::Binds{{":cbj", money(e.cost)}, {":sl", e.quantity}} + stockKey);
        has.finish();
        // Taken after the kc row is written, so that it includes the new quantity. The same figure
        // is checked here and stored at the end.
        const qint64 total = GetTotalStock(e.spid, c);
        CheckStockFigure(e.spid, total, c);

        QSqlQuery goods = run(c, QStringLiteral("select jm, dw, ggxh, ys from spxx where id=:id"),
                              {{":id", e.spid}});
        // Four nulls stand ready so that the facts.at(0) to facts.at(3) below are valid even when
        // the item has no goods row; the journal row then carries nulls in those columns.
        QVariantList facts{QVariant(), QVariant(), QVariant(), QVariant()};
        if (goods.next())
            facts = {goods.value(0), goods.value(1), goods.value(2), goods.value(3)};
        goods.finish();

        // Cost times quantity, for example 2.50 * 40 = 100.00.
        const Currency amount = e.cost * qint64(e.quantity);
        // The journal identifies the warehouse by name where kc uses its id, so warehouseId and
        // warehouseName of the entry must belong to the same warehouse.
        const CoreSql::Binds journalKey{
            {":djh", QStringLiteral("qcjz")}, {":spid", e.spid}, {":ckxx", e.warehouseName}};
        const CoreSql::Binds values{
            {":kdrq", Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
            {":spmc", e.spmc},
            {":jm", facts.at(0)},
            {":dw", facts.at(1)},
            {":ggxh", facts.at(2)},
            {":ys", facts.at(3)},
            {":dj", money(e.cost)},
            {":sl", e.quantity},
            {":zje", money(amount)},
            {":czy", e.czy}};
        // All opening entries share one djh, so item and warehouse name tell them apart. Booking
        // the same item again updates its row; a second row would count the opening stock twice in
        // the journal.
        QSqlQuery row = run(c, QStringLiteral("select djh from tempxsph"
                                              " where djh=:djh and spid=:spid and ck=:ckxx"),
                            journalKey);
        const bool exists = row.next();
        row.finish();
        if (exists)
            run(c, QStringLiteral("update tempxsph set kdrq=:kdrq, spmc=:spmc, jm=:jm, dw=:dw,"
                                  " ggxh=:ggxh, ys=:ys, dj=:dj, sl=:sl, zje=:zje, lr=0,"
                                  " czy=:czy, jbr='', ywf='期初建帐'"
                                  " where djh=:djh and spid=:spid and ck=:ckxx"),
                values + journalKey);
        else
            run(c, QStringLiteral("insert into tempxsph (bz, djh, kdrq, spid, spmc, jm, dw, ggxh,"
                                  " ys, dj, sl, zje, lr, czy, jbr, ck, ywf) values ('cj', :djh,"
                                  " :kdrq, :spid, :spmc, :jm, :dw, :ggxh, :ys, :dj, :sl, :zje, 0,"
                                  " :czy, '', :ckxx, '期初建帐')"),
                values + journalKey);
        // Last step of the transaction: the item's stored total changes together with the kc row
        // and the journal row, or none of them does.
        SetGoodsStock(e.spid, total, c);
        return QString();
    });
}

// ---- goods list and category tree ---------------------------------------------------------------

namespace {

// The category's name through coalesce: a bare sub-select would name lb as a column's origin,
// and a statement over two tables is read whole instead of page by page.
QString goodsListBase()
{
    // Ends inside the where clause, so callers narrow the list by appending " and ...". Any added
    // "or" needs its own parentheses.
    return QStringLiteral(
        "select spxx.*,case when spxx.jy=0 then '正常' else '停用' end as jy1,"
        "coalesce((select lb.name from lb where lb.id=spxx.lbid),'') as name from spxx"
        " where exists (select 1 from lb where lb.id=spxx.lbid)");
}

// The rows an insert into lb made get their id from the insert itself: after deletions
// max(id) + 1 is not what the database hands out.
int insertCategory(Db::Connection &c, int parentId, int warehouseId)
{
    // Name and initials start empty because the default name contains the id, which is known only
    // after the insert.
    const QString insert = QStringLiteral(
        "insert into lb (parentid, name, jm, ckid) values (:parentid, '', '', :ckid)");
    const CoreSql::Binds binds{{":parentid", parentId}, {":ckid", warehouseId}};
    // On PostgreSQL the statement itself returns the new id; for the other kinds it is read from
    // the query that did the insert, so another insert cannot slip in between.
    if (c.kind() == Db::Kind::PostgreSql) {
        QSqlQuery q = run(c, insert + QStringLiteral(" returning id"), binds);
        if (!q.next())
            throw DbError(QStringLiteral("新类别的编号没有返回"));
        return q.value(0).toInt();
    }
    return run(c, insert, binds).lastInsertId().toInt();
}

// The candidates' condition over goods a and warehouse :ckid. Each list of lines is read once
// (not in over a sub-select that does not depend on the item) rather than once per item: a
// sub-select per item may walk every bill of the warehouse for each of them. The codes are
// never null there, since one null would make "not in" false for every item.
QString noBusinessCondition()
{
    // Written to be dropped into a where clause: the statement around it must call spxx "a" and
    // leave :ckid to be bound. The transfer lines alone have no warehouse test, so a transfer
    // between any two warehouses rules an item out everywhere.
    return QStringLiteral(
        "a.jy=0"
        " and a.id not in (select s.spid from jhsp s, jhd d where d.id=s.jhid and d.ck=:ckid"
        " and s.spid is not null)"
        " and a.id not in (select s.spid from lsxssp s, lsxsd d where d.id=s.xsid"
        " and d.ck=:ckid and s.spid is not null)"
        " and a.id not in (select s.spid from dbsp s where s.spid is not null)"
        " and a.id not in (select s.spid from bssp s, bsd d where d.id=s.bsid and d.ck=:ckid"
        " and s.spid is not null)"
        " and a.id not in (select s.spid from bysp s, byd d where d.id=s.byid and d.ck=:ckid"
        " and s.spid is not null)");
}

} // namespace

QString GoodsListSql(GoodsState state)
{
    switch (state) {
    case GoodsState::Normal:
        return goodsListBase() + QStringLiteral(" and spxx.jy=0");
    case GoodsState::Disabled:
        return goodsListBase() + QStringLiteral(" and spxx.jy<>0");
    // No condition is added, so a state outside the three named ones would also list everything.
    case GoodsState::All:
        break;
    }
    return goodsListBase();
}

QString GoodsSearchSql()
{
    // The parentheses keep the three alternatives together; without them "and" would bind to the
    // first alone and goods without a category could appear. The columns are lowered, so the
    // patterns have to be lower case and use '!' as their escape character.
    return goodsListBase()
           + QStringLiteral(" and (lower(spxx.id) like :p1 escape '!' or lower(spxx.spmc) like"
                            " :p2 escape '!' or lower(spxx.jm) like :p3 escape '!')");
}

GoodsDeletion DeleteGoodsItems(const QStringList &spids, Db::Connection &c)
{
    GoodsDeletion result;
    for (const QString &spid : spids) {
        // Each item commits by itself, so what was deleted before a failure stays deleted. With
        // five codes of which the second is in use and the fourth fails, the result is deleted 2,
        // kept 1 and the error, and the fifth is not tried.
        const MasterDelete one = DeleteAddedGoods(spid, c);
        if (one.outcome == MasterDelete::Deleted) {
            ++result.deleted;
        } else if (one.outcome == MasterDelete::InUse) {
            ++result.kept;
        } else {
            result.error = one.error;
            break;
        }
    }
    return result;
}

void SetGoodsDisabled(const QString &spid, bool disabled, Db::Connection &c)
{
    run(c, QStringLiteral("update spxx set jy=:jy where id=:id"),
        {{":jy", disabled ? 1 : 0}, {":id", spid}});
}

QString MoveGoodsToCategory(const QStringList &spids, int categoryId, Db::Connection &c)
{
    return RunInTransaction(c, [&] {
        // Lives inside the lambda, so the statements are released before the transaction ends. One
        // failing item undoes the moves of all; an empty list changes nothing and succeeds.
        Db::PreparedStatements statements(c);
        for (const QString &spid : spids)
            statements.run(QStringLiteral("update spxx set lbid=:lbid where id=:id"),
                           {{":lbid", categoryId}, {":id", spid}});
        return QString();
    });
}

TlbInfo AddCategory(int parentId, int warehouseId, Db::Connection &c)
{
    TlbInfo info;
    info.ckid = warehouseId;
    const QString error = RunInTransaction(c, [&] {
        // Insert and naming share the transaction, so no nameless category is left behind if the
        // second step fails. An insert that returns id 12 yields the name "新分类12".
        info.id = insertCategory(c, parentId, warehouseId);
        info.name = QStringLiteral("新分类") + QString::number(info.id);
        RenameCategory(info.id, info.name, c);
        return QString();
    });
    if (!error.isEmpty())
        throw DbError(error);
    return info;
}

void RenameCategory(int id, const QString &name, Db::Connection &c)
{
    // Name and initials are written together because FindCategory searches both; stale initials
    // would find the category under its old name.
    run(c, QStringLiteral("update lb set name=:name,jm=:jm where id=:id"),
        {{":name", name}, {":jm", GetPinyinInitials(name)}, {":id", id}});
}

MasterDelete DeleteCategory(int id, Db::Connection &c)
{
    // Direct children are enough to test, since a deeper category hangs under one of them. This is
    // asked before the goods test, so a category with both children and goods answers Refused.
    const auto hasChildren = [&] {
        return Db::exists(c, QStringLiteral("lb"), QStringLiteral("parentid=:id"), {{":id", id}})
                   ? QStringLiteral("该类别下有子类别,不能删除!")
                   : QString();
    };
    return guardedDelete(
        c, hasChildren,
        [&] {
            return Db::exists(c, QStringLiteral("spxx"), QStringLiteral("lbid=:id"),
                              {{":id", id}});
        },
        [&] { run(c, QStringLiteral("delete from lb where id=:id"), {{":id", id}}); });
}

std::optional<int> FindCategory(const QString &typed, Db::Connection &c)
{
    const QString pattern = ContainsPattern(typed);
    // Ordered by id so that the same text finds the same category each time: the lowest id among
    // the matches.
    QSqlQuery q = run(c, QStringLiteral("select id from lb where lower(name) like :p1 escape '!'"
                                        " or lower(jm) like :p2 escape '!' order by id"),
                      {{":p1", pattern}, {":p2", pattern}});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

// ---- opening-stock lists ----------------------------------------------------------------------

QString OpeningStockCandidatesSql()
{
    return QStringLiteral("select * from spxx a where ") + noBusinessCondition();
}

QString OpeningStockSearchSql()
{
    // Parentheses for the same reason as in GoodsSearchSql: without them a match on the name would
    // bypass the no-business condition. Besides the two patterns, :ckid must be bound.
    return OpeningStockCandidatesSql()
           + QStringLiteral(" and (lower(a.id) like :p1 escape '!' or lower(a.spmc) like :p2"
                            " escape '!')");
}

QString OpeningStockBookedSql()
{
    // The candidates' condition applies here too, so an item drops off this list once a bill line
    // names it, even though its kc row remains.
    return QStringLiteral("select a.id as spid,a.spmc,a.ggxh,a.dw,b.sl,b.cbj,b.ck from spxx a,kc b"
                          " where a.id=b.spid and b.ck=:ckid and ")
           + noBusinessCondition();
}
