/*
 * Converts column values between their stored form, the types the program works with and the text
 * shown or typed. A declared column type becomes a FieldKind, and that kind selects the branch in
 * the FieldValue functions. A Field caches no value: its getters and setters pass through the data
 * set m_ds at m_index, and so concern the set's current record. Typed text goes through
 * setAsString and fromText to setValue, except for money, which is handed on as text; shown text
 * comes back through displayText. Conversion failures that concern the user are raised as
 * DataSetError.
 */
#include "platform/db/Field.h"

#include "platform/db/DataSet.h"
#include "platform/db/SqlDialect.h"
#include "platform/settings/SafeFile.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Currency.h"
#include "platform/text/StoredDate.h"

#include <QFile>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

bool isNumericKind(FieldKind k)
{
    switch (k) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::BCD:
        return true;
    default:
        return false;
    }
}

// Memo kinds count as blobs here although they hold text. Bytes and VarBytes do not count, even
// though displayText shows the same "(BLOB)" placeholder for them.
bool isBlobKind(FieldKind k)
{
    switch (k) {
    case FieldKind::Blob:
    case FieldKind::Graphic:
    case FieldKind::TypedBinary:
    case FieldKind::Memo:
    case FieldKind::FmtMemo:
        return true;
    default:
        return false;
    }
}

// Worked through for "varchar(30) not null": the text is upper-cased, 30 is taken as the size,
// everything from the parenthesis on is cut, and "VARCHAR" is looked up. A type that is not in the
// table gives Unknown, but the size is still reported.
FieldKind kindFromDeclaredType(const QString &declared, int *size)
{
    QString t = declared.trimmed().toUpper();
    int n = 0;
    // Only the first number counts, so "numeric(19,4)" reports 19. A type without a number reports
    // 0, which textSizeRefusal treats as no limit.
    static const QRegularExpression paren(QStringLiteral("\\(\\s*(\\d+)"));
    const QRegularExpressionMatch m = paren.match(t);
    if (m.hasMatch())
        n = m.captured(1).toInt();
    const int p = int(t.indexOf(u'('));
    if (p >= 0)
        t = t.left(p).trimmed();
    // Collations and constraints may follow the type name.
    t = t.section(u' ', 0, 1);
    // Two words are kept for names such as "DOUBLE PRECISION". When the second word begins a
    // constraint it is dropped: "INTEGER PRIMARY KEY" is first cut to "INTEGER PRIMARY" and then
    // to "INTEGER".
    if (t.endsWith(QLatin1String(" COLLATE")) || t.endsWith(QLatin1String(" NOT"))
        || t.endsWith(QLatin1String(" PRIMARY")) || t.endsWith(QLatin1String(" DEFAULT")))
        t = t.section(u' ', 0, 0);
    if (size)
        *size = n;
    // The keys are upper case to match t, and the table is built once, on the first call.
    static const QHash<QString, FieldKind> map = {
        {"VARCHAR", FieldKind::String},        {"CHARACTER VARYING", FieldKind::String},
        {"TEXT", FieldKind::String},           {"STRING", FieldKind::String},
        {"CITEXT", FieldKind::String},         {"VARCHAR2", FieldKind::String},
        {"NVARCHAR", FieldKind::WideString},   {"NVARCHAR2", FieldKind::WideString},
        {"NCHAR VARYING", FieldKind::WideString},
        {"CHAR", FieldKind::FixedChar},        {"CHARACTER", FieldKind::FixedChar},
        {"NCHAR", FieldKind::FixedChar},       {"BPCHAR", FieldKind::FixedChar},
        {"SMALLINT", FieldKind::SmallInt},     {"INT2", FieldKind::SmallInt},
        {"SHORT", FieldKind::SmallInt},
        {"INTEGER", FieldKind::Integer},       {"INT", FieldKind::Integer},
        {"INT4", FieldKind::Integer},          {"LONG", FieldKind::Integer},
        {"MEDIUMINT", FieldKind::Integer},
        {"WORD", FieldKind::Word},             {"BYTE", FieldKind::Word},
        {"TINYINT", FieldKind::Word},
        {"BIGINT", FieldKind::LargeInt},       {"INT8", FieldKind::LargeInt},
        {"COUNTER", FieldKind::AutoInc},       {"AUTOINCREMENT", FieldKind::AutoInc},
        {"SERIAL", FieldKind::AutoInc},        {"IDENTITY", FieldKind::AutoInc},
        {"BIT", FieldKind::Boolean},           {"BOOLEAN", FieldKind::Boolean},
        {"BOOL", FieldKind::Boolean},          {"YESNO", FieldKind::Boolean},
        {"LOGICAL", FieldKind::Boolean},
        {"FLOAT", FieldKind::Float},           {"DOUBLE", FieldKind::Float},
        {"DOUBLE PRECISION", FieldKind::Float}, {"REAL", FieldKind::Float},
        {"SINGLE", FieldKind::Float},          {"FLOAT4", FieldKind::Float},
        {"FLOAT8", FieldKind::Float},
        {"MONEY", FieldKind::Currency},        {"CURRENCY", FieldKind::Currency},
        {"SMALLMONEY", FieldKind::Currency},
        {"DECIMAL", FieldKind::BCD},           {"NUMERIC", FieldKind::BCD},
        {"NUMBER", FieldKind::BCD},
        {"DATE", FieldKind::Date},             {"TIME", FieldKind::Time},
        {"DATETIME", FieldKind::DateTime},     {"TIMESTAMP", FieldKind::DateTime},
        {"SMALLDATETIME", FieldKind::DateTime},
        {"BINARY", FieldKind::Bytes},          {"VARBINARY", FieldKind::VarBytes},
        {"MEMO", FieldKind::Memo},             {"LONGTEXT", FieldKind::Memo},
        {"NTEXT", FieldKind::Memo},            {"CLOB", FieldKind::Memo},
        {"LONGCHAR", FieldKind::Memo},
        {"FMTMEMO", FieldKind::FmtMemo},       {"RICHTEXT", FieldKind::FmtMemo},
        {"BLOB", FieldKind::Blob},             {"LONGBINARY", FieldKind::Blob},
        {"BYTEA", FieldKind::Blob},            {"OLEOBJECT", FieldKind::Blob},
        {"IMAGE", FieldKind::Graphic},         {"GRAPHIC", FieldKind::Graphic},
        {"PICTURE", FieldKind::Graphic},       {"TYPEDBINARY", FieldKind::TypedBinary},
    };
    // Both words are tried before the first alone, so "CHARACTER VARYING" becomes String and not
    // FixedChar, while "TIMESTAMP WITHOUT" still finds "TIMESTAMP".
    auto it = map.find(t);
    if (it == map.end())
        it = map.find(t.section(u' ', 0, 0));
    if (it == map.end())
        return FieldKind::Unknown;
    FieldKind k = it.value();
    // Libraries declare memo columns as plain "text" and short texts with their length.
    if (k == FieldKind::String && t == QLatin1String("TEXT") && n == 0)
        k = FieldKind::Memo;
    return k;
}

