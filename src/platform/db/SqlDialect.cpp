/*
 * Supplies the SQL wording that differs between SQLite, PostgreSQL, ODBC servers and Oracle, and
 * translates Jet SQL into it. forKind() hands out one shared object without state per kind; the
 * base class holds the common wording and the subclasses override what their server writes
 * differently. rewriteJet() cuts a statement into tokens, replaces token texts in place with what
 * the dialect's virtual methods return, and joins them again. jetDateToIso() serves it twice: the
 * tokenizer asks it whether a # opens a date, and the rewriting takes the ISO text from it.
 */
#include "platform/db/SqlDialect.h"

#include <QList>
#include <QRegularExpression>

namespace Db {

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::None: return QStringLiteral("none");
    case Kind::Library: return QStringLiteral("SQLite");
    case Kind::PostgreSql: return QStringLiteral("PostgreSQL");
    case Kind::Odbc: return QStringLiteral("ODBC");
    case Kind::Oracle: return QStringLiteral("Oracle");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so the compiler
    // can warn when a new Kind lacks a name.
    return QString();
}

// Tries the year-first form, then month/day/year, so "3/5/2006" is the fifth of March and gives
// "2006-03-05". Both patterns are anchored at both ends, which makes trailing text or a two-digit
// year no date at all. Both also number hour, minute and second as groups 4 to 6, so the code
// after the branches can read either match; keep that numbering when changing a pattern.
QString jetDateToIso(const QString &body)
{
    static const QRegularExpression iso(QStringLiteral(
        R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2}))"
        R"((?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?)?\s*$)"));
    static const QRegularExpression us(QStringLiteral(
        R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    int y = 0, m = 0, d = 0;
    QRegularExpressionMatch match = iso.match(body);
    if (match.hasMatch()) {
        y = match.captured(1).toInt();
        m = match.captured(2).toInt();
        d = match.captured(3).toInt();
    } else {
        match = us.match(body);
        if (!match.hasMatch())
            return QString();
        m = match.captured(1).toInt();
        d = match.captured(2).toInt();
        y = match.captured(3).toInt();
    }
    // The patterns check only the digits' shape; QDate turns down days such as 2006-02-30.
    const QDate date(y, m, d);
    if (!date.isValid())
        return QString();
    QString out = date.toString(QStringLiteral("yyyy-MM-dd"));
    // A body without a time stays a bare date. Missing seconds are an empty capture, which toInt()
    // reads as 0: "2006-3-5 14:07" gives "2006-03-05 14:07:00".
    if (!match.captured(4).isEmpty()) {
        const QTime t(match.captured(4).toInt(), match.captured(5).toInt(),
                      match.captured(6).toInt());
        if (!t.isValid())
            return QString();
        out += QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
    }
    return out;
}

} // namespace Db

