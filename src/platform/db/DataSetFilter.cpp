/*
 * Turns filter and sort strings into SQL text plus bound values. A filter is first cut whole into
 * tokens, then a recursive descent walks them once, each level returning the SQL of its part;
 * literals go into a parameter map on the way and the text holds just their placeholders. Operands
 * carry facts about bare fields and literals up to the comparison, which may still rewrite a value
 * already bound, so the map is handed out after the parse ends. Errors leave by exception, with no
 * partial result. Sort strings take a simpler path by splitting and share the name quoting.
 */
#include "platform/db/DataSetFilter.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/JetFunctions.h"

#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <QSet>

namespace {

// A stored condition may be long: the message shows its start only.
constexpr int kShownLength = 200;

enum class Tok { End, Name, Text, Number, Date, Op, LParen, RParen, Comma };

struct Token {
    Tok type = Tok::End;
    QString text;      // name, literal value or operator (lower case for words)
    bool bracketed = false;
    int pos = 0;
};

// Being noreturn lets callers such as primary() end in a failing branch without returning a value.
[[noreturn]] void fail(const QString &filter, const QString &why)
{
    const QString shown = filter.size() > kShownLength
                              ? filter.left(kShownLength) + QStringLiteral("……")
                              : filter;
    // Both values go into one arg() call: chained calls would expand a "%1" or "%2" that happens
    // to stand in the reason or the filter.
    throw DataSetError(QStringLiteral("过滤条件错误：%1\n%2").arg(why, shown));
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Works left to right and refuses any character no branch accepts, so ";" or the dot in "T.F"
// stops here and reaches no SQL. The order of branches matters: digits are tested before names,
// because isNameChar() takes digits too.
QList<Token> tokenize(const QString &s)
{
    QList<Token> out;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        if (c == u'[') {
            // The name runs to the first "]", with no way to escape one. "[ Unit Price ]" gives
            // Unit Price, blanks inside kept and those at the ends dropped.
            const int close = int(s.indexOf(u']', i + 1));
            if (close < 0)
                fail(s, QStringLiteral("缺少“]”"));
            t.type = Tok::Name;
            t.text = s.mid(i + 1, close - i - 1).trimmed();
            t.bracketed = true;
            i = close + 1;
        } else if (c == u'\'' || c == u'"') {
            // Jet takes both quote kinds for text; the quote doubled stands for itself. The text
            // starts empty but not null: a null text binds as NULL and '' would match nothing.
            QString v(0, QChar());
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s.at(j) == c) {
                    // A doubled quote must be tested before the closing one: 'it''s' yields it's,
                    // where stopping at the first match would end the text at it. The other quote
                    // kind is an ordinary character here.
                    if (j + 1 < n && s.at(j + 1) == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                v += s.at(j++);
            }
            if (!closed)
                fail(s, QStringLiteral("引号不成对"));
            t.type = Tok::Text;
            t.text = v;
            i = j + 1;
        } else if (c == u'#') {
            const int close = int(s.indexOf(u'#', i + 1));
            if (close < 0)
                fail(s, QStringLiteral("日期缺少“#”"));
            t.type = Tok::Date;
            t.text = s.mid(i + 1, close - i - 1).trimmed();
            i = close + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s.at(i + 1).isDigit())) {
            int j = i;
            while (j < n && (s.at(j).isDigit() || s.at(j) == u'.'))
                ++j;
            t.type = Tok::Number;
            t.text = s.mid(i, j - i);
            // The scan takes any run of digits and dots, so "1.2.3" arrives as one piece and is
            // refused here.
            if (t.text.count(u'.') > 1)
                fail(s, QStringLiteral("数字有误"));
            i = j;
        } else if (isNameChar(c)) {
            int j = i;
            while (j < n && isNameChar(s.at(j)))
                ++j;
            t.type = Tok::Name;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c == u'(') {
            t.type = Tok::LParen;
            ++i;
        } else if (c == u')') {
            t.type = Tok::RParen;
            ++i;
        } else if (c == u',') {
            t.type = Tok::Comma;
            ++i;
        } else if (c == u'<' || c == u'>' || c == u'!' || c == u'=') {
            QString op(c);
            // Takes two characters where they form one operator: "<=", ">=", "!=", "==" and "<>".
            // "=>" stays two tokens, and the parser then fails on ">" where it wants a value.
            if (i + 1 < n && (s.at(i + 1) == u'=' || (c == u'<' && s.at(i + 1) == u'>')))
                op += s.at(i + 1);
            if (op == u"!")
                fail(s, QStringLiteral("无法识别“!”"));
            // The parser knows one spelling for each comparison, so "==" becomes "=" and "!="
            // becomes "<>" before it sees them.
            if (op == u"==")
                op = QStringLiteral("=");
            if (op == u"!=")
                op = QStringLiteral("<>");
            t.type = Tok::Op;
            t.text = op;
            i += int(op.size());
        } else if (c == u'+' || c == u'-' || c == u'*' || c == u'/') {
            // Two dashes start an SQL comment, which would cut off the rest of the statement. "-
            // -1" with a blank is allowed and stays apart in the output.
            if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-')
                fail(s, QStringLiteral("无法识别“--”"));
            t.type = Tok::Op;
            t.text = QString(c);
            ++i;
        } else {
            fail(s, QStringLiteral("无法识别“%1”").arg(c));
        }
        out.append(t);
    }
    // The closing End token means the list is never empty, which peek() and take() rely on when
    // they clamp to the last index.
    Token end;
    end.pos = n;
    out.append(end);
    return out;
}