QVariant RowView::value(int fieldIndex) const
{
    return m_ds.cellValue(m_row, fieldIndex);
}

// An unknown name gives an invalid QVariant and no error, so to the caller a misspelled name looks
// like an empty cell.
QVariant RowView::value(const QString &fieldName) const
{
    const int i = m_ds.fieldIndex(fieldName);
    return i < 0 ? QVariant() : m_ds.cellValue(m_row, i);
}

// An alignment set explicitly wins over the kind's default; the separate flag is what tells a
// chosen left alignment from none chosen.
Qt::Alignment Field::Alignment() const
{
    if (m_alignmentSet)
        return m_alignment;
    return isNumericKind(m_kind) ? Qt::AlignRight : Qt::AlignLeft;
}

QVariant Field::value() const
{
    return m_ds->currentValue(m_index);
}

void Field::setValue(const QVariant &value)
{
    m_ds->setCurrentValue(m_index, value);
}

// Both an invalid variant and a typed null count as null.
bool Field::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

QString Field::asString() const
{
    return FieldValue::toText(m_kind, value());
}

QString Field::invalidValueText(const QString &text) const
{
    QString wanted;
    switch (m_kind) {
    case FieldKind::Date: wanted = QStringLiteral("日期"); break;
    case FieldKind::Time: wanted = QStringLiteral("时间"); break;
    case FieldKind::DateTime: wanted = QStringLiteral("日期时间"); break;
    case FieldKind::Boolean: wanted = QStringLiteral("是否值"); break;
    default: wanted = isNumeric() ? QStringLiteral("数字") : QStringLiteral("值");
    }
    // arg() with several strings fills all places in one pass, so a "%2" typed by the user is
    // shown as it is and not taken for a place marker.
    if (m_label.isEmpty())
        return QStringLiteral("“%1”不是有效的%2").arg(text, wanted);
    return QStringLiteral("“%1”不是“%2”的有效%3").arg(text, m_label, wanted);
}