namespace {

// ---- the dialects ------------------------------------------------------------------------

class LibraryDialect : public SqlDialect
{
public:
    Db::Kind kind() const override { return Db::Kind::Library; }
    // SQLite has no now() of its own, so the function must be registered on the connection before
    // this text runs.
    QString nowText() const override { return QStringLiteral("now()"); }
    QString todayText() const override { return QStringLiteral("substr(now(), 1, 10)"); }
    // instr compares the characters whatever the column's collation.
    QString textPosition(const QString &text, const QString &part) const override
    {
        return QStringLiteral("instr(%1, %2)").arg(text, part);
    }
    QString tableListSql() const override
    {
        // Leaves out SQLite's internal tables, sqlite_sequence among them. In a LIKE pattern the
        // underscore would be a wildcard, while substr compares it literally.
        return QStringLiteral("select name from sqlite_master where type = 'table' "
                              "and substr(name, 1, 7) <> 'sqlite_' order by name");
    }
    QString indexListSql() const override
    {
        return QStringLiteral("select name from sqlite_master where type = 'index'");
    }
    QString textType(int length) const override
    {
        // SQLite does not enforce the length, and NOCASE folds the ASCII letters only.
        return QStringLiteral("varchar(%1) COLLATE NOCASE").arg(length);
    }
    QString memoType() const override { return QStringLiteral("text COLLATE NOCASE"); }
    QString identityColumn() const override
    {
        // SQLite accepts AUTOINCREMENT only on exactly "integer PRIMARY KEY", and it is this word
        // that makes the table use sqlite_sequence, which identityStartSql() writes to.
        return QStringLiteral("integer PRIMARY KEY AUTOINCREMENT");
    }
    QString blobType() const override { return QStringLiteral("blob"); }
    // Stored as a double through Currency, so amounts read back as the four-decimal value.
    QString moneyType() const override { return QStringLiteral("real"); }
    // A first of 1000 stores 999, so the next id is 1000. The row is inserted, not updated,
    // because SQLite adds its own only at the table's first insert; run this while the table is
    // still empty.
    QStringList identityStartSql(const QString &table, const QString &,
                                 qint64 first) const override
    {
        // AUTOINCREMENT continues after the sequence row's value.
        return {QStringLiteral("insert into sqlite_sequence (name, seq) values (%1, %2)")
                    .arg(quoteText(table)).arg(first - 1)};
    }

protected:
    QString jetFunctionName(const QString &lowerName) const override
    {
        // LEFT and RIGHT are join words to SQLite's parser.
        if (lowerName == QLatin1String("left") || lowerName == QLatin1String("right"))
            return QStringLiteral("jet_") + lowerName;
        // An empty result tells rewriteJet() to keep the name as written.
        return QString();
    }

public:
    // IMMEDIATE takes the write lock at once, so two tills never both read and then fail
    // to upgrade halfway through a bill.
    QString beginSql() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
};

// Text columns are of type citext, so the database needs that extension before tables are created.
class PostgreSqlDialect : public SqlDialect
{
public:
    Db::Kind kind() const override { return Db::Kind::PostgreSql; }
    QString nowText() const override
    {
        return QStringLiteral("to_char(localtimestamp(0), 'YYYY-MM-DD HH24:MI:SS')");
    }
    QString todayText() const override
    {
        return QStringLiteral("to_char(current_date, 'YYYY-MM-DD')");
    }
    QString tableListSql() const override
    {
        // Only the current schema counts, and 'BASE TABLE' leaves out the views.
        return QStringLiteral("select table_name from information_schema.tables "
                              "where table_schema = current_schema() "
                              "and table_type = 'BASE TABLE' order by table_name");
    }
    QString indexListSql() const override
    {
        return QStringLiteral("select indexname from pg_indexes "
                              "where schemaname = current_schema()");
    }
    // citext takes no length, so the argument is dropped and the server does not cut or refuse
    // longer text.
    QString textType(int) const override { return QStringLiteral("citext"); }
    // As plain text: citext's own strpos ignores case.
    QString textPosition(const QString &text, const QString &part) const override
    {
        return QStringLiteral("strpos(cast(%1 as text), cast(%2 as text))").arg(text, part);
    }
    QString memoType() const override { return QStringLiteral("citext"); }
    QString identityColumn() const override
    {
        // "By default" lets an insert bring its own id, which "always" would refuse. Such an
        // insert does not move the sequence forward.
        return QStringLiteral("integer generated by default as identity primary key");
    }
    QString floatType() const override { return QStringLiteral("double precision"); }
    QString blobType() const override { return QStringLiteral("bytea"); }
    // Exact, so that sums and round(dzl*dj,1) work on the decimal value.
    QString moneyType() const override { return QStringLiteral("numeric(19,4)"); }
    QStringList identityStartSql(const QString &table, const QString &column,
                                 qint64 first) const override
    {
        // RESTART names the next value itself, so first goes in without subtracting one.
        return {QStringLiteral("alter table %1 alter column %2 restart with %3")
                    .arg(quoteName(table), quoteName(column)).arg(first)};
    }
    QString beginSql() const override { return QStringLiteral("BEGIN"); }

protected:
    QString jetFunctionName(const QString &lowerName) const override
    {
        // PostgreSQL's own format() takes a printf-style template.
        if (lowerName == QLatin1String("format"))
            return QStringLiteral("jet_format");
        return QString();
    }
    // PostgreSQL folds unquoted names to lower case but takes quoted ones literally. Lowering them
    // in quoteName() makes "Shop" in quotes find the table that was created as plain Shop.
    bool lowerCaseNames() const override { return true; }
};

// SQL Server through FreeTDS, and any other ODBC server.
class OdbcDialect : public SqlDialect
{
public:
    Db::Kind kind() const override { return Db::Kind::Odbc; }
    QString nowText() const override
    {
        // Style 120 is yyyy-mm-dd hh:mi:ss, 19 characters long; todayText() keeps the first ten,
        // the date.
        return QStringLiteral("convert(varchar(19), getdate(), 120)");
    }
    QString todayText() const override
    {
        return QStringLiteral("convert(varchar(10), getdate(), 120)");
    }
    QString concat(const QStringList &expressions) const override
    {
        // This also decides what rewriteJet() puts in place of Jet's &.
        return expressions.join(QStringLiteral(" + "));
    }
    QString quoteName(const QString &name) const override
    {
        QString n = name;
        // Only the closing bracket needs doubling: a]b becomes [a]]b].
        return QLatin1Char('[') + n.replace(QLatin1Char(']'), QLatin1String("]]"))
            + QLatin1Char(']');
    }
    QString tableListSql() const override { return QString(); }
    QString indexListSql() const override { return QStringLiteral("select name from sys.indexes"); }
    QString textType(int length) const override
    {
        return QStringLiteral("nvarchar(%1)").arg(length);
    }
    QString memoType() const override { return QStringLiteral("nvarchar(max)"); }
    QString identityColumn() const override
    {
        return QStringLiteral("int IDENTITY(1,1) PRIMARY KEY");
    }
    QString blobType() const override { return QStringLiteral("image"); }
    QStringList identityStartSql(const QString &table, const QString &,
                                 qint64 first) const override
    {
        return {QStringLiteral("DBCC CHECKIDENT (%1, RESEED, %2)")
                    .arg(quoteText(table)).arg(first - 1)};
    }
    QString beginSql() const override { return QString(); }
    QString savepointSql(const QString &name) const override
    {
        return QStringLiteral("SAVE TRANSACTION ") + name;
    }
    // SQL Server has no statement that releases a savepoint, so there is nothing to run.
    QString releaseSavepointSql(const QString &) const override { return QString(); }
    QString rollbackToSavepointSql(const QString &name) const override
    {
        return QStringLiteral("ROLLBACK TRANSACTION ") + name;
    }
};

class OracleDialect : public SqlDialect
{
public:
    Db::Kind kind() const override { return Db::Kind::Oracle; }
    QString boolTest(bool value) const override
    {
        // Flags are char(1) on this kind, see flagType(), so the test compares with text instead
        // of a number.
        return value ? QStringLiteral("='1'") : QStringLiteral("='0'");
    }
    QString nowText() const override
    {
        return QStringLiteral("to_char(sysdate, 'YYYY-MM-DD HH24:MI:SS')");
    }
    QString todayText() const override
    {
        return QStringLiteral("to_char(sysdate, 'YYYY-MM-DD')");
    }
    QString quoteName(const QString &name) const override
    {
        // Oracle stores unquoted names in upper case and matches quoted ones exactly, so shop must
        // be written "SHOP".
        return SqlDialect::quoteName(name.toUpper());
    }
    QString tableListSql() const override { return QStringLiteral("select TName from tab"); }
    QString indexListSql() const override
    {
        return QStringLiteral("select index_name from user_indexes");
    }
    bool programSuppliesIdentity() const override { return true; }
    QString textType(int length) const override
    {
        return QStringLiteral("varchar2(%1)").arg(length);
    }
    QString memoType() const override { return QStringLiteral("clob"); }
    // A plain key that nothing fills by itself: as programSuppliesIdentity() says, the insert must
    // bring the id, which nextIdSql() computes.
    QString identityColumn() const override { return QStringLiteral("integer PRIMARY KEY"); }
    QString flagType() const override { return QStringLiteral("char(1)"); }
    QString moneyType() const override { return QStringLiteral("number(19,4)"); }
    QString blobType() const override { return QStringLiteral("blob"); }
    // Oracle opens a transaction with the first changing statement and has no command for it.
    QString beginSql() const override { return QString(); }
    QString releaseSavepointSql(const QString &) const override { return QString(); }
};

// ---- the Jet tokenizer --------------------------------------------------------------------

enum class Tok { Space, Text, DQuoted, Bracket, Hash, Word, Number, Punct };

// The text includes the delimiters, so joining the tokens in order gives back the statement.
// Clearing a text removes the piece from the output while the indexes of the others stay valid.
struct Token {
    Tok type;
    QString text;
};

// Letters of any script count, so a Chinese table or column name is one word.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Puts each character into exactly one token, blanks included. As j starts at i + 1, every round
// moves forward even on characters it does not know.
QList<Token> tokenize(const QString &sql)
{
    QList<Token> out;
    const int n = sql.size();
    int i = 0;
    // Reads a quoted piece ending in `close`, where a doubled close stands for itself.
    auto quoted = [&](QChar close) {
        int j = i + 1;
        while (j < n) {
            if (sql.at(j) == close) {
                // In 'it''s' the pair in the middle is stepped over and the piece ends after the
                // last quote, so the whole literal is one token.
                if (j + 1 < n && sql.at(j + 1) == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;   // unterminated: the rest is the literal
    };
    while (i < n) {
        const QChar c = sql.at(i);
        int j = i + 1;
        Tok type = Tok::Punct;
        if (c.isSpace()) {
            while (j < n && sql.at(j).isSpace())
                ++j;
            type = Tok::Space;
        } else if (c == QLatin1Char('\'')) {
            j = quoted(c);
            type = Tok::Text;
        } else if (c == QLatin1Char('"')) {
            j = quoted(c);
            type = Tok::DQuoted;
        } else if (c == QLatin1Char('[')) {
            j = sql.indexOf(QLatin1Char(']'), i + 1);
            j = j < 0 ? n : j + 1;
            type = Tok::Bracket;
        } else if (c == QLatin1Char('#')) {
            const int close = sql.indexOf(QLatin1Char('#'), i + 1);
            // A # opens a literal only when the text up to the next # is a date. Otherwise it
            // becomes a single Punct token and scanning goes on right behind it, so the next # can
            // still open one.
            if (close > 0 && !Db::jetDateToIso(sql.mid(i + 1, close - i - 1)).isEmpty()) {
                j = close + 1;
                type = Tok::Hash;
            }
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql.at(i + 1).isDigit())) {
            // Letters are taken along, which keeps 1e5 or a name starting with a digit in one
            // piece. 1e-5 falls into three tokens that join again unchanged.
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('.')))
                ++j;
            type = Tok::Number;
        } else if (isWordChar(c)) {
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            type = Tok::Word;
        } else {
            static const QStringList pairs = {QStringLiteral("<>"), QStringLiteral("<="),
                                              QStringLiteral(">="), QStringLiteral("||"),
                                              QStringLiteral("!=")};
            if (pairs.contains(sql.mid(i, 2)))
                j = i + 2;
        }
        out.append({type, sql.mid(i, j - i)});
        i = j;
    }
    return out;
}

// Testing the type as well keeps quoted text or a bracketed name from passing for a keyword.
bool isWord(const Token &t, const char *word)
{
    return t.type == Tok::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token &t, const char *p)
{
    return t.type == Tok::Punct && t.text == QLatin1String(p);
}

// Index of the next token that is not blank, or -1.
int nextSolid(const QList<Token> &toks, int from)
{
    for (int k = from; k < toks.size(); ++k) {
        if (toks.at(k).type != Tok::Space)
            return k;
    }
    return -1;
}

// Mirror of nextSolid(). A start of -1 skips the loop and gives -1, so rewriteJet() can pass k - 1
// for the first token.
int prevSolid(const QList<Token> &toks, int from)
{
    for (int k = from; k >= 0; --k) {
        if (toks.at(k).type != Tok::Space)
            return k;
    }
    return -1;
}

} // namespace