// One parsed value. The sql is complete by itself; the other members describe a bare field or
// literal so that predicate() can adjust the comparison. A sum or a parenthesised group comes back
// with them unset.
struct Operand {
    QString sql;
    Field *field = nullptr;
    bool isNull = false;
    QString param;      // the parameter name of a literal
    bool textLiteral = false;
};

// Holds the state of one parse and serves for one run(). The levels go from loosest to tightest:
// or, and, not, comparison, + and -, * and /, unary minus, single value. SQL ranks these the same
// way, so the text is written without added parentheses. Tokenizing happens in the constructor,
// which can therefore throw as well.
class Parser
{
public:
    Parser(const QString &filter, const FieldLookup &lookup, const QString &prefix)
        : m_src(filter), m_lookup(lookup), m_prefix(prefix), m_toks(tokenize(filter))
    {
    }

    SqlCondition run()
    {
        SqlCondition out;
        out.sql = orExpr();
        // Without this test "a = 1) or (b = 2" would be cut to its first comparison and accepted.
        // Whatever the grammar leaves unread makes the filter fail.
        if (peek().type != Tok::End)
            fail(m_src, QStringLiteral("多余的内容"));
        // Copied after the parse, since LIKE and number comparisons replace values bound earlier.
        out.params = m_params;
        return out;
    }

private:
    // Every recursion of the descent passes one of these: "(", "not", unary "-" or a call.
    struct Nesting {
        explicit Nesting(Parser &p) : parser(p)
        {
            // The 200th level still passes and the 201st throws. The destructor gives the level
            // back, so "(a) and (b)" counts one level at a time, not two.
            if (++parser.m_depth > FilterMaxNesting)
                fail(parser.m_src,
                     QStringLiteral("嵌套超过 %1 层，无法处理").arg(FilterMaxNesting));
        }
        ~Nesting() { --parser.m_depth; }
        Parser &parser;
    };