// Returns a message only for a value that is a number but lies outside what Currency holds. An
// empty result means there is no range complaint, not that the value is valid: null, other types
// and text that is no number also give an empty result.
QString Field::moneyRangeRefusal(const QVariant &value) const
{
    if (!value.isValid() || value.isNull() || !isMoney())
        return {};
    QString shown;
    switch (value.typeId()) {
    case QMetaType::QString: {
        shown = value.toString().trimmed();
        QString plain = shown;
        plain.remove(u',').remove(u'￥').remove(u'¥');
        Currency c;
        bool number = false;
        plain.toDouble(&number);
        if (plain.isEmpty() || Currency::tryParse(plain, &c) || !number)
            return {};
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return {};
        // fromDouble is called only for its range check: returning normally means the amount fits,
        // and its ConversionError leads on to the message below.
        try {
            Currency::fromDouble(d);
            return {};
        } catch (const ConversionError &) {
        }
        shown = FieldValue::toText(FieldKind::Float, value);
        break;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        // The limits are divided down to whole units instead of multiplying n by Scale, because
        // that product could overflow for a large n.
        bool fits = false;
        const qlonglong n = value.toLongLong(&fits);
        if (fits && n <= Currency::highest().raw() / Currency::Scale
            && n >= Currency::lowest().raw() / Currency::Scale)
            return {};
        shown = value.toString();
        break;
    }
    default:
        return {};
    }
    return QStringLiteral("“%1”的值“%2”超出了金额的范围（%3至%4）")
        .arg(DisplayLabel(), shown, Currency::lowest().toString(),
             Currency::highest().toString());
}

// The limit applies to the three short text kinds with a positive size; memo kinds, values that
// are not strings and fields without a size pass unchecked.
QString Field::textSizeRefusal(const QVariant &value) const
{
    if (m_size <= 0 || value.typeId() != QMetaType::QString
        || (m_kind != FieldKind::String && m_kind != FieldKind::WideString
            && m_kind != FieldKind::FixedChar))
        return {};
    // With a limit of 10, ten characters outside the basic plane have size() 20 but only 10 code
    // points, so they are accepted. The UTF-16 length is never the smaller of the two, so the
    // costlier toUcs4() runs only when that length is over the limit.
    const QString text = value.toString();
    // Characters as a server counts them: a pair of UTF-16 units is one.
    if (text.size() <= m_size || text.toUcs4().size() <= m_size)
        return {};
    return QStringLiteral("【%1】字段最多%2个字符,请检查!").arg(DisplayLabel()).arg(m_size);
}

void Field::setAsString(const QString &text)
{
    // An amount is read from the text itself, which says whether it lies in money's range;
    // the set converts it as it converts any text given to a field.
    if (isMoney()) {
        setValue(text);
        return;
    }
    // Clearing the text of a number, date or boolean field means null, whereas a text field keeps
    // the empty string as a value of its own.
    if (text.isEmpty() && m_kind != FieldKind::String && m_kind != FieldKind::WideString
        && m_kind != FieldKind::FixedChar && m_kind != FieldKind::Memo
        && m_kind != FieldKind::FmtMemo) {
        setValue(QVariant());
        return;
    }
    bool ok = true;
    const QVariant v = FieldValue::fromText(m_kind, text, &ok);
    // The throw comes before setValue, so a refused text leaves the field's value as it was.
    if (!ok)
        throw DataSetError(invalidValueText(text));
    setValue(v);
}

// An amount is rounded to the nearest whole unit (2.5 gives 3). For other kinds a value that
// cannot be converted gives 0, as QVariant does.
qint64 Field::asInteger() const
{
    const QVariant v = value();
    if (m_kind == FieldKind::Currency)
        return qRound64(Currency::fromVariant(v).toDouble());
    return v.toLongLong();
}

