#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <functional>

class Currency;
class DataSet;

// Kinds of fields in the vocabulary the windows use (column rules, pickers, footers).
enum class FieldKind {
    Unknown,
    String,
    WideString,
    FixedChar,
    SmallInt,
    Integer,
    Word,
    LargeInt,
    AutoInc,
    Boolean,
    Float,
    Currency,
    BCD,
    Date,
    Time,
    DateTime,
    Bytes,
    VarBytes,
    Memo,
    FmtMemo,
    Blob,
    Graphic,
    TypedBinary,
};

// Kinds the footers can sum and average: the integers, float, currency and BCD.
bool isNumericKind(FieldKind kind);
// Blob-like kinds: shown as pictures or "(BLOB)", never sorted by a title click.
bool isBlobKind(FieldKind kind);
// The kind of a declared column type ("varchar(20)", "INTEGER", "money", "datetime"...);
// *size gets the length given in parentheses, or 0.
FieldKind kindFromDeclaredType(const QString &declared, int *size = nullptr);

// What a calculated field's text handler sees of its row: values of the row that is painted or
// exported, never the current record moved.
class RowView
{
public:
    RowView(const DataSet &ds, int row) : m_ds(ds), m_row(row) {}
    QVariant value(const QString &fieldName) const;
    QVariant value(int fieldIndex) const;
    int recNo() const { return m_row + 1; }
    const DataSet &dataSet() const { return m_ds; }

private:
    const DataSet &m_ds;
    int m_row;
};

using CalcHandler = std::function<QVariant(const RowView &row)>;

// One column of a data set. The value accessors read and write the current record (the edit
// buffer while editing). Owned by its data set; valid until the set is closed.
class Field
{
public:
    Field(DataSet *owner, int index) : m_ds(owner), m_index(index) {}

    DataSet *dataSet() const { return m_ds; }
    int index() const { return m_index; }
    QString fieldName() const { return m_name; }
    FieldKind kind() const { return m_kind; }
    int Size() const { return m_size; }
    bool calculated() const { return bool(m_calc); }
    bool isNumeric() const { return isNumericKind(m_kind); }
    bool isBlob() const { return isBlobKind(m_kind); }
    // An amount: the money kind, or a number column declared as money is kept (a library's
    // "real", a server's decimal with two to four places).
    bool isMoney() const;
    // Marks a number column that no declared type tells to be money (a sum of amounts).
    void setMoney(bool money) { m_moneyMarked = money; }
    // The base column a write goes to; empty for expressions and calculated fields.
    QString originName() const { return m_origin; }

    QString DisplayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setDisplayLabel(const QString &label) { m_label = label; }
    bool hasDisplayLabel() const { return !m_label.isEmpty(); }
    // Why a typed text does not fit the field: names the field by its label, never by its
    // column name (which means nothing to a user), and says what is wanted.
    QString invalidValueText(const QString &text) const;
    // Why a value for a money field is refused: money holds no amount beyond Currency's range
    // (±922,337,203,685,477.5807), and a server's column that holds more would keep it
    // rounded. Names the field and the value; empty for an amount in the range, for no
    // value, for a field that is no money and for a text that is no number at all (which
    // invalidValueText words).
    QString moneyRangeRefusal(const QVariant &value) const;
    // Why a text is refused for a text column of a declared size: it holds more characters
    // (a server refuses it in its own words, a library would keep it whole). Names the field
    // and the size: "【名称】字段最多10个字符,请检查!". Empty when it fits, for no text and for
    // a column without a size.
    QString textSizeRefusal(const QVariant &value) const;
    QString DisplayFormat() const { return m_format; }
    void setDisplayFormat(const QString &mask) { m_format = mask; }
    Qt::Alignment Alignment() const;
    void setAlignment(Qt::Alignment a) { m_alignment = a; m_alignmentSet = true; }
    bool Visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool r) { m_readOnly = r; }
    // Part of the table's declared primary key (false for columns of expressions and joins).
    bool isPrimaryKey() const { return m_primaryKey; }

    // Values of the current record.
    QVariant value() const;
    void setValue(const QVariant &value);
    bool isNull() const;
    void clear() { setValue(QVariant()); }

    QString asString() const;
    void setAsString(const QString &text);
    qint64 asInteger() const;
    void setAsInteger(qint64 v) { setValue(v); }
    double asFloat() const;
    void setAsFloat(double v) { setValue(v); }
    Currency asCurrency() const;
    void setAsCurrency(const Currency &v);
    QDate asDate() const;
    // The date a value of a field gives (a date and time gives its day; null none).
    static QDate dateOf(const QVariant &value);
    void setAsDate(const QDate &d) { setValue(d); }
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime &d) { setValue(d); }
    bool asBoolean() const;
    void setAsBoolean(bool b) { setValue(b); }
    QByteArray asBytes() const;
    void setAsBytes(const QByteArray &b) { setValue(b); }

    // The text the grid shows: the display format applied, money as money text.
    QString displayText() const;

    // Blob bytes from and to a file. Errors throw DataSetError naming the file; a failed save
    // leaves no partial file.
    void loadFromFile(const QString &path);
    void saveToFile(const QString &path) const;

private:
    friend class DataSet;
    void setDeclared(const QString &declared);

    DataSet *m_ds;
    int m_index;
    QString m_name;
    QString m_origin;
    QString m_declared;
    bool m_declaredMoney = false;   // the declared type is one money is kept in
    FieldKind m_kind = FieldKind::Unknown;
    int m_size = 0;
    QString m_label;
    QString m_format;
    Qt::Alignment m_alignment;
    bool m_alignmentSet = false;
    bool m_visible = true;
    bool m_moneyMarked = false;
    bool m_readOnly = false;
    bool m_primaryKey = false;
    CalcHandler m_calc;
};

// Conversions shared by fields, the grid and the exports.
namespace FieldValue {
// A stored value read as the field kind wants it (dates from their text, flags as bool...).
QVariant fromStorage(FieldKind kind, const QVariant &stored);
// The plain text of a value, as Field::asString gives it (no mask, money without its sign,
// numbers in decimal digits without an exponent).
QString toText(FieldKind kind, const QVariant &value);
// Money of a value, as Field::asCurrency gives it (DataSetError when it is none).
Currency toCurrency(const QVariant &value);
// The text of a value for display, with an optional number mask.
QString displayText(FieldKind kind, const QVariant &value, const QString &mask);
// A typed text converted for the field; *ok false when it does not convert.
QVariant fromText(FieldKind kind, const QString &text, bool *ok);
// A server's decimal read as its exact text: the double, as drivers give it, where that double
// gives the number back; the exact amount (a Currency) where it does not; any other number
// that no double gives back (beyond the money range, or with more digits) as its text, so
// that it is shown and written as the server holds it.
QVariant fromDecimalText(const QVariant &text);
} // namespace FieldValue
