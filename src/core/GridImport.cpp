/*
 * Copies the rows of a source, another data set or a table of a PlainDb reader, into a target data
 * set. importRows first works out which source column feeds each target field, then receives the
 * rows one by one through a callback that adds, fills, checks and posts a record. Rows without
 * data and rows the gate refuses are passed over; an error ends the import at that row, and the
 * rows stored before it are still committed. The transaction is told of each record by
 * beginRecord, then by endRecord once it is posted or dropRecord when it is not kept.
 */
#include "core/GridImport.h"

#include "core/ImportTransaction.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/text/CellText.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Currency.h"

#include <QDateTime>
#include <QHash>
#include <QScopeGuard>

namespace GridImport {

namespace {

// Refers to the data set without owning it, so the set has to outlive the source. Reading moves
// the set's own cursor.
class DataSetSource : public Source
{
public:
    explicit DataSetSource(DataSet &ds) : m_ds(ds) {}
    QStringList fieldNames() const override { return m_ds.fieldNames(); }
    int rowCount() const override { return m_ds.recordCount(); }
    bool readRows(const PlainDb::RowSink &sink, QString *) override
    {
        // One row object serves for all records, so a sink that wants to keep values must copy
        // them before it returns.
        PlainDb::Row row;
        m_ds.first();
        while (!m_ds.eof()) {
            row.clear();
            for (int i = 0; i < m_ds.fieldCount(); ++i)
                row << m_ds.field(i)->value();
            // A sink that answers false ends the reading before the cursor moves on.
            if (!sink(row) || !m_ds.next())
                break;
        }
        return true;
    }

private:
    DataSet &m_ds;
};

class ReaderSource : public Source
{
public:
    ReaderSource(PlainDb::Reader &reader, int table) : m_reader(reader), m_table(table) {}
    QStringList fieldNames() const override
    {
        QStringList names;
        // An index outside the list, such as the -1 excelTable gives for no tables, yields no
        // names; planFor then finds no column.
        if (m_table >= 0 && m_table < m_reader.tables().size()) {
            for (const PlainDb::Column &c : m_reader.tables().at(m_table).columns)
                names << c.name;
        }
        return names;
    }
    bool readRows(const PlainDb::RowSink &sink, QString *error) override
    {
        // Remembers that the sink ended the reading. The reader's false then is no read error, and
        // the sink has noted its own reason already.
        bool stopped = false;
        const bool ok = m_reader.readRows(
            m_table,
            [&](const PlainDb::Row &row) {
                stopped = !sink(row);
                return !stopped;
            },
            error);
        return ok || stopped;
    }

private:
    PlainDb::Reader &m_reader;
    int m_table;
};

bool isTextKind(FieldKind k)
{
    return k == FieldKind::String || k == FieldKind::WideString || k == FieldKind::FixedChar
           || k == FieldKind::Memo || k == FieldKind::FmtMemo;
}

bool isPictureKind(FieldKind k)
{
    return k == FieldKind::Blob || k == FieldKind::Graphic || k == FieldKind::TypedBinary;
}

// A source value as text, as a field of its own would show it.
QString textOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        // A time of midnight is taken for a plain date: 2024-05-06 00:00 is written "2024-05-06",
        // half past eight that day "2024-05-06 08:30:00".
        return d.time() == QTime(0, 0) ? d.date().toString(QStringLiteral("yyyy-MM-dd"))
                                       : d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double: return NumberCellText(v.toDouble());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        // An amount a sheet holds in digits no double keeps (PlainDb::numberFromDigits).
        if (v.metaType() == QMetaType::fromType<Currency>())
            return v.value<Currency>().toString();
        return v.toString();
    }
}

// Booleans count as numbers, so that valueFor can give a True to a numeric field and a 1 to a
// Boolean one.
bool isNumberValue(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Currency>())
        return true;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool: return true;
    default: return false;
    }
}

// The value the field is given: typed values where the field is of their kind, else their
// text, which the field converts or refuses.
QVariant valueFor(const Field &f, const QVariant &v)
{
    const FieldKind k = f.kind();
    const int type = v.typeId();
    // An amount goes in exactly: a sheet's text cell holds one no double keeps, a number cell
    // may hold its digits (a Currency), and a number is taken as the amount it shows.
    const bool amount = v.metaType() == QMetaType::fromType<Currency>();
    if (f.isMoney() && (type == QMetaType::QString || type == QMetaType::Double || amount)) {
        try {
            const Currency c = amount ? v.value<Currency>()
                               : type == QMetaType::QString
                                   ? ParseMoneyText(v.toString().trimmed())
                                   : Currency::fromDouble(v.toDouble());
            // As a double where that holds it, as every other value of the column.
            return c.fitsDouble() ? QVariant(c.toDouble()) : QVariant::fromValue(c);
        } catch (const ConversionError &) {
            // Not an amount, or one beyond the range: the field says so in its own words.
        }
    }
    // Text and bytes go in as they came, even for numeric or date fields; the conversion is left
    // to the field, whose refusal importRows reports.
    if (type == QMetaType::QByteArray || type == QMetaType::QString)
        return v;
    if (isTextKind(k))
        return textOf(v);
    // For a Boolean field 0 becomes false and any other number true.
    if ((isNumericKind(k) || k == FieldKind::Boolean) && isNumberValue(v))
        return k == FieldKind::Boolean ? QVariant(v.toBool()) : v;
    // A Date field loses the time of day, a DateTime field gets the value unchanged.
    if ((k == FieldKind::Date || k == FieldKind::DateTime)
        && (type == QMetaType::QDateTime || type == QMetaType::QDate))
        return k == FieldKind::Date ? QVariant(v.toDate()) : v;
    return textOf(v);
}