// A Float or BCD column is money only when it is marked so or its declared type says so; the two
// flags have no effect on integer or text kinds.
bool Field::isMoney() const
{
    if (m_kind == FieldKind::Currency)
        return true;
    if (m_kind != FieldKind::Float && m_kind != FieldKind::BCD)
        return false;
    return m_moneyMarked || m_declaredMoney;
}

// "real", "numeric(19,4)" and "decimal(18, 2)" match; "float", "numeric(10,0)" and "numeric(12,6)"
// do not, because the scale must be a single digit from 2 to 4. The word boundary keeps a longer
// name that merely starts with "real" from matching.
void Field::setDeclared(const QString &declared)
{
    m_declared = declared;
    // Libraries keep money as "real" and other floats as "float"; servers as numeric(19,4).
    // Read once: every value given to the field asks.
    static const QRegularExpression money(
        QStringLiteral("^\\s*(?:real\\b|(?:numeric|decimal|number)"
                       "\\s*\\(\\s*\\d+\\s*,\\s*[2-4]\\s*\\))"),
        QRegularExpression::CaseInsensitiveOption);
    m_declaredMoney = money.match(declared).hasMatch();
}

double Field::asFloat() const
{
    return value().toDouble();
}

Currency Field::asCurrency() const
{
    return FieldValue::toCurrency(value());
}

void Field::setAsCurrency(const Currency &v)
{
    setValue(QVariant::fromValue(v));
}

QDate Field::asDate() const
{
    return dateOf(value());
}

// The test for QString has to stand before the cast of constData(), since the pointer leads to a
// QString only for that type; && guarantees the order. A string in another form falls through to
// QVariant's own conversion.
QDate Field::dateOf(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // The text the program stores, read without the general parser (which reads it alike):
    // a whole-set command asks this of every row.
    if (QDate stored; v.metaType().id() == QMetaType::QString
                      && StoredDate::parse(*static_cast<const QString *>(v.constData()), &stored))
        return stored;
    return v.toDate();
}

// A bare date becomes the first moment of that day, which is later than 00:00 where a clock change
// skips midnight.
QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return v.toDateTime();
}

// QVariant::toBool() takes only an empty text, "0" and "false" as false, so a stored "f" or "no"
// would read as true. fromStorage knows those words as well; a null gives false.
bool Field::asBoolean() const
{
    return FieldValue::fromStorage(FieldKind::Boolean, value()).toBool();
}

QByteArray Field::asBytes() const
{
    return value().toByteArray();
}

QString Field::displayText() const
{
    // Without a current row there is nothing to show, unless an edit is in progress, whose values
    // can still be read.
    if (m_ds->currentRow() < 0 && !m_ds->isEditing())
        return {};
    // A calculated field takes its text from the set, and m_format is not applied here.
    if (m_calc)
        return m_ds->cellText(m_ds->currentRow(), m_index);
    return FieldValue::displayText(m_kind, value(), m_format);
}

void Field::loadFromFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DataSetError(QStringLiteral("无法读取文件：%1").arg(path));
    const QByteArray bytes = f.readAll();
    // readAll() returns whatever it got before a failure, so the error state is checked
    // afterwards; otherwise a partly read file would be stored as the whole.
    if (f.error() != QFileDevice::NoError)
        throw DataSetError(QStringLiteral("无法读取文件：%1").arg(path));
    setValue(bytes);
}

// A null field yields an empty byte array, which is passed on for writing like any other content.
void Field::saveToFile(const QString &path) const
{
    if (!WriteFileAtomically(path, asBytes()))
        throw DataSetError(QStringLiteral("无法写入文件：%1").arg(path));
}