// ---- SqlDialect ----------------------------------------------------------------------------

const SqlDialect &SqlDialect::forKind(Db::Kind kind)
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. None shares the SQLite dialect, which gives a caller without a connection usable
    // wording.
    static const LibraryDialect library;
    static const PostgreSqlDialect postgres;
    static const OdbcDialect odbc;
    static const OracleDialect oracle;
    switch (kind) {
    case Db::Kind::PostgreSql: return postgres;
    case Db::Kind::Odbc: return odbc;
    case Db::Kind::Oracle: return oracle;
    case Db::Kind::None:
    case Db::Kind::Library: break;
    }
    return library;
}

QString SqlDialect::boolTest(bool value) const
{
    return value ? QStringLiteral("=1") : QStringLiteral("=0");
}

QString SqlDialect::dateLiteral(const QDate &date) const
{
    // An invalid date formats as an empty string and gives the literal ''. dateTimeLiteral()
    // behaves alike.
    return quoteText(date.toString(QStringLiteral("yyyy-MM-dd")));
}

QString SqlDialect::dateTimeLiteral(const QDateTime &moment) const
{
    return quoteText(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString SqlDialect::concat(const QStringList &expressions) const
{
    return expressions.join(QStringLiteral(" || "));
}

QString SqlDialect::quoteName(const QString &name) const
{
    // The case is settled before the quotes are doubled; on PostgreSQL My"Tab becomes "my""tab".
    QString n = lowerCaseNames() ? name.toLower() : name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\""))
        + QLatin1Char('"');
}

