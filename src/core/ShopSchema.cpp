/*
 * Holds the shop's table definitions, seed rows, function catalogue and upgrade list, and brings a
 * connected database into line with them. ApplyShopSchema checks the upgrade list against the
 * definitions before it writes, then works inside one transaction: a missing table is created and
 * seeded, an existing one gets the listed changes and the plain indexes it lacks. Last come the
 * rows missing from usys_system, when that table was there at the start. The definitions and lists
 * are built once on first use and handed out by reference. A refused statement surfaces as
 * SchemaError, and the commit is not reached.
 */
#include "core/ShopSchema.h"

#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Widths are not enforced by either engine; they are what windows and the dictionary show.
constexpr int BillNo = 20;     // "CJ250101010001", payment remainder rows one longer
constexpr int GoodsCode = 20;
constexpr int Name = 50;
constexpr int Short = 20;
constexpr int Note = 200;

ColumnDef col(const char *name, ColumnType type, int width = 0)
{
    ColumnDef c;
    c.name = QString::fromUtf8(name);
    c.type = type;
    c.width = width;
    return c;
}

// Without a width a text column gets 50, so text("jm") is 50 wide while text("spmc", 100) sets its
// own.
ColumnDef text(const char *name, int width = Name) { return col(name, ColumnType::Text, width); }
ColumnDef integer(const char *name) { return col(name, ColumnType::Integer); }
ColumnDef money(const char *name) { return col(name, ColumnType::Money); }
ColumnDef flag(const char *name) { return col(name, ColumnType::Flag); }
ColumnDef date(const char *name) { return col(name, ColumnType::DateTime); }
ColumnDef image(const char *name) { return col(name, ColumnType::Image); }
// firstId is where the numbering starts: 1 unless given, 10000 for hygl.
ColumnDef ident(const char *name, qint64 firstId = 1)
{
    ColumnDef c = col(name, ColumnType::Identity);
    c.firstId = firstId;
    return c;
}
// Wraps another builder, as in key(text("id", BillNo)); it changes its own copy of the definition
// and returns that.
ColumnDef key(ColumnDef c)
{
    c.primaryKey = true;
    return c;
}

// An index as the definitions write it, without a name: table() derives the name from the table
// and the columns.
struct Ix {
    QStringList columns;
    bool unique = false;
};
Ix ix(std::initializer_list<const char *> columns, bool unique = false)
{
    Ix i;
    for (const char *c : columns)
        i.columns << QString::fromUtf8(c);
    i.unique = unique;
    return i;
}
Ix ux(std::initializer_list<const char *> columns) { return ix(columns, true); }

// A table keeps its given key; one without gets the surrogate `rid` as its last column, a
// name no window uses, so `select *` joins keep their meaning.
TableDef table(const char *name, QList<ColumnDef> columns, const QList<Ix> &indexes = {})
{
    TableDef t;
    t.name = QString::fromUtf8(name);
    // An identity column counts as a key too, so ckxx with its ident("id") gets no `rid`, while
    // kc, which has neither kind, does.
    bool keyed = false;
    for (const ColumnDef &c : columns)
        keyed = keyed || c.primaryKey || c.type == ColumnType::Identity;
    // This also gives kcjs and nj, defined with an empty list, their one column.
    if (!keyed)
        columns << ident("rid");
    t.columns = std::move(columns);
    for (const Ix &i : indexes) {
        IndexDef def;
        def.columns = i.columns;
        def.unique = i.unique;
        // For example ux_kc_spid_ck for the unique index of kc over spid and ck. Upgrades compare
        // indexes by this name alone, so changing an index's columns here renames it: an existing
        // database keeps the old index until a ShopSchemaChange names it as replaced.
        def.name = (i.unique ? QStringLiteral("ux_") : QStringLiteral("ix_")) + t.name
                   + QLatin1Char('_') + i.columns.join(QLatin1Char('_'));
        t.indexes << def;
    }
    return t;
}