// Decides whether a source value is worth writing. Zero and False are values; blank text, empty
// bytes and invalid dates are not.
bool hasValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::QByteArray)
        return !v.toByteArray().isEmpty();
    // Numbers and dates need not be written out to tell (a large import asks for every value).
    if (isNumberValue(v))
        return true;
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().isValid();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().isValid();
    return !textOf(v).trimmed().isEmpty();
}

// For each target field, the source column it takes its value from (-1: none), and whether
// any field found one.
struct Plan {
    // Runs parallel to the target's fields: entry i belongs to target.field(i), so the target's
    // fields must stay the same during the import.
    QList<int> columns;
    bool any = false;
};

Plan planFor(const DataSet &target, const QStringList &sourceNames, const Options &o)
{
    QHash<QString, int> byName;
    // Goes backwards because insert overwrites: of the names "Id" and "ID" at 0 and 1, the first
    // column wins.
    for (int i = sourceNames.size() - 1; i >= 0; --i)
        byName.insert(sourceNames.at(i).toLower(), i);
    // An empty name finds nothing, even if the source has a column without a name.
    const auto column = [&byName](const QString &name) {
        return name.isEmpty() ? -1 : byName.value(name.toLower(), -1);
    };
    Plan p;
    for (int i = 0; i < target.fieldCount(); ++i) {
        const Field *f = target.field(i);
        int from = -1;
        if (f->calculated() || f->kind() == FieldKind::AutoInc
            || o.closedFields.contains(f->fieldName(), Qt::CaseInsensitive)) {
            // never written
        } else if (o.match == Match::Position) {
            // Field i takes column i, counting the fields that are not written too: if field 1 is
            // calculated, column 1 is left out and field 2 still takes column 2.
            if (i < sourceNames.size() && !isPictureKind(f->kind()))
                from = i;
        } else {
            // The two lists belong together by index. The caption given for the field is tried
            // first, its own name second; a captions list that is too short gives an empty caption
            // and so also leads to the name.
            const qsizetype at = o.captionNames.indexOf(f->fieldName());
            if (at >= 0)
                from = column(o.captions.value(at));
            if (from < 0)
                from = column(f->fieldName());
        }
        p.columns << from;
        p.any = p.any || from >= 0;
    }
    return p;
}

} // namespace

std::unique_ptr<Source> dataSetSource(DataSet &dataSet)
{
    return std::make_unique<DataSetSource>(dataSet);
}

std::unique_ptr<Source> readerSource(PlainDb::Reader &reader, int table)
{
    return std::make_unique<ReaderSource>(reader, table);
}