QString SqlDialect::quoteText(const QString &value) const
{
    QString v = value;
    return QLatin1Char('\'') + v.replace(QLatin1Char('\''), QLatin1String("''"))
        + QLatin1Char('\'');
}

QString SqlDialect::nextIdSql(const QString &table, const QString &column) const
{
    // max() over an empty table is null, which coalesce turns into 0, so the first id is 1. With
    // ids 1, 2 and 7 the next is 8; gaps are not filled.
    return QStringLiteral("select coalesce(max(%1), 0) + 1 from %2")
        .arg(quoteName(column), quoteName(table));
}

QStringList SqlDialect::identityStartSql(const QString &, const QString &, qint64) const
{
    // Oracle: the program supplies id = largest + 1, which no sequence can steer.
    return {};
}

QString SqlDialect::savepointSql(const QString &name) const
{
    // The name goes in unquoted, here and in the two methods below, so it must be a plain
    // identifier and the same one in all three.
    return QStringLiteral("SAVEPOINT ") + name;
}

QString SqlDialect::releaseSavepointSql(const QString &name) const
{
    return QStringLiteral("RELEASE SAVEPOINT ") + name;
}

QString SqlDialect::rollbackToSavepointSql(const QString &name) const
{
    return QStringLiteral("ROLLBACK TO SAVEPOINT ") + name;
}