// Adding a table here is enough for existing databases to get it at the next ApplyShopSchema. A
// column added to a table here reaches new databases only; for a table that already exists it also
// needs an entry in ShopSchemaChanges.
QList<TableDef> buildDefs()
{
    QList<TableDef> d;

    // ---- master data ---------------------------------------------------------------------
    d << table("spxx", {
        key(text("id", GoodsCode)), text("spmc", 100), text("jm"), integer("lbid"),
        text("dw", Short), text("ggxh"), text("ys", Short), text("cm", Short), text("sccs"),
        text("bz", Note), money("jj"), money("sj"), integer("kc"), integer("zdkc"),
        integer("jy"), flag("tjsp"), money("tj"), money("hytj"), date("jzrq"), money("zk"),
    }, {ix({"lbid"})});
    // The unique index allows one row for each pair of spid and ck. It leads with spid, so lookups
    // by ck alone have an index of their own.
    d << table("kc", {
        text("spid", GoodsCode), integer("ck"), integer("sl"), money("cbj"), integer("xssl"),
    }, {ux({"spid", "ck"}), ix({"ck"})});
    d << table("ckxx", {
        ident("id"), text("ckmc"), text("fzr", Short), text("lxdh", 30), text("dz", 100),
        text("bz", Note), flag("mrck"),
    });
    d << table("ghsxx", {
        ident("id"), text("ghsmc", 100), text("jm"), text("lxr", Short), text("lxdh", 30),
        text("lxdz", 100), text("bz", Note), money("lwje"), flag("mrghs"),
    });
    d << table("khxx", {
        ident("id"), text("khmc", 100), text("jm"), text("lxr", Short), text("lxdh", 30),
        text("lxdz", 100), text("bz", Note), money("lwje"), flag("mrkh"),
    });
    d << table("ygxx", {
        ident("id"), text("ygmc", Short), text("zw", Short), text("lxdh", 30),
        text("lxdz", 100), text("bz", Note), integer("xss"),
    });
    d << table("lb", {
        ident("id"), integer("parentid"), text("name"), text("jm"), integer("ckid"),
    }, {ix({"parentid"})});
    d << table("gsxx", {
        ident("id"), text("gsmc", 100), text("gsjc", 50), text("lxdh", 30), text("lxdz", 50),
        text("fax", 50), text("email", 50), text("homepage", 50),
    });

    // ---- purchases and their returns -----------------------------------------------------
    d << table("jhd", {
        key(text("id", BillNo)), integer("ghs"), date("jhrq"), integer("ck"), integer("jbr"),
        text("czy", Short), money("yfje"), money("sfje"), money("yhje"), text("bz", Note),
        text("bid", 30),
    }, {ix({"jhrq"}), ix({"ck"}), ix({"ghs"}), ix({"jbr"})});
    d << table("thd", {
        key(text("id", BillNo)), integer("ghs"), date("thrq"), integer("ck"), integer("jbr"),
        text("czy", Short), money("yfje"), money("sfje"), money("yhje"), text("bz", Note),
    }, {ix({"thrq"}), ix({"ck"}), ix({"ghs"}), ix({"jbr"})});
    // One line per item and bill: a second row with the same jhid and spid is refused. The index
    // leads with jhid and so also serves reading a bill's lines, which is why jhid has no index of
    // its own.
    d << table("jhsp", {
        text("jhid", BillNo), text("spid", GoodsCode), money("dj"), integer("sl"), money("zje"),
    }, {ux({"jhid", "spid"}), ix({"spid"})});
    d << table("thsp", {
        text("thid", BillNo), text("spid", GoodsCode), money("dj"), integer("sl"), money("zje"),
    }, {ux({"thid", "spid"}), ix({"spid"})});

    // ---- sales, point of sale, held bills and returns ------------------------------------
    d << table("lsxsd", {
        key(text("id", BillNo)), integer("kh"), integer("ck"), date("xsrq"), integer("jbr"),
        text("zt", 10), text("hykh", 30), text("czy", Short), money("yfje"), money("sfje"),
        money("yhje"), money("xj"), money("czk"), money("xyk"), money("djq"), text("bz", Note),
        integer("fkfs"), money("lr"), text("bid", 30),
    }, {ix({"xsrq"}), ix({"ck"}), ix({"kh"}), ix({"jbr"}), ix({"hykh"})});
    // yxsid is also listed in ShopSchemaChanges, which is how an older xsthd table gets it. Its
    // index needs no entry there, being a plain one that the index pass of ApplyShopSchema adds
    // once the column exists.
    d << table("xsthd", {
        key(text("id", BillNo)), integer("kh"), integer("ck"), date("xsrq"), integer("jbr"),
        text("zt", 10), text("hykh", 30), text("czy", Short), money("yfje"), money("sfje"),
        money("yhje"), money("xj"), money("czk"), money("xyk"), money("djq"), text("bz", Note),
        integer("zffs"), text("yxsid", BillNo),
    }, {ix({"xsrq"}), ix({"ck"}), ix({"kh"}), ix({"jbr"}), ix({"hykh"}), ix({"yxsid"})});
    // Neither index is unique, so one xsid may hold the same spid in several rows; the identity id
    // tells them apart.
    d << table("lsxssp", {
        ident("id"), text("xsid", BillNo), text("spid", GoodsCode), money("dj"), integer("sl"),
        money("zje"), money("dzl"), money("zhje"), text("czy", Short), integer("tid"),
    }, {ix({"xsid"}), ix({"spid"})});
    d << table("shsp", {
        text("djh", BillNo), text("spid", GoodsCode), money("dj"), integer("sl"), money("zje"),
        money("dzl"), text("czy", Short), integer("tid"),
    }, {ix({"djh"}), ix({"spid"})});
    d << table("shdj", {
        key(text("id", BillNo)), date("rq"), integer("djzt"), integer("dx"), integer("jbr"),
    }, {ix({"rq"}), ix({"dx"}), ix({"jbr"})});
    // A point-of-sale return may hold one item twice: no unique index.
    d << table("xsthsp", {
        text("xsid", BillNo), text("spid", GoodsCode), integer("sl"), money("dj"), money("zje"),
        money("dzl"), money("zhje"),
    }, {ix({"xsid"}), ix({"spid"})});

    // ---- payments ------------------------------------------------------------------------
    d << table("ghsfk", {
        key(text("id", BillNo)), integer("ghs"), date("fkrq"), text("fkfs", Short),
        integer("jbr"), text("bz", Note), money("je"), money("fkje"), text("czy", Short),
        text("jhid", BillNo), money("yhje"),
    }, {ix({"fkrq"}), ix({"ghs"}), ix({"jbr"}), ix({"jhid"})});
    d << table("khfk", {
        key(text("id", BillNo)), integer("kh"), date("fkrq"), text("fkfs", Short),
        integer("jbr"), text("bz", Note), money("je"), money("fkje"), text("czy", Short),
        text("xsid", BillNo), money("yhje"),
    }, {ix({"fkrq"}), ix({"kh"}), ix({"jbr"}), ix({"xsid"})});

    // ---- loss, overflow, transfer, stock-taking ------------------------------------------
    d << table("bsd", {
        key(text("id", BillNo)), integer("jbr"), integer("ck"), date("bsrq"),
        text("czy", Short), text("bz", Note),
    }, {ix({"bsrq"}), ix({"ck"}), ix({"jbr"})});
    d << table("byd", {
        key(text("id", BillNo)), integer("jbr"), integer("ck"), date("byrq"),
        text("czy", Short), text("bz", Note),
    }, {ix({"byrq"}), ix({"ck"}), ix({"jbr"})});
    d << table("bssp", {
        text("bsid", BillNo), text("spid", GoodsCode), integer("sl"), money("dj"), money("zje"),
        text("czy", Short), integer("tid"), text("bz", Note),
    }, {ux({"bsid", "spid"}), ix({"spid"})});
    d << table("bysp", {
        text("byid", BillNo), text("spid", GoodsCode), integer("sl"), money("dj"), money("zje"),
        text("czy", Short), text("bz", Note),
    }, {ux({"byid", "spid"}), ix({"spid"})});
    d << table("dbsp", {
        text("dbid", BillNo), text("spid", GoodsCode), integer("sl"), text("czy", Short),
    }, {ux({"dbid", "spid"}), ix({"spid"})});
    d << table("kcpdnew", {
        key(text("id", BillNo)), text("jbr", Short), text("czy", Short), date("pddate"),
        integer("state"), integer("ckid"),
    }, {ix({"pddate"}), ix({"ckid"})});
    // ckid is part of the unique index, so the same spid may stand once per ckid within one pdid.
    // The index name that follows from these three columns is repeated in ShopSchemaChanges, and
    // checkChange throws if the two no longer agree.
    d << table("kcpdmx", {
        text("pdid", BillNo), text("spid", GoodsCode), integer("ckid"), integer("oldsum"),
        integer("pdsum"),
    }, {ux({"pdid", "spid", "ckid"}), ix({"spid"})});

    // ---- journals ------------------------------------------------------------------------
    d << table("tempxsph", {
        text("bz", 10), text("djh", BillNo), date("kdrq"), text("spid", GoodsCode),
        text("spmc", 100), text("jm"), text("dw", Short), text("ggxh"), text("ys", Short),
        money("dj"), integer("sl"), money("zje"), money("lr"), text("jbr", Short),
        text("czy", Short), text("ck"), text("ywf", 100), money("dzl"), integer("dqkc"),
    }, {ix({"djh"}), ix({"spid", "kdrq"}), ix({"kdrq"}),
        // Covers the goods ranking's sums: a month's sales are summed from the index alone.
        ix({"bz", "kdrq", "spid", "sl", "zje", "lr"})});
    d << table("xjyh", {
        date("rq"), text("did", BillNo), text("dlx", Short), money("je"), text("jbr", Short),
        text("gkmc", 100), text("ckmc"), text("kmmc", Short), text("bz", Note),
    }, {ix({"rq"}), ix({"did"})});
    d << table("tempspbd", {
        date("rq"), text("spid", GoodsCode), text("spmc", 100), integer("cg"), integer("ct"),
        integer("cj"), integer("xs"), integer("xt"), integer("xj"), text("czy", Short),
    }, {ix({"rq"}), ix({"spid"})});

    // ---- point-of-sale scratch tables ----------------------------------------------------
    d << table("tempkc", {
        text("xsid", BillNo), text("spid", GoodsCode), integer("sl"), text("ys", Short),
        text("cm", Short), text("czy", Short), integer("tid"),
    }, {ix({"xsid", "spid"})});
    d << table("tempspxf", {
        text("spid", GoodsCode), money("dj"), integer("sl"), money("zje"), text("czy", Short),
        money("dzl"), text("ys", Short),
    });

    // ---- members -------------------------------------------------------------------------
    // 9999 is the card check's answer for a disabled card, so no member may ever have it.
    d << table("hygl", {
        ident("id", 10000), text("hykh", 30), text("hyxm", Short), integer("klx"),
        money("knje"), money("xfje"), money("jf"), text("zt", 10), text("mm", Short),
        date("jrrq"), date("jzrq"), flag("zdsj"), text("zjhm", 30), date("csrq"),
        text("lxdh", 30), text("lxdz", 100), text("bz", Note),
    }, {ux({"hykh"})});
    d << table("hykxx", {
        ident("id"), text("hylb", Short), money("dzl"), money("sx"), money("xx"),
    }, {ux({"hylb"})});
    d << table("hyxf", {
        text("hykh", 30), money("je"), money("yhje"), date("rq"), text("czy", Short),
        text("bz", Note),
    }, {ix({"hykh"}), ix({"rq"})});
    // No key is given, so the table gets `rid`. seedRows puts in one row and leaves startdate and
    // enddate null.
    d << table("hyjf", {
        flag("jfyn"), money("jf"), flag("dbjf"), money("jfbs"), date("startdate"),
        date("enddate"),
    });

    // ---- value lists, pictures, colour and size ------------------------------------------
    d << table("dw", {text("dwmc", Short)});
    d << table("ys", {text("ys", Short)});
    d << table("ppcs", {text("ppcs")});
    d << table("fkfs", {text("fkfs", Short)});
    d << table("spxx_img", {key(text("spxxid", GoodsCode)), image("image")});
    d << table("tempsp", {text("id", GoodsCode), text("spmc", 100), text("czy", Short)});
    d << table("tkc", {
        text("spid", GoodsCode), integer("ck"), text("ys", Short), text("cm", Short),
        integer("sl"),
    }, {ix({"spid"}), ix({"ck"})});
    d << table("jhspmx", {
        text("jhid", BillNo), text("spid", GoodsCode), text("ys", Short), text("cm", Short),
        integer("sl"),
    }, {ix({"jhid"}), ix({"spid"})});
    d << table("thspmx", {
        text("thid", BillNo), text("spid", GoodsCode), text("ys", Short), text("cm", Short),
        integer("sl"),
    }, {ix({"thid"}), ix({"spid"})});
    d << table("lsxsspmx", {
        text("xsid", BillNo), text("spid", GoodsCode), text("ys", Short), text("cm", Short),
        integer("sl"),
    }, {ix({"xsid"}), ix({"spid"})});
    d << table("xsthspmx", {
        text("xsid", BillNo), text("spid", GoodsCode), text("ys", Short), text("cm", Short),
        integer("sl"),
    }, {ix({"xsid"}), ix({"spid"})});
    // Emptied by the initialisation; nothing else uses them.
    d << table("kcjs", {});
    d << table("nj", {});

    // BM is six wide to fit the codes ProvinceRows builds, such as 110000.
    d << table("sfz", {key(text("BM", 6)), text("DQ"), text("JG")});
    return d;
}