// Worksheets appear as tables with a dollar sign behind the name, so the title "Stock" finds
// "stock$". Without such a sheet the first table is taken, and -1 means there is none.
int excelTable(const PlainDb::Reader &reader, const QString &appTitle)
{
    const QList<PlainDb::Table> &tables = reader.tables();
    const QString wanted = appTitle + u'$';
    for (int i = 0; i < tables.size(); ++i) {
        if (tables.at(i).name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return tables.isEmpty() ? -1 : 0;
}

// Compares names in order and with letter case, as far as the shorter side goes: target A, B, C
// and source A, B count as the same. A source without columns does too.
bool sameStructure(const DataSet &target, const QStringList &sourceNames)
{
    const int n = std::min(target.fieldCount(), int(sourceNames.size()));
    for (int i = 0; i < n; ++i) {
        if (target.field(i)->fieldName() != sourceNames.at(i))
            return false;
    }
    return true;
}

QString noMatchMessage()
{
    return QStringLiteral("数据导入失败，导入的收据表与在使用的表数据结构完全不同。\n"
                          "您可使用数据转换功能，实现不同数据库结构的表间转换!\n"
                          "也可使用源表的数据结构，使其与要导入的数据表结构相同，再进行导入!");
}

Result importRows(Source &source, DataSet &target, const Options &options)
{
    Result result;
    const Plan plan = planFor(target, source.fieldNames(), options);
    // Only matching by caption reports this to the caller. Otherwise the rows are still read, but
    // each is dropped for lack of data and nothing is stored.
    if (!plan.any) {
        if (options.match == Match::Caption) {
            result.noMatch = true;
            return result;
        }
    }
    target.DisableControls();
    // Switches the controls back on along every way out, exceptions included.
    auto enable = qScopeGuard([&target] { target.EnableControls(); });
    const int rows = source.rowCount();
    int k = 0;
    try {
        ImportFrame::ImportTransaction tx(target);
        // Ends the import at the current record: takes back the half-filled record, drops it from
        // the transaction and keeps the reason. A failing cancel is ignored so that it cannot hide
        // that reason. The false it returns goes to the source and stops the reading.
        const auto stop = [&](const QString &why) {
            try {
                target.cancel();
            } catch (const DataSetError &) {
            }
            tx.dropRecord();
            result.error = why;
            return false;
        };
        QString readError;
        const bool read = source.readRows(
            [&](const PlainDb::Row &row) {
                // The callback gets the number of rows dealt with before this one, from 0, while
                // the messages below use k after the increment and so count from 1. Rows passed
                // over count as well.
                if (options.progress)
                    options.progress(k, rows);
                ++k;
                tx.beginRecord();
                try {
                    const bool added =
                        options.mode == Mode::Insert ? target.insert() : target.append();
                    // An add that is declined without an exception costs just this row; the
                    // exception below ends the whole import.
                    if (!added) {
                        tx.dropRecord();
                        return true;
                    }
                } catch (const DataSetError &e) {
                    return stop(QStringLiteral("导入在源表第%1条记录停止：不能添加记录（%2）。")
                                    .arg(k).arg(e.message()));
                }
                bool hasData = false;
                for (int i = 0; i < plan.columns.size(); ++i) {
                    const int from = plan.columns.at(i);
                    // Fields without a source column are passed over, and so are columns missing
                    // from a row shorter than the others.
                    if (from < 0 || from >= row.size())
                        continue;
                    const QVariant &v = row.at(from);
                    // An empty source value is not written, so the field keeps what it got when
                    // the record was added.
                    if (!hasValue(v))
                        continue;
                    Field *f = target.field(i);
                    // An amount beyond money's range is refused here, named by the source's
                    // record, before the set would name its own.
                    if (const QString beyond = f->moneyRangeRefusal(v); !beyond.isEmpty())
                        return stop(QStringLiteral("导入在源表第%1条记录停止：%2。")
                                        .arg(k)
                                        .arg(beyond));
                    try {
                        f->setValue(valueFor(*f, v));
                    } catch (const DataSetError &e) {
                        return stop(QStringLiteral("导入在源表第%1条记录停止：字段“%2”不能取值"
                                                   "“%3”（%4）。")
                                        .arg(k)
                                        .arg(f->DisplayLabel(), textOf(v), e.message()));
                    }
                    hasData = true;
                }
                // The gate is asked last because it judges the filled record, and it is not asked
                // about a record without data. Neither case is an error, and the import goes on
                // with the next row.
                if (!hasData || (options.gate && !options.gate->admit(target))) {
                    try {
                        target.cancel();
                    } catch (const DataSetError &) {
                    }
                    tx.dropRecord();
                    return true;
                }
                QString why;
                bool saved = false;
                try {
                    // A post can fall through without an exception and leave the set in edit mode;
                    // that counts as not saved.
                    saved = target.post() && !target.isEditing();
                } catch (const DataSetError &e) {
                    why = ImportFrame::refusalOf(e, target, [&target](int i) {
                        return target.field(i)->asString();
                    });
                }
                // The transaction has its say only after a successful post, and its refusal stops
                // the import like one of the set, with the reason it puts into why.
                if (saved)
                    saved = tx.endRecord(&why);
                if (!saved)
                    return stop(why.isEmpty()
                                    ? QStringLiteral("导入在源表第%1条记录停止：该记录不能保存。")
                                          .arg(k)
                                    : QStringLiteral("导入在源表第%1条记录停止：该记录不能保存"
                                                     "（%2）。")
                                          .arg(k)
                                          .arg(why));
                // Counted only when both the post and endRecord went through.
                ++result.stored;
                // The next record goes before the same record again, so that the new ones keep
                // the source's order.
                if (options.mode == Mode::Insert)
                    target.next();
                return true;
            },
            &readError);
        if (options.gate)
            result.refused = options.gate->refused;
        // Applies when the source itself failed. After a stop the error is already filled, and the
        // row's own reason must not be replaced.
        if (!read && result.error.isEmpty()) {
            try {
                if (target.isEditing())
                    target.cancel();
            } catch (const DataSetError &) {
            }
            result.error = readError;
        }
        // Also reached after a stop: if row 5 fails, the four records stored before it are
        // committed and stay.
        try {
            tx.commit();
        } catch (const DataSetError &e) {
            // A commit that fails is rolled back: nothing of this import stays.
            result.stored = 0;
            result.error = e.message();
        }
    } catch (const DataSetError &e) {
        // The first reason is kept, as it names the record where the trouble began.
        if (result.error.isEmpty())
            result.error = e.message();
    }
    return result;
}

} // namespace GridImport