namespace FieldValue {

// Every form a date or date-time text may take, in Qt's general parser.
static QDateTime parseDateTimeForms(const QString &s)
{
    static const QStringList formats = {
        QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-dd hh:mm"),
        QStringLiteral("yyyy-MM-ddThh:mm:ss"), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"),
        QStringLiteral("yyyy/M/d h:mm:ss"),    QStringLiteral("yyyy/M/d h:mm"),
    };
    // A format has to match the whole text, so the order of the list matters little and a text
    // with an unexpected tail passes on to the steps below.
    for (const QString &f : formats) {
        const QDateTime d = QDateTime::fromString(s, f);
        if (d.isValid())
            return d;
    }
    // Only the first ten characters are read, so a text such as "2026-01-05T09:30:00Z", which no
    // format above matches, becomes the start of that day and loses its time.
    const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        return d.startOfDay();
    const QDate d2 = QDate::fromString(s, QStringLiteral("yyyy/M/d"));
    if (d2.isValid())
        return d2.startOfDay();
    // The other forms a library may hold ("2026-1-5", "3/7/2026 9:30"), read as the class
    // tree and the Jet date functions read them.
    QDate date;
    QTime time;
    if (StoredDate::parse(Db::jetDateToIso(s), &date, &time))
        return QDateTime(date, time);
    return QDateTime();
}

// The stored forms first: most values are one of them, and a date needs no local time.
static QDate parseDate(const QString &s)
{
    QDate d;
    if (StoredDate::parse(s, &d))
        return d;
    const QDateTime dt = parseDateTimeForms(s);
    return dt.isValid() ? dt.date() : QDate();
}

static QDateTime parseDateTime(const QString &s)
{
    QDate d;
    QTime t;
    if (StoredDate::parse(s, &d, &t)) {
        // A local time the clock skips (a change to summer time) is left to the general
        // parser, which decides what it becomes.
        const QDateTime dt(d, t);
        // Where clocks jump from 02:00 to 03:00, a stored 02:30 does not come back from QDateTime
        // unchanged, so this comparison fails for it.
        if (dt.date() == d && dt.time() == t)
            return dt;
    }
    return parseDateTimeForms(s);
}

// Gives a raw column value the type its kind calls for. Text that cannot be read as a date or time
// is returned as stored, so callers must be ready for a string in a date field; the content is
// kept and can still be shown.
QVariant fromStorage(FieldKind kind, const QVariant &stored)
{
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    const int type = stored.metaType().id();
    switch (kind) {
    case FieldKind::Date:
        if (type == QMetaType::QString) {
            const QDate d = parseDate(stored.toString());
            return d.isValid() ? QVariant(d) : stored;
        }
        if (type == QMetaType::QDateTime)
            return stored.toDateTime().date();
        return stored;
    case FieldKind::DateTime:
        if (type == QMetaType::QString) {
            const QDateTime d = parseDateTime(stored.toString());
            return d.isValid() ? QVariant(d) : stored;
        }
        if (type == QMetaType::QDate)
            return stored.toDate().startOfDay();
        return stored;
    case FieldKind::Time:
        if (type == QMetaType::QString) {
            const QString s = stored.toString();
            QTime t = QTime::fromString(s, QStringLiteral("hh:mm:ss"));
            if (!t.isValid())
                t = QTime::fromString(s, QStringLiteral("hh:mm"));
            return t.isValid() ? QVariant(t) : stored;
        }
        return stored;
    case FieldKind::Boolean:
        if (type == QMetaType::QString) {
            // Only the listed words and blank text are false; any other text counts as true, for
            // example "1", "-1" or "t".
            const QString s = stored.toString().trimmed().toLower();
            return !(s.isEmpty() || s == u"0" || s == u"false" || s == u"f" || s == u"no");
        }
        return stored.toBool();
    default:
        return stored;
    }
}

// A double in decimal digits: the shortest that read back as it, without an exponent
// ("90000000000000", not "9e+13") except far from any amount.
static QString plainNumberText(double d)
{
    const double a = std::fabs(d);
    // Zero is exempted from the lower bound, so it is written as a plain number. NaN, infinities
    // and extreme magnitudes take QVariant's form, which may contain an exponent.
    if (!std::isfinite(d) || (a != 0 && (a < 1e-7 || a >= 1e21)))
        return QVariant(d).toString();
    return FormatNumberMask(QString(), d);
}

// A decimal text without its sign "+", leading zeros, trailing zeros of its fraction and a
// point without decimals ("0090.0100" gives "90.01", "-0.00" gives "0").
static QString shortestDigits(QString t)
{
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    const bool negative = t.startsWith(u'-');
    if (negative)
        t.remove(0, 1);
    // Trailing zeros are cut only behind a decimal point; without this test "100" would shrink to
    // "1".
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    // A zero directly before the point stays, so "00.5" ends as "0.5".
    while (t.size() > 1 && t.startsWith(u'0') && t.at(1) != u'.')
        t.remove(0, 1);
    // A text such as ".0" has lost all its characters by now and stands for zero.
    if (t.isEmpty())
        t = QStringLiteral("0");
    return negative && t != u"0" ? u'-' + t : t;
}

// A number of a float or decimal column as the grid shows it. A decimal column's double gives
// back the server's digits: they are shown whole. A float's shows fifteen digits, which hide a
// calculation's remainder (0.1 + 0.2 shows 0.3), unless its shortest form is an amount of at
// most four decimals that fifteen digits would cut ("90000000000000.02").
static QString shownNumber(FieldKind kind, double d)
{
    if (kind == FieldKind::BCD)
        return plainNumberText(d);
    // Where fifteen digits are written without an exponent and the shortest digits that read
    // back as the double are no more than fifteen, the two are the same text: the shortest
    // are found without writing fifteen and reading them back, which large exports felt.
    const double a = std::fabs(d);
    // These are the bounds within which the 'g' format with 15 digits writes no exponent. Zero
    // lies below them and takes the slower path.
    if (a >= 1e-4 && a < 1e15) {
        char digits[64];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, d,
                                                std::chars_format::fixed);
        if (error == std::errc()) {
            // Counts digits from the first nonzero one, skipping the sign and the point: 0.0125
            // has three and is returned at once. 0.1 + 0.2 is 0.30000000000000004 with seventeen,
            // so it goes on to the fifteen-digit form.
            int significant = 0;
            bool leading = true;
            for (const char *p = digits; p != end; ++p) {
                if (*p < '0' || *p > '9' || (leading && *p == '0'))
                    continue;
                leading = false;
                ++significant;
            }
            if (significant <= 15)
                return QString::fromLatin1(digits, end - digits);
        }
    }
    const QString fifteen = QString::number(d, 'g', 15);
    // Fifteen digits that read back as the same double hide nothing. NaN and infinities also stop
    // here, since the decimal test below makes no sense for them.
    if (!std::isfinite(d) || fifteen.toDouble() == d)
        return fifteen;
    const QString shortest = plainNumberText(d);
    // 90000000000000.02 has sixteen digits but only two decimals, so it is shown whole. The sum
    // 0.30000000000000004 has seventeen decimals, so it counts as a calculation's remainder and
    // shows as 0.3.
    const qsizetype dot = shortest.indexOf(u'.');
    const bool amount = !shortest.contains(u'e') && (dot < 0 || shortest.size() - dot - 1 <= 4);
    return amount ? shortest : fifteen;
}