QString SqlDialect::jetFunctionName(const QString &) const
{
    return QString();
}

// Works in three passes whose order matters. The first translates single tokens, so the later two
// already find bracketed names in the dialect's quoting; then come "delete *" and "select ...
// into". Tokens are emptied or rewritten but not inserted or removed, which keeps indexes found
// earlier valid.
QString SqlDialect::rewriteJet(const QString &sql) const
{
    QList<Token> toks = tokenize(sql);
    // Joining two empty expressions leaves just the operator: || in general, + for ODBC.
    const QString concatOp = concat(QString(), QString()).trimmed();

    // Token by token.
    for (int k = 0; k < toks.size(); ++k) {
        Token &t = toks[k];
        switch (t.type) {
        case Tok::Hash:
            // Drops the two # signs. The tokenizer made this a Hash token only because the body
            // converts, so the result is not empty here.
            t.text = quoteText(Db::jetDateToIso(t.text.mid(1, t.text.size() - 2)));
            break;
        case Tok::DQuoted: {
            // An unterminated string has no closing quote to drop. The size test covers a lone
            // quote at the end of the statement, which is the opening one and leaves an empty
            // body.
            QString body = t.text.mid(1, t.text.endsWith(QLatin1Char('"')) && t.text.size() > 1
                                             ? t.text.size() - 2 : t.text.size() - 1);
            // Jet's doubled quotes are undone first, then quoteText() doubles the single ones:
            // "5"" o'clock" becomes '5" o''clock'.
            body.replace(QLatin1String("\"\""), QLatin1String("\""));
            t.text = quoteText(body);
            break;
        }
        case Tok::Bracket:
            t.text = quoteName(t.text.mid(1, t.text.size() - 2));
            break;
        case Tok::Punct:
            if (t.text == QLatin1String("&"))
                t.text = concatOp;
            break;
        case Tok::Word: {
            const int prev = prevSolid(toks, k - 1);
            if (prev >= 0 && isPunct(toks.at(prev), "."))
                break;   // a qualified column such as t.now
            // Blanks may stand before and inside the parentheses, so "now ( )" counts as an empty
            // call. The variable close is a closing parenthesis only when emptyCall holds.
            const int next = nextSolid(toks, k + 1);
            const bool call = next >= 0 && isPunct(toks.at(next), "(");
            const int close = call ? nextSolid(toks, next + 1) : -1;
            const bool emptyCall = close >= 0 && isPunct(toks.at(close), ")");
            const QString lower = t.text.toLower();
            if (lower == QLatin1String("true") || lower == QLatin1String("false")) {
                if (!call)
                    t.text = lower == QLatin1String("true") ? QStringLiteral("1")
                                                            : QStringLiteral("0");
            } else if (lower == QLatin1String("now") && (!call || emptyCall)) {
                t.text = nowText();
                if (emptyCall) {
                    // The emptied parentheses stay in the list as Punct tokens without text, which
                    // match nothing when the loop reaches them.
                    for (int r = k + 1; r <= close; ++r)
                        toks[r].text.clear();
                }
            } else if (lower == QLatin1String("date") && emptyCall) {
                // Unlike now, a bare date is left alone, as it may be a column; date with
                // arguments goes on to the renaming below.
                t.text = todayText();
                for (int r = k + 1; r <= close; ++r)
                    toks[r].text.clear();
            } else if (call) {
                // Only a word before a parenthesis is looked up, so the left of "left join" and a
                // column called format keep their names.
                const QString renamed = jetFunctionName(lower);
                if (!renamed.isEmpty())
                    t.text = renamed;
            }
            break;
        }
        default:
            break;
        }
    }

    // delete * from -> delete from
    for (int k = 0; k < toks.size(); ++k) {
        if (!isWord(toks.at(k), "delete"))
            continue;
        const int star = nextSolid(toks, k + 1);
        if (star < 0 || !isPunct(toks.at(star), "*"))
            continue;
        const int from = nextSolid(toks, star + 1);
        if (from < 0 || !isWord(toks.at(from), "from"))
            continue;
        // Empties all between the two words and puts one blank back. In "delete*from" the token
        // after delete is the star itself, which then becomes the blank.
        for (int r = k + 1; r < from; ++r)
            toks[r].text.clear();
        toks[k + 1].text = QStringLiteral(" ");
    }

    // select ... into T from ... -> create table T as select ... from ...
    const int first = nextSolid(toks, 0);
    // Looks for an into that belongs to the outermost select, before its from. The depth count
    // passes over subqueries such as (select max(x) from a) in the column list. A replaced now()
    // lost both its parentheses, so the count stays even.
    if (first >= 0 && isWord(toks.at(first), "select")) {
        int depth = 0;
        for (int k = first + 1; k < toks.size(); ++k) {
            const Token &t = toks.at(k);
            if (isPunct(t, "("))
                ++depth;
            else if (isPunct(t, ")"))
                --depth;
            if (depth != 0)
                continue;
            if (isWord(t, "from"))
                break;
            if (!isWord(t, "into"))
                continue;
            int nameEnd = nextSolid(toks, k + 1);
            if (nameEnd < 0)
                break;
            // Taken after the first pass, so [New T] is already quoted as this dialect wants it.
            QString name = toks.at(nameEnd).text;
            // a qualified name: owner.table
            while (nameEnd + 2 < toks.size() && isPunct(toks.at(nameEnd + 1), ".")) {
                // Joins parts that follow a dot without blanks; owner.table moves nameEnd from
                // owner to table.
                name += QLatin1Char('.') + toks.at(nameEnd + 2).text;
                nameEnd += 2;
            }
            for (int r = k; r <= nameEnd; ++r)
                toks[r].text.clear();
            // drop the blank left behind
            if (nameEnd + 1 < toks.size() && toks.at(nameEnd + 1).type == Tok::Space
                && k > 0 && toks.at(k - 1).type == Tok::Space)
                toks[nameEnd + 1].text.clear();
            // The prefix goes into the text of the first word: "select a into T from b" becomes
            // "create table T as select a from b".
            toks[first].text = QStringLiteral("create table ") + name + QStringLiteral(" as ")
                + toks.at(first).text;
            break;
        }
    }

    QString out;
    out.reserve(sql.size() + 16);
    // Emptied tokens add nothing, and as_const keeps the loop from detaching the list.
    for (const Token &t : std::as_const(toks))
        out += t.text;
    return out;
}