    // Looking past the end yields the End token again, so callers need no bounds check.
    const Token &peek(int ahead = 0) const
    {
        const int k = qMin(m_at + ahead, int(m_toks.size()) - 1);
        return m_toks.at(k);
    }
    // Returns a copy and moves on. m_at may run past the last index; the clamp here and in peek()
    // keeps that harmless.
    Token take() { return m_toks.at(qMin(m_at++, int(m_toks.size()) - 1)); }
    // A bracketed name is no keyword: [or] is a field called or, while a bare OR in any letter
    // case joins conditions.
    bool isWord(const Token &t, const char *word) const
    {
        return t.type == Tok::Name && !t.bracketed
            && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // Writes the result without outer parentheses. A caller that joins it to other conditions must
    // add them, as keyPageSql() does, or an OR inside would take in its neighbours.
    QString orExpr()
    {
        QString s = andExpr();
        while (isWord(peek(), "or")) {
            take();
            s += QStringLiteral(" OR ") + andExpr();
        }
        return s;
    }
    QString andExpr()
    {
        QString s = notExpr();
        while (isWord(peek(), "and")) {
            take();
            s += QStringLiteral(" AND ") + notExpr();
        }
        return s;
    }
    QString notExpr()
    {
        if (isWord(peek(), "not")) {
            take();
            const Nesting deeper(*this);
            // Calls itself, so "not not a = 1" works, each "not" costing one nesting level. The
            // NOT covers the whole comparison after it, as in SQL.
            return QStringLiteral("NOT ") + notExpr();
        }
        return predicate();
    }

    // Reads one comparison, LIKE or null test. A second operator, as in "1 < a < 5", stays unread
    // and makes run() refuse the filter.
    QString predicate()
    {
        Operand left = sum();
        const Token &t = peek();
        if (t.type == Tok::Op && QStringList{"=", "<>", "<", ">", "<=", ">="}.contains(t.text)) {
            const QString op = take().text;
            Operand right = sum();
            // In SQL "= NULL" is true for no row, so null on either side turns into a null test:
            // "null <> F" gives "F" IS NOT NULL. Other operators keep the plain comparison with
            // NULL.
            if (left.isNull || right.isNull) {
                const Operand &other = left.isNull ? right : left;
                if (op == u"=")
                    return other.sql + QStringLiteral(" IS NULL");
                if (op == u"<>")
                    return other.sql + QStringLiteral(" IS NOT NULL");
            }
            // Called both ways round because the literal may stand on either side: F = '5' and '5'
            // = F are treated alike.
            numberAgainstField(left, right);
            numberAgainstField(right, left);
            return left.sql + u' ' + op + u' ' + right.sql;
        }
        bool negate = false;
        // Needs two tokens of lookahead: "not" is taken here only when "like" follows, otherwise
        // it stays unread and the filter fails.
        if (isWord(t, "not") && isWord(peek(1), "like")) {
            take();
            negate = true;
        }
        if (isWord(peek(), "like")) {
            take();
            Operand right = sum();
            // Changes the bound value and leaves the placeholder as it is: like 'ab*' keeps LIKE
            // :tiqf1 and tiqf1 becomes ab%. A pattern built by an expression or read from a field
            // has no parameter name and keeps its wildcards.
            if (!right.param.isEmpty()) {
                QString pattern = m_params.value(right.param).toString();
                pattern.replace(u'*', u'%').replace(u'?', u'_');
                m_params.insert(right.param, pattern);
            }
            return left.sql + (negate ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE "))
                + right.sql;
        }
        if (isWord(peek(), "is")) {
            take();
            bool no = false;
            if (isWord(peek(), "not")) {
                take();
                no = true;
            }
            if (!isWord(peek(), "null"))
                fail(m_src, QStringLiteral("“is”后应为 null"));
            take();
            return left.sql + (no ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"));
        }
        // A lone operand is passed through. This is also how a parenthesised condition gets back
        // up: primary() returns "(… OR …)" as an operand and it ends here.
        return left.sql;
    }

    // A quoted value against a number field compares as a number.
    void numberAgainstField(const Operand &fieldSide, const Operand &valueSide)
    {
        if (!fieldSide.field || !fieldSide.field->isNumeric() || !valueSide.textLiteral)
            return;
        const QString text = m_params.value(valueSide.param).toString().trimmed();
        bool ok = false;
        // Whole numbers are tried first because a double rounds large ones: '9007199254740993'
        // stays exact as an integer. '1.50' falls through to 1.5, and an empty text fails both and
        // is refused.
        const qlonglong i = text.toLongLong(&ok);
        if (ok) {
            m_params.insert(valueSide.param, i);
            return;
        }
        const double d = text.toDouble(&ok);
        if (!ok)
            fail(m_src, QStringLiteral("“%1”不是数字").arg(text));
        m_params.insert(valueSide.param, d);
    }

    Operand sum()
    {
        Operand a = term();
        while (peek().type == Tok::Op && (peek().text == u"+" || peek().text == u"-")) {
            const QString op = take().text;
            Operand b = term();
            a = combine(a, op, b);
        }
        return a;
    }
    Operand term()
    {
        Operand a = unary();
        while (peek().type == Tok::Op && (peek().text == u"*" || peek().text == u"/")) {
            const QString op = take().text;
            Operand b = unary();
            a = combine(a, op, b);
        }
        return a;
    }
    // Starts from a fresh operand so the field and literal marks are dropped: in F + 1 = '5' the
    // left side is no longer a bare field, and '5' stays bound as text.
    static Operand combine(const Operand &a, const QString &op, const Operand &b)
    {
        Operand r;
        r.sql = a.sql + u' ' + op + u' ' + b.sql;
        return r;
    }
    Operand unary()
    {
        if (peek().type == Tok::Op && peek().text == u"-") {
            take();
            const Nesting deeper(*this);
            Operand o = unary();
            // With a blank: "- -1" written "--" would start an SQL comment.
            o.sql = QStringLiteral("- ") + o.sql;
            o.field = nullptr;
            o.textLiteral = false;
            return o;
        }
        return primary();
    }

    // The counter rises with each literal, giving tiqf1, tiqf2 and so on. Two filters joined in
    // one statement need different prefixes, since each parser counts from 1.
    QString bind(const QVariant &v)
    {
        const QString name = QStringLiteral("%1%2").arg(m_prefix).arg(++m_count);
        m_params.insert(name, v);
        return name;
    }

    Operand primary()
    {
        const Token t = take();
        Operand o;
        switch (t.type) {
        case Tok::LParen: {
            const Nesting deeper(*this);
            // Starts again at the loosest level, so parentheses may hold a whole condition as well
            // as arithmetic. They are written out again, which keeps the grouping.
            o.sql = u'(' + orExpr() + u')';
            if (take().type != Tok::RParen)
                fail(m_src, QStringLiteral("括号不成对"));
            return o;
        }
        case Tok::Text:
            o.param = bind(t.text);
            o.sql = u':' + o.param;
            o.textLiteral = true;
            return o;
        case Tok::Number: {
            bool ok = false;
            const qlonglong i = t.text.toLongLong(&ok);
            // A number with a dot, or one too large for 64 bits, is bound as a double; the others
            // are bound as integers.
            o.param = bind(ok ? QVariant(i) : QVariant(t.text.toDouble()));
            o.sql = u':' + o.param;
            return o;
        }
        case Tok::Date: {
            const QString iso = jetDate(t.text);
            if (iso.isEmpty())
                fail(m_src, QStringLiteral("日期“%1”有误").arg(t.text));
            o.param = bind(iso);
            o.sql = u':' + o.param;
            return o;
        }
        case Tok::Name: {
            // Brackets turn off every special meaning below: [null] and [true] are fields, and a
            // bracketed name is not taken as a function.
            if (!t.bracketed) {
                if (t.text.compare(u"null", Qt::CaseInsensitive) == 0) {
                    o.isNull = true;
                    o.sql = QStringLiteral("NULL");
                    return o;
                }
                if (t.text.compare(u"true", Qt::CaseInsensitive) == 0
                    || t.text.compare(u"false", Qt::CaseInsensitive) == 0) {
                    o.param = bind(t.text.compare(u"true", Qt::CaseInsensitive) == 0 ? 1 : 0);
                    o.sql = u':' + o.param;
                    return o;
                }
                if (peek().type == Tok::LParen)
                    return call(t);
            }
            // Without a lookup only the shape of the condition is checked.
            if (!m_lookup) {
                o.sql = quoteSqlName(t.text);
                return o;
            }
            Field *f = m_lookup(t.text);
            if (!f)
                fail(m_src, QStringLiteral("字段“%1”不存在").arg(t.text));
            if (f->calculated())
                fail(m_src, QStringLiteral("计算字段“%1”不能用于过滤").arg(t.text));
            o.field = f;
            // Writes the field's own name, not the spelling typed, because a quoted name is case
            // sensitive on servers such as PostgreSQL.
            o.sql = quoteSqlName(f->fieldName());
            return o;
        }
        default:
            fail(m_src, QStringLiteral("缺少比较的值"));
        }
    }

    // A function of the connection (Jet names are registered there); its name is plain
    // letters, its arguments are operands again.
    Operand call(const Token &name)
    {
        // The name goes into the SQL unquoted, so this check must come before anything is written.
        if (!isFilterFunction(name.text))
            fail(m_src, QStringLiteral("不能使用函数“%1”").arg(name.text));
        take();   // (
        const Nesting deeper(*this);
        QStringList args;
        if (peek().type != Tok::RParen) {
            for (;;) {
                // An argument is a sum, so a comparison inside a call needs its own parentheses:
                // iif((a = 1), 2, 3). An empty list is accepted, but "f(1,)" fails for want of a
                // value.
                args << sum().sql;
                if (peek().type == Tok::Comma) {
                    take();
                    continue;
                }
                break;
            }
        }
        if (take().type != Tok::RParen)
            fail(m_src, QStringLiteral("括号不成对"));
        Operand o;
        o.sql = name.text + u'(' + args.join(QStringLiteral(", ")) + u')';
        return o;
    }

    // Gives yyyy-MM-dd, with hh:mm:ss added if a time was written, or an empty string for a bad
    // date. Year-first forms are tried first, and the other form puts the month first: 3/4/2024
    // becomes 2024-03-04. "2024-3-4 9:05" becomes 2024-03-04 09:05:00, the missing seconds reading
    // as 0.
    static QString jetDate(const QString &body)
    {
        static const QRegularExpression iso(
            QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
        static const QRegularExpression us(
            QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
        QRegularExpressionMatch m = iso.match(body);
        if (m.hasMatch()) {
            const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (!d.isValid())
                return {};
            QString out = d.toString(QStringLiteral("yyyy-MM-dd"));
            if (!m.captured(4).isEmpty()) {
                const QTime tm(m.captured(4).toInt(), m.captured(5).toInt(),
                               m.captured(6).toInt());
                if (!tm.isValid())
                    return {};
                out += u' ' + tm.toString(QStringLiteral("hh:mm:ss"));
            }
            return out;
        }
        m = us.match(body);
        if (m.hasMatch()) {
            const QDate d(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
            return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
        }
        return {};
    }

    QString m_src;
    FieldLookup m_lookup;   // a copy: checkFilterSyntax hands in a temporary
    QString m_prefix;
    QList<Token> m_toks;
    int m_at = 0;
    int m_count = 0;
    int m_depth = 0;
    QVariantMap m_params;
};

} // namespace

// The set is built once, on the first call, in lower case; the name asked for is lowered too, so
// both sides must stay that way.
bool isFilterFunction(const QString &name)
{
    static const QSet<QString> allowed = [] {
        QSet<QString> set;
        for (const QString &n : JetFunctions::names())
            set.insert(n.toLower());
        for (const QString &n : JetFunctions::postgresFunctionNames())
            set.insert(n.toLower());
        for (const char *n : {"iif", "abs", "round", "upper", "lower", "trim", "ltrim", "rtrim",
                              "length", "substr", "replace", "coalesce", "nullif", "ifnull"})
            set.insert(QLatin1String(n));
        return set;
    }();
    return allowed.contains(name.toLower());
}

// Without the doubling, a quote inside the name would end it early and the rest would be read as
// SQL: a"b becomes "a""b".
QString quoteSqlName(const QString &name)
{
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

SqlCondition translateFilter(const QString &filter, const FieldLookup &lookup,
                             const QString &paramPrefix)
{
    // A blank filter gives empty SQL, not a condition that is true, so callers must test for it
    // before writing WHERE.
    if (filter.trimmed().isEmpty())
        return {};
    Parser p(filter, lookup, paramPrefix);
    return p.run();
}

void checkFilterSyntax(const QString &filter)
{
    if (filter.trimmed().isEmpty())
        return;
    // The empty lookup makes primary() accept any name. A filter that passes can still fail in
    // translateFilter: on an unknown or calculated field, or on text such as 'abc' against a
    // number field.
    Parser p(filter, FieldLookup(), QStringLiteral("tiqf"));
    p.run();
}

// The lookup is called without a test and must be set. With nullsSmallest the exact wording
// matters: orderTerms() reads it back, expecting " NULLS FIRST" or " DESC NULLS LAST" after each
// name, and refuses anything else, which turns off reading by key.
QString translateSort(const QString &sort, const FieldLookup &lookup, bool nullsSmallest)
{
    QStringList parts;
    for (QString item : sort.split(u',', Qt::SkipEmptyParts)) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        QString dir;
        // The direction must follow a blank, so a field called desc can be sorted by. It is cut
        // off before the brackets, since "[F] DESC" ends in "]" only afterwards; "[unit desc]"
        // keeps its name whole.
        static const QRegularExpression tail(QStringLiteral("\\s+(asc|desc)$"),
                                             QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = tail.match(item);
        if (m.hasMatch()) {
            dir = m.captured(1).toUpper();
            item = item.left(m.capturedStart()).trimmed();
        }
        if (item.startsWith(u'[') && item.endsWith(u']'))
            item = item.mid(1, item.size() - 2).trimmed();
        Field *f = lookup(item);
        if (!f)
            throw DataSetError(QStringLiteral("排序字段“%1”不存在").arg(item));
        if (f->calculated())
            throw DataSetError(QStringLiteral("计算字段“%1”不能排序").arg(item));
        QString term = quoteSqlName(f->fieldName());
        if (dir == u"DESC")
            term += nullsSmallest ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" DESC");
        else if (nullsSmallest)
            term += QStringLiteral(" NULLS FIRST");
        parts << term;
    }
    return parts.join(QStringLiteral(", "));
}