// "yyyy-MM-dd", with " hh:mm:ss" for a valid time, as QDate::toString() writes it for a
// four-digit year: the general formatter's cost showed on large exports.
static bool fourDigitYear(QDate d)
{
    // isoText writes exactly four year digits, so every caller checks this first: the year 10000
    // would lose its leading 1. Other years go through Qt's formatter.
    return d.isValid() && d.year() >= 1000 && d.year() <= 9999;
}

static QString isoText(QDate d, QTime t)
{
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    // Nineteen units are exactly the length of "yyyy-MM-dd hh:mm:ss"; there is no terminator, so
    // the length is passed to QString, which copies the characters.
    char16_t text[19];
    // Fills the digits from the right and pads with zeros: put(5, 3, 2) writes '3' at 6 and then
    // '0' at 5.
    const auto put = [&text](int at, int number, int digits) {
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            text[at + i] = char16_t(u'0' + number % 10);
    };
    put(0, y, 4);
    text[4] = u'-';
    put(5, m, 2);
    text[7] = u'-';
    put(8, day, 2);
    // An invalid time is the caller's way of asking for the date alone.
    if (!t.isValid())
        return QString(reinterpret_cast<const QChar *>(text), 10);
    text[10] = u' ';
    put(11, t.hour(), 2);
    text[13] = u':';
    put(14, t.minute(), 2);
    text[16] = u':';
    put(17, t.second(), 2);
    return QString(reinterpret_cast<const QChar *>(text), 19);
}

