#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Db {

// What a connection goes to. Code never branches on this for SQL text: it asks the dialect.
enum class Kind {
    None,        // not connected
    Library,     // a resource library or loaded plain database: an SQLite file
    PostgreSql,  // the server of a shop with several tills
    Odbc,        // any other server through unixODBC (SQL Server through FreeTDS)
    Oracle,      // Oracle through the user's own ODBC driver
};

QString kindName(Kind kind);

} // namespace Db

// Every point where statements differ between the database kinds. One instance per kind,
// obtained with SqlDialect::forKind() or, for the shared connection, Db::dialect().
//
// Booleans are integers 0/1 on every kind; dates are stored as 'yyyy-mm-dd' or
// 'yyyy-mm-dd hh:nn:ss' text; text columns compare without regard to case.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    static const SqlDialect &forKind(Db::Kind kind);

    virtual Db::Kind kind() const = 0;

    // The test of a flag column, to append to a column name: "=1" ("='1'" on Oracle);
    // with false "=0" ("='0'").
    virtual QString boolTest(bool value = true) const;

    // Date and date-time literals: quoted text on every kind ('2006-03-05').
    QString dateLiteral(const QDate &date) const;
    QString dateTimeLiteral(const QDateTime &moment) const;

    // An expression giving the current date and time as 'yyyy-mm-dd hh:nn:ss' text, and the
    // current date as 'yyyy-mm-dd' text. On libraries they follow the program's Clock.
    virtual QString nowText() const = 0;
    virtual QString todayText() const = 0;

    // The 1-based position of the first occurrence of `part` within `text` (expressions giving
    // text), letters compared exactly whatever the columns' comparison; 0 when absent, null
    // when either is null. Empty where the kind has no such function.
    virtual QString textPosition(const QString &, const QString &) const { return {}; }

    // Text concatenation of SQL expressions (Jet's "+" adds numbers on SQLite).
    virtual QString concat(const QStringList &expressions) const;
    QString concat(const QString &a, const QString &b) const { return concat({a, b}); }

    // A table or column name as it must be written (PostgreSQL: lower case).
    virtual QString quoteName(const QString &name) const;
    // A text value as an SQL literal. Prefer binding; this is for stored conditions.
    QString quoteText(const QString &value) const;

    // A statement whose first column lists the user tables, or empty when the driver's own
    // table list (QSqlDatabase::tables) is the list.
    virtual QString tableListSql() const = 0;
    // A statement whose first column lists the index names of the user tables.
    virtual QString indexListSql() const = 0;

    // Whether the program supplies id = largest id + 1 on insert (Oracle), and the statement
    // that gives that next value.
    virtual bool programSuppliesIdentity() const { return false; }
    QString nextIdSql(const QString &table, const QString &column = QStringLiteral("id")) const;

    // Column types for DDL.
    virtual QString textType(int length) const = 0;   // compares without regard to case
    virtual QString memoType() const = 0;             // long text, same comparison
    virtual QString identityColumn() const = 0;       // integer key filled on insert
    virtual QString integerType() const { return QStringLiteral("integer"); }
    virtual QString flagType() const { return QStringLiteral("integer"); }  // 0/1
    virtual QString floatType() const { return QStringLiteral("float"); }
    // Money and rates: yuan with four decimals, as Currency holds them.
    virtual QString moneyType() const { return QStringLiteral("decimal(19,4)"); }
    virtual QString blobType() const = 0;
    virtual QString dateTimeType() const { return textType(19); }   // dates are text
    // Statements run right after a table's creation so that its identity column hands out
    // `first` as its next value; empty where the kind cannot do it.
    virtual QStringList identityStartSql(const QString &table, const QString &column,
                                         qint64 first) const;

    // Transactions (the Transaction guard uses these).
    virtual QString beginSql() const = 0;   // empty: the driver's own transaction()
    virtual QString savepointSql(const QString &name) const;
    virtual QString releaseSavepointSql(const QString &name) const;  // may be empty
    virtual QString rollbackToSavepointSql(const QString &name) const;

    // Rewrites SQL written in the original Jet style (application filters, parameter SQL,
    // statistics) for this kind. Quoted text is left alone. Jet's double-quoted strings become
    // single-quoted ones, so never pass SQL built with quoteName() through here.
    //   #yyyy-mm-dd#            -> quoted text
    //   delete * from           -> delete from
    //   select ... into T from  -> create table T as select ... from
    //   a & b                   -> concatenation
    //   now, now(), date()      -> nowText(), todayText()
    //   [name]                  -> quoteName(name)
    //   true / false            -> 1 / 0
    //   format(...)             -> the kind's Jet format function
    QString rewriteJet(const QString &sql) const;

protected:
    // Names of the Jet functions that the kind gives another name.
    virtual QString jetFunctionName(const QString &lowerName) const;
    virtual bool lowerCaseNames() const { return false; }
};

namespace Db {
// Splits a Jet date literal body ("2006-03-05", "3/5/2006", "2006-03-05 14:07:00") into ISO
// text; empty when it is no date.
QString jetDateToIso(const QString &body);
} // namespace Db