// The values bind by position, so their order must be that of the `?` marks in the sql. Statements
// that create or drop something carry an empty list.
struct Statement {
    QString sql;
    QVariantList values;
};

// Db::run, failing with the statement in the message: a refused seed or index names itself.
void exec(Db::Connection &c, const Statement &s)
{
    try {
        Db::run(c, s.sql, Db::positional(s.values));
    } catch (const DbError &e) {
        // The text is the engine's message, a line break and the sql with its `?` marks; the bound
        // values do not appear in it.
        throw SchemaError(e.message() + QStringLiteral("\n") + s.sql);
    }
}

// Makes one `?` per column, so {"ckmc", "mrck"} ends in `values (?, ?)`. The caller has to list
// its values in the order of the columns. Names are quoted by the dialect, since the quoting
// differs between engines.
QString insertSql(const SqlDialect &d, const QString &tableName, const QStringList &columns)
{
    QStringList names;
    QStringList marks;
    for (const QString &c : columns) {
        names << d.quoteName(c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("insert into ") + d.quoteName(tableName) + QStringLiteral(" (")
           + names.join(QStringLiteral(", ")) + QStringLiteral(") values (")
           + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The rows a new table starts with.
QList<Statement> seedRows(const SqlDialect &d, const QString &tableName)
{
    // Called just after a table has been created, so a seed row that a user deletes later does not
    // come back with the next upgrade. Tables not named below start empty.
    QList<Statement> out;
    const QString t = tableName.toLower();
    if (t == QLatin1String("gsxx")) {
        // One row with empty texts: the settings hub edits the row that is there.
        out << Statement{insertSql(d, t, {QStringLiteral("gsmc"), QStringLiteral("gsjc"),
                                          QStringLiteral("lxdh"), QStringLiteral("lxdz"),
                                          QStringLiteral("fax"), QStringLiteral("email"),
                                          QStringLiteral("homepage")}),
                         {QString(""), QString(""), QString(""), QString(""), QString(""),
                          QString(""), QString("")}};
    } else if (t == QLatin1String("fkfs")) {
        out << Statement{insertSql(d, t, {QStringLiteral("fkfs")}), {DefaultPaymentKind}};
    } else if (t == QLatin1String("hyjf")) {
        // The two flags are off and both money values are 1; the dates are left out of the insert.
        out << Statement{insertSql(d, t, {QStringLiteral("jfyn"), QStringLiteral("jf"),
                                          QStringLiteral("dbjf"), QStringLiteral("jfbs")}),
                         {0, 1, 0, 1}};
    } else if (t == QLatin1String("ckxx")) {
        // id is left to the identity column, which starts at 1 in a new table. The 1 given here
        // sets the mrck flag.
        out << Statement{insertSql(d, t, {QStringLiteral("ckmc"), QStringLiteral("mrck")}),
                         {DefaultWarehouseName, 1}};
    } else if (t == QLatin1String("khxx")) {
        // Balances start at 0: the bookings add to them and null would stay null.
        out << Statement{insertSql(d, t, {QStringLiteral("khmc"), QStringLiteral("jm"),
                                          QStringLiteral("lwje"), QStringLiteral("mrkh")}),
                         {WalkInCustomerName, QStringLiteral("SK"), 0, 1}};
    } else if (t == QLatin1String("sfz")) {
        // One sql text serves all the province rows; the name goes into both DQ and JG.
        const QString sql = insertSql(d, t, {QStringLiteral("BM"), QStringLiteral("DQ"),
                                             QStringLiteral("JG")});
        for (const ProvinceRow &p : ProvinceRows())
            out << Statement{sql, {p.code, p.name, p.name}};
    }
    return out;
}

// The catalogue rows of the shop functions that the database lacks, each new node taking the
// code after the greatest one there (the rule of the resource tree).
QList<Statement> catalogueRows(Db::Connection &c)
{
    // Works in three steps: read what the catalogue holds, queue inserts for missing directories
    // and functions, then queue updates for functions that were there before. Nothing is written
    // here; the caller runs the returned statements in order, after the reading query is gone.
    const SqlDialect &d = c.dialect();
    QSqlQuery q(c.db());
    const QString read = QStringLiteral("select child, AppTitle, Flag, dispID from ")
                         + d.quoteName(QStringLiteral("usys_system"));
    if (!q.exec(read))
        throw SchemaError(DbErrorMessage(q.lastError()) + QStringLiteral("\n") + read);
    QString greatest;
    int lastDisp = 0;
    QHash<QString, QString> directories;   // title -> child code
    QSet<QString> functions;
    while (q.next()) {
        // Trimmed, so that values stored with padding still match the titles in
        // ShopFunctionGroups.
        const QString child = q.value(0).toString().trimmed();
        const QString title = q.value(1).toString().trimmed();
        const QString kind = q.value(2).toString().trimmed();
        // Compared as text, which gives the right order while the codes have equal length:
        // "A00010" comes after "A00009". Every row counts here, whatever its kind, so that a new
        // code cannot repeat one of them.
        if (child > greatest)
            greatest = child;
        lastDisp = qMax(lastDisp, q.value(3).toInt());
        // An empty or null Flag marks a directory and "3" a function. Rows of other kinds add only
        // their code and dispID to the maxima. Of two directories with the same title the one read
        // last is used.
        if (kind.isEmpty())
            directories.insert(title, child);
        else if (kind == QLatin1String("3"))
            functions.insert(title);
    }
    // Each call moves `greatest` on, so two calls never give the same code within a run. With
    // greatest "A00012" a missing directory takes the code after it and its first function the one
    // after that; an empty catalogue starts at A00001.
    auto nextCode = [&]() {
        greatest = greatest.isEmpty() ? QStringLiteral("A00001") : IncCode(greatest);
        return greatest;
    };

    // Both inserts below give their ten values in this column order; a column added here needs a
    // value in each of them.
    const QString insert = insertSql(
        d, QStringLiteral("usys_system"),
        {QStringLiteral("parent"), QStringLiteral("child"), QStringLiteral("AppTitle"),
         QStringLiteral("FirstTable"), QStringLiteral("Flag"), QStringLiteral("Owner"),
         QStringLiteral("CreatePerson"), QStringLiteral("ShareFlag"), QStringLiteral("dispID"),
         QStringLiteral("IconIndex")});
    const QString admin = QStringLiteral("admin");
    QList<Statement> out;
    for (const ShopFunctionGroup &g : ShopFunctionGroups()) {
        // A directory already there is reused by its title, so functions new to the program are
        // added under the shop's existing node.
        QString dirCode = directories.value(g.title);
        if (dirCode.isEmpty()) {
            dirCode = nextCode();
            // The directory goes in under parent "0" with no table, an empty Flag, by which the
            // next run recognises it, and a null icon index. Its statement is queued before those
            // of its functions, so the parent row exists when they are inserted.
            out << Statement{insert, {QStringLiteral("0"), dirCode, g.title, QString(""),
                                      QString(""), admin, admin, g.shared ? 1 : 0,
                                      ++lastDisp, QVariant()}};
        }
        for (const QString &f : g.functions) {
            // Looked up by title across the whole catalogue, not just in this directory: a
            // function that sits under another node is not added a second time. Titles must
            // therefore be unique over all groups.
            if (functions.contains(f))
                continue;
            // The values in a braced list are evaluated from left to right, and dirCode was
            // settled above, so the code and the display number are each taken once per row.
            out << Statement{insert, {dirCode, nextCode(), f, ShopFunctionTable(f),
                                      QStringLiteral("3"), admin, admin, g.shared ? 1 : 0,
                                      ++lastDisp, ShopFunctionIconIndex(f)}};
        }
    }
    // An older library's function rows get their table where they name none.
    const QString system = d.quoteName(QStringLiteral("usys_system"));
    // `functions` still holds just the titles read from the database, so rows queued above are
    // passed over; they already carry their table.
    for (const ShopFunctionGroup &g : ShopFunctionGroups()) {
        for (const QString &f : g.functions) {
            if (!functions.contains(f) || ShopFunctionTable(f).isEmpty())
                continue;
            // The where clause keeps a FirstTable that is already set, which makes repeated runs
            // harmless to a shop's own choice.
            out << Statement{QStringLiteral("update ") + system
                                 + QStringLiteral(" set FirstTable=? where AppTitle=? and Flag='3'"
                                                  " and (FirstTable is null or FirstTable='')"),
                             {ShopFunctionTable(f), f}};
        }
    }
    return out;
}

// The first column of every row.
QStringList names(Db::Connection &c, const QString &sql)
{
    // Used for the dialect's table and index lists, whose first column must be the name.
    QSqlQuery q(c.db());
    if (!q.exec(sql))
        throw SchemaError(DbErrorMessage(q.lastError()) + QStringLiteral("\n") + sql);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A change the definitions allow: its table and column are defined, the column may stay empty
// in the rows already there, and the replaced index is no longer defined (else every upgrade
// would drop and make it again).
void checkChange(const ShopSchemaChange &change)
{
    // Throws by itself when the table is not defined.
    const TableDef &t = ShopTableDef(change.table);
    if (!change.addedColumn.isEmpty()) {
        const ColumnDef *col = t.column(change.addedColumn);
        if (!col)
            throw SchemaError(QStringLiteral("数据表%1没有字段%2").arg(t.name, change.addedColumn));
        // Rows already in the table would have no value for such a column.
        if (col->notNull || col->primaryKey || col->type == ColumnType::Identity)
            throw SchemaError(QStringLiteral("字段%1.%2不能为空，不能加到已有的数据表中")
                                  .arg(t.name, col->name));
    }
    // With no index to add there is nothing to look for, so the check counts as passed.
    bool added = change.addedIndex.isEmpty();
    for (const IndexDef &index : t.indexes) {
        // An empty replacedIndex matches nothing here, because table() gives every index a name.
        // For kcpdmx the defined names are ux_kcpdmx_pdid_spid_ckid and ix_kcpdmx_spid: the
        // replaced ux_kcpdmx_pdid_spid is not among them and the added one is, so that change
        // passes.
        if (index.name.compare(change.replacedIndex, Qt::CaseInsensitive) == 0)
            throw SchemaError(QStringLiteral("索引%1仍在使用，不能删除").arg(index.name));
        added = added || index.name.compare(change.addedIndex, Qt::CaseInsensitive) == 0;
    }
    if (!added)
        throw SchemaError(QStringLiteral("数据表%1没有索引%2").arg(t.name, change.addedIndex));
}

} // namespace

// Built on the first call and kept until the program ends, so references into the list, such as
// those ShopTableDef returns, stay valid.
const QList<TableDef> &ShopTableDefs()
{
    static const QList<TableDef> defs = buildDefs();
    return defs;
}

// Ignores case, since engines may report table names in another case. An unknown name throws
// instead of giving an empty definition.
const TableDef &ShopTableDef(const QString &name)
{
    for (const TableDef &t : ShopTableDefs()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    throw SchemaError(QStringLiteral("不是进销存数据表: ") + name);
}

// The titles are keys as well as labels: catalogue rows and ShopFunctionTable are matched by them,
// so a renamed function is inserted as a new row beside the old one. The order counts too, because
// ShopFunctionIconIndex numbers the functions through all groups. The string that closes each
// group has one character per function, in the same order.
const QList<ShopFunctionGroup> &ShopFunctionGroups()
{
    static const QList<ShopFunctionGroup> groups = {
        {QStringLiteral("进货管理"),
         {QStringLiteral("采购进货"), QStringLiteral("采购退货"), QStringLiteral("采购查询"),
          QStringLiteral("供货商往来帐务")},
         true, QStringLiteral("购退查付")},
        {QStringLiteral("销售管理"),
         {QStringLiteral("商品销售"), QStringLiteral("商品退货"), QStringLiteral("销售查询"),
          QStringLiteral("客户往来帐务")},
         true, QStringLiteral("售还询收")},
        {QStringLiteral("零售管理"),
         {QStringLiteral("商品零售"), QStringLiteral("零售退货"), QStringLiteral("零售查询"),
          QStringLiteral("会员管理"), QStringLiteral("商品价格管理")},
         true, QStringLiteral("零换单会价")},
        {QStringLiteral("库存管理"),
         {QStringLiteral("当前库存"), QStringLiteral("报损报溢"), QStringLiteral("库存调拨"),
          QStringLiteral("库存盘点"), QStringLiteral("库存报警")},
         true, QStringLiteral("存损调盘警")},
        {QStringLiteral("统计分析"),
         {QStringLiteral("营业分析"), QStringLiteral("商品销售统计"),
          QStringLiteral("商品销售排行"), QStringLiteral("业务员销售统计")},
         true, QStringLiteral("析统排绩")},
        {QStringLiteral("基础资料"),
         {QStringLiteral("商品信息"), QStringLiteral("仓库管理"), QStringLiteral("供货商管理"),
          QStringLiteral("客户管理"), QStringLiteral("员工信息")},
         true, QStringLiteral("品仓供客员")},
        {QStringLiteral("系统维护"),
         {QStringLiteral("系统设置"), QStringLiteral("报表设计"), QStringLiteral("进销存备份"),
          QStringLiteral("备份恢复"), QStringLiteral("进销存初始化")},
         false, QStringLiteral("设报备恢初")},
    };
    return groups;
}

// Titles without a table give an empty string. It goes into FirstTable as it is, and it makes
// catalogueRows skip the update for that function.
QString ShopFunctionTable(const QString &title)
{
    static const QHash<QString, QString> tables = {
        {QStringLiteral("会员管理"), QStringLiteral("hygl")},
        {QStringLiteral("商品信息"), QStringLiteral("spxx")},
        {QStringLiteral("供货商管理"), QStringLiteral("ghsxx")},
        {QStringLiteral("客户管理"), QStringLiteral("khxx")},
        {QStringLiteral("员工信息"), QStringLiteral("ygxx")},
    };
    return tables.value(title);
}

// The base plus the function's position counted through all groups: 采购进货 gives the base, 商品销售 base
// + 4, after the four functions of the first group, and 会员管理 base + 11. A function put in the
// middle shifts those after it, while IconIndex in rows already stored stays as it was. An unknown
// title gives -1.
int ShopFunctionIconIndex(const QString &title)
{
    int index = ShopFunctionIconBase;
    for (const ShopFunctionGroup &g : ShopFunctionGroups()) {
        for (const QString &f : g.functions) {
            if (f == title)
                return index;
            ++index;
        }
    }
    return -1;
}

const QList<ProvinceRow> &ProvinceRows()
{
    static const QList<ProvinceRow> rows = [] {
        const char *const data[][2] = {
            {"11", "北京市"}, {"12", "天津市"}, {"13", "河北省"}, {"14", "山西省"},
            {"15", "内蒙古自治区"}, {"21", "辽宁省"}, {"22", "吉林省"}, {"23", "黑龙江省"},
            {"31", "上海市"}, {"32", "江苏省"}, {"33", "浙江省"}, {"34", "安徽省"},
            {"35", "福建省"}, {"36", "江西省"}, {"37", "山东省"}, {"41", "河南省"},
            {"42", "湖北省"}, {"43", "湖南省"}, {"44", "广东省"}, {"45", "广西壮族自治区"},
            {"46", "海南省"}, {"50", "重庆市"}, {"51", "四川省"}, {"52", "贵州省"},
            {"53", "云南省"}, {"54", "西藏自治区"}, {"61", "陕西省"}, {"62", "甘肃省"},
            {"63", "青海省"}, {"64", "宁夏回族自治区"}, {"65", "新疆维吾尔自治区"},
            {"71", "台湾省"}, {"81", "香港特别行政区"}, {"82", "澳门特别行政区"},
        };
        QList<ProvinceRow> out;
        // The two-digit code is filled up to six digits: "11" becomes "110000".
        for (const auto &row : data)
            out.append({QString::fromUtf8(row[0]) + QStringLiteral("0000"),
                        QString::fromUtf8(row[1])});
        return out;
    }();
    return rows;
}

// A dialect with no listing statement of its own returns empty sql, and the Qt driver is asked
// instead, for ordinary tables without views or system tables.
QStringList DatabaseTableNames(Db::Connection &c)
{
    const QString sql = c.dialect().tableListSql();
    if (sql.isEmpty())
        return c.db().tables(QSql::Tables);
    return names(c, sql);
}

const QList<ShopSchemaChange> &ShopSchemaChanges()
{
    // Every column and index a shop has had since its first schema is still defined.
    static const QList<ShopSchemaChange> changes{
        // The sale a till return took back, for what is left to return of it.
        {QStringLiteral("xsthd"), QStringLiteral("yxsid"), QString(), QString()},
        // A goods item counted in two warehouses keeps one line per warehouse.
        {QStringLiteral("kcpdmx"), QString(), QStringLiteral("ux_kcpdmx_pdid_spid"),
         QStringLiteral("ux_kcpdmx_pdid_spid_ckid")},
    };
    // Entries can stay in the list for good: ApplyShopSchema looks in the database before each
    // step and passes over what is already done. They are applied in list order within a table.
    return changes;
}

// The usual entry, with the built-in list; the other overload takes the changes as a parameter.
void ApplyShopSchema(Db::Connection &c)
{
    ApplyShopSchema(c, ShopSchemaChanges());
}

void ApplyShopSchema(Db::Connection &c, const QList<ShopSchemaChange> &changes)
{
    if (!c.isOpen())
        throw SchemaError(QStringLiteral("数据库没有连接"));
    // Done before the transaction starts, so a list that contradicts the definitions throws before
    // any statement has run. The steps below rely on it, for instance when they dereference the
    // added column.
    for (const ShopSchemaChange &change : changes)
        checkChange(change);
    const SqlDialect &d = c.dialect();
    SystemTablesSql::Tx tx(c);
    // Read once and not extended below: it tells what was there before this run, which is what the
    // usys_system test at the end goes by.
    const QStringList existing = DatabaseTableNames(c);
    // Kept up to date as indexes are swapped below, so later changes and the index pass see the
    // present state.
    QStringList indexes = names(c, d.indexListSql());
    for (const TableDef &t : ShopTableDefs()) {
        if (!existing.contains(t.name, Qt::CaseInsensitive)) {
            for (const QString &sql : createTableStatements(t, d))
                exec(c, {sql, {}});
            for (const Statement &s : seedRows(d, t.name))
                exec(c, s);
            // A new table already has the current columns, so the changes do not concern it. The
            // index pass is skipped too: createTableStatements has to supply everything the table
            // needs.
            continue;
        }
        // The columns the database really has, which in an older shop may be fewer than t.columns.
        QStringList columns = SystemTablesSql::columnsOf(c, t.name);
        for (const ShopSchemaChange &change : changes) {
            if (change.table.compare(t.name, Qt::CaseInsensitive) != 0)
                continue;
            // The swap happens only where the old index exists. A unique addedIndex is therefore
            // not made for a shop that lacks the old one; a plain one still comes with the index
            // pass. The swap also runs before this change's own column is added, so an index over
            // a new column needs that column from an earlier entry.
            if (!change.replacedIndex.isEmpty()
                && indexes.contains(change.replacedIndex, Qt::CaseInsensitive)) {
                for (const IndexDef &index : t.indexes) {
                    if (index.name.compare(change.addedIndex, Qt::CaseInsensitive) == 0
                        && !indexes.contains(index.name, Qt::CaseInsensitive)) {
                        // Made before the old index is dropped, so a refusal throws while the old
                        // one is still in place. For kcpdmx existing rows cannot cause one: rows
                        // unique by pdid and spid are also unique with ckid added.
                        exec(c, {createIndexStatement(t, index, d), {}});
                        indexes << index.name;
                    }
                }
                exec(c, {dropIndexStatement(change.replacedIndex, d), {}});
                // Taken off the list so that a later change naming the same index does not drop it
                // again.
                indexes.removeIf([&](const QString &n) {
                    return n.compare(change.replacedIndex, Qt::CaseInsensitive) == 0;
                });
            }
            if (!change.addedColumn.isEmpty()
                && !columns.contains(change.addedColumn, Qt::CaseInsensitive)) {
                exec(c, {addColumnStatement(t.name, *t.column(change.addedColumn), d), {}});
                // Recorded so that the index pass below sees the column: once yxsid is added to
                // xsthd, ix_xsthd_yxsid is created in the same run.
                columns << change.addedColumn;
            }
        }
        // An older shop's table gets the indexes that speed its queries where it has their
        // columns; a unique one could be refused by rows already there, and its rules are the
        // shop's own.
        for (const IndexDef &index : t.indexes) {
            // Wanted means plain, missing by name, and with all its columns present. If one column
            // is lacking, the index is left out without an error and is tried again at the next
            // run.
            bool wanted = !index.unique && !indexes.contains(index.name, Qt::CaseInsensitive);
            for (const QString &col : index.columns)
                wanted = wanted && columns.contains(col, Qt::CaseInsensitive);
            if (wanted)
                exec(c, {createIndexStatement(t, index, d), {}});
        }
    }
    // usys_system is not one of the shop's own definitions, so it is not created here; a database
    // without it gets the tables and no catalogue rows.
    if (existing.contains(QStringLiteral("usys_system"), Qt::CaseInsensitive)) {
        for (const Statement &s : catalogueRows(c))
            exec(c, s);
    }
    // Reached when every statement has succeeded, so tables, seed rows, indexes and catalogue rows
    // are committed together.
    tx.commit();
}