// Text for reading, not for converting back: it may hide digits, a midnight time or binary
// content. toText is the counterpart that keeps more. An empty mask means the kind's default form.
QString displayText(FieldKind kind, const QVariant &value, const QString &mask)
{
    if (!value.isValid() || value.isNull())
        return {};
    try {
        switch (kind) {
        case FieldKind::Currency: {
            const Currency c = Currency::fromVariant(value);
            return mask.isEmpty() ? c.toMoneyText() : c.format(mask);
        }
        case FieldKind::Float:
        case FieldKind::BCD:
            // A Currency held in a float or decimal column is formatted from its own type, without
            // a detour through double that could change its last digits.
            if (value.metaType() == QMetaType::fromType<Currency>())
                return mask.isEmpty() ? value.value<Currency>().toString()
                                      : FormatNumberMask(mask, value.value<Currency>());
            if (!mask.isEmpty()) {
                // fromDecimalText leaves a string where no double holds the digits. Its mask is
                // applied through Currency, and if that conversion fails the catch below shows the
                // string itself.
                if (value.metaType().id() == QMetaType::QString)
                    return FormatNumberMask(mask, Currency::fromVariant(value));
                return FormatNumberMask(mask, value.toDouble());
            }
            if (value.metaType().id() == QMetaType::Double)
                return shownNumber(kind, value.toDouble());
            return value.toString();
        case FieldKind::SmallInt:
        case FieldKind::Integer:
        case FieldKind::Word:
        case FieldKind::LargeInt:
        case FieldKind::AutoInc:
            if (!mask.isEmpty())
                return FormatNumberMask(mask, value.toDouble());
            // The general conversion goes through the locale's number writer, which large
            // exports felt; a whole number's digits are the same.
            if (value.metaType().id() == QMetaType::LongLong
                || value.metaType().id() == QMetaType::Int) {
                // The longest qlonglong, -9223372036854775808, takes 20 characters, so 24 are
                // enough.
                char digits[24];
                const auto [end, error] = std::to_chars(digits, digits + sizeof digits,
                                                        value.toLongLong());
                if (error == std::errc())
                    return QString::fromLatin1(digits, end - digits);
            }
            return value.toString();
        case FieldKind::Date: {
            QDate d;
            if (value.metaType().id() == QMetaType::QString) {
                // A text no form of a date reads is shown as it stands, not as an empty cell.
                d = parseDate(value.toString());
                if (!d.isValid())
                    return value.toString();
            } else {
                d = value.toDate();
            }
            return fourDigitYear(d) ? isoText(d, QTime())
                                    : d.toString(QStringLiteral("yyyy-MM-dd"));
        }
        case FieldKind::DateTime: {
            QDateTime d;
            if (value.metaType().id() == QMetaType::QString) {
                d = parseDateTime(value.toString());
                if (!d.isValid())
                    return value.toString();
            } else {
                d = value.toDateTime();
            }
            const QTime t = d.time();
            // Midnight is taken as a date without a time: 2026-01-05 00:00:00 shows as
            // "2026-01-05". toText writes the time in either case.
            if (d.isValid() && fourDigitYear(d.date()))
                return isoText(d.date(), t == QTime(0, 0) ? QTime() : t);
            if (t == QTime(0, 0))
                return d.toString(QStringLiteral("yyyy-MM-dd"));
            return d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        case FieldKind::Time:
            return value.toTime().toString(QStringLiteral("hh:mm:ss"));
        case FieldKind::Boolean:
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case FieldKind::Blob:
        case FieldKind::Graphic:
        case FieldKind::TypedBinary:
        case FieldKind::Bytes:
        case FieldKind::VarBytes:
            return QStringLiteral("(BLOB)");
        default:
            return value.toString();
        }
    } catch (const ConversionError &) {
        // A value the money type refuses is shown in its raw form, so one odd cell does not stop a
        // grid or an export.
        return value.toString();
    }
}

// ok must point to a bool, as it is written before anything else. On failure the result is an
// invalid variant, the same as for null, so callers have to look at ok.
QVariant fromText(FieldKind kind, const QString &text, bool *ok)
{
    *ok = true;
    const QString t = text.trimmed();
    switch (kind) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc: {
        const qlonglong v = t.toLongLong(ok);
        return *ok ? QVariant(v) : QVariant();
    }
    case FieldKind::Float:
    case FieldKind::BCD: {
        // Thousands commas are dropped, so "1,234.50" reads as 1234.5. The integer kinds above
        // accept no commas.
        QString plain = t;
        plain.remove(u',');
        // For a decimal column the double only proves that the text is a number; the value itself
        // is built from the text so that digits beyond a double's reach survive.
        const double v = plain.toDouble(ok);
        // A decimal column keeps what no double does.
        if (*ok && kind == FieldKind::BCD)
            return fromDecimalText(plain);
        return *ok ? QVariant(v) : QVariant();
    }
    case FieldKind::Currency: {
        QString plain = t;
        plain.remove(u',').remove(u'￥').remove(u'¥');
        Currency c;
        *ok = Currency::tryParse(plain, &c);
        return *ok ? QVariant::fromValue(c) : QVariant();
    }
    case FieldKind::Date: {
        const QDate d = parseDate(t);
        *ok = d.isValid();
        return *ok ? QVariant(d) : QVariant();
    }
    case FieldKind::DateTime: {
        const QDateTime d = parseDateTime(t);
        *ok = d.isValid();
        return *ok ? QVariant(d) : QVariant();
    }
    case FieldKind::Time: {
        QTime tm = QTime::fromString(t, QStringLiteral("hh:mm:ss"));
        if (!tm.isValid())
            tm = QTime::fromString(t, QStringLiteral("h:mm"));
        *ok = tm.isValid();
        return *ok ? QVariant(tm) : QVariant();
    }
    case FieldKind::Boolean: {
        // Stricter than fromStorage: typed text outside these words is refused, not taken as true.
        const QString l = t.toLower();
        if (l == u"1" || l == u"true" || l == u"是" || l == u"yes")
            return true;
        if (l == u"0" || l == u"false" || l == u"否" || l == u"no")
            return false;
        *ok = false;
        return {};
    }
    // Text kinds get the text as typed, with its surrounding spaces, and not the trimmed copy.
    default:
        return text;
    }
}

QString toText(FieldKind kind, const QVariant &v)
{
    if (v.isNull())
        return {};
    // The stored type decides before the kind does, because a Currency may also sit in a float or
    // decimal column.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toString();
    switch (kind) {
    case FieldKind::Date:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldKind::DateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case FieldKind::Time:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case FieldKind::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Currency:
        try {
            return Currency::fromVariant(v).toString();
        } catch (const ConversionError &) {
            // Beyond the money range: the number as it is.
        }
        break;
    default:
        break;
    }
    // There is no cut to fifteen digits here: 0.1 + 0.2 keeps its remainder, where displayText
    // shows 0.3 for a Float column.
    if (v.typeId() == QMetaType::Double)
        return plainNumberText(v.toDouble());
    return v.toString();
}

// Picks the simplest type that keeps a server's decimal text exact: a double if it can, a Currency
// for an amount that does not fit a double, and otherwise the digits as a string. Users of the
// result must handle all three.
QVariant fromDecimalText(const QVariant &text)
{
    if (text.metaType().id() != QMetaType::QString)
        return text;
    const QString t = text.toString();
    // At most four decimals go to the money type: "12.5" has 4 - 2 - 1 = 1 and qualifies,
    // "1.23456" has five and is judged by its digits below.
    const qsizetype dot = t.indexOf(u'.');
    Currency c;
    if ((dot < 0 || t.size() - dot - 1 <= 4) && Currency::tryParse(t, &c))
        return c.fitsDouble() ? QVariant(t.toDouble()) : QVariant::fromValue(c);
    bool ok = false;
    const double d = t.toDouble(&ok);
    // Beyond the money range, or more digits than a double keeps: the server's own digits
    // (without the zeros its scale pads them with).
    if (!ok)
        return t;
    // "1.500000" shortens to "1.5", which equals the double's own digits, so a double is returned.
    // "0.1234567890123456789" differs from what its double writes, so the text is kept.
    const QString digits = shortestDigits(t);
    if (plainNumberText(d) != digits)
        return digits;
    return d;
}

// Translates the conversion's exception, with its message, into DataSetError, the type that the
// other failures raised in Field use as well.
Currency toCurrency(const QVariant &value)
{
    try {
        return Currency::fromVariant(value);
    } catch (const ConversionError &e) {
        throw DataSetError(e.message());
    }
}

} // namespace FieldValue
