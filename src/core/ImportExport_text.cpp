// The comma-separated text file of ImportExport.h.
#include "core/ImportExport.h"

#include "core/ImportExportWalk.h"
#include "core/ImportTransaction.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSetBackend.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/text/CellText.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Msg.h"

#include <QBuffer>
#include <QDir>
#include <QFileDevice>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

#include <algorithm>
#include <memory>

namespace {

using ImportProgress = std::function<void(int record, int records)>;

// What the reader drops around a value (Delphi's Trim: every character up to the blank).
bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}

QStringView trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isTrimmed(s[b]))
        ++b;
    while (e > b && isTrimmed(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool isBinaryForText(FieldKind k)
{
    switch (k) {
    case FieldKind::Blob:
    case FieldKind::Graphic:
    case FieldKind::TypedBinary:
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
    case FieldKind::FmtMemo:
        return true;
    default:
        return false;
    }
}

bool isBinary(FieldKind k)
{
    return k != FieldKind::FmtMemo && isBinaryForText(k);
}

// One value as the file holds it: line breaks as "#" so that each record stays on one line,
// quotes where the reader would otherwise cut or trim the value.
void appendValue(QString &out, QString value)
{
    if (value.contains(u'\r') || value.contains(u'\n')) {
        value.replace(QLatin1String("\r\n"), QLatin1String("#"));
        value.replace(u'\r', u'#');
        value.replace(u'\n', u'#');
    }
    const bool quote = !value.isEmpty()
                       && (value.contains(u',') || value.contains(u'"')
                           || isTrimmed(value.front()) || isTrimmed(value.back()));
    if (!quote) {
        out += value;
        return;
    }
    out += u'"';
    out += QString(value).replace(QLatin1String("\""), QLatin1String("\"\""));
    out += u'"';
}

void writeChunk(QIODevice &out, QString &text)
{
    const QByteArray bytes = Gbk::fromUnicodeExtended(text);
    if (out.write(bytes) != bytes.size())
        throw DataSetError(QStringLiteral("写入文件失败：%1").arg(out.errorString()));
    text.clear();
}

// Walks the open, non-empty set from its first record into the device.
void writeRecords(DataSet &ds, QIODevice &out)
{
    QString text;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        if (i)
            text += u',';
        appendValue(text, CsvTextForFile(ds.field(i)->DisplayLabel()));
    }
    text += QLatin1String("\r\n");
    int pending = 0;
    ds.first();
    while (!ds.eof()) {
        for (int i = 0; i < ds.fieldCount(); ++i) {
            if (i)
                text += u',';
            const Field *f = ds.field(i);
            // A spreadsheet opening the file would run a text that looks like a formula.
            if (!isBinaryForText(f->kind()))
                appendValue(text, f->isNumeric() ? f->asString() : CsvTextForFile(f->asString()));
        }
        text += QLatin1String("\r\n");
        if (++pending == 512) {
            writeChunk(out, text);
            pending = 0;
        }
        // A scroll handler that refuses would hold the walk on one record for ever.
        if (!ds.next())
            break;
    }
    writeChunk(out, text);
}

QString decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    bool ascii = true;
    for (const char c : bytes) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        // Decoded once, and given up at the first piece that is no UTF-8 (a GBK file fails
        // within its first Chinese characters).
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text;
        constexpr qsizetype Piece = 1 << 16;
        for (qsizetype at = 0; at < bytes.size() && !utf8.hasError(); at += Piece) {
            const qsizetype n = qMin(Piece, bytes.size() - at);
            text += utf8.decode(QByteArrayView(bytes).sliced(at, n));
        }
        if (!utf8.hasError())
            return text;
    }
    return Gbk::toUnicodeExtended(bytes);
}

struct ColumnMap {
    QList<Field *> fields;   // per column of the file; nullptr: no field
    bool any = false;
};

// The values of one line of the program's text form.
QStringList textLineValues(QString line)
{
    QStringList values;
    while (!line.isEmpty() && values.size() < 1023) {
        QString value;
        NextCsvValue(line, value);
        values << value;
    }
    return values;
}

ColumnMap mapHeader(const QStringList &header, const DataSet &ds)
{
    ColumnMap m;
    for (const QString &name : header) {
        if (m.fields.size() >= 1023)
            break;
        Field *target = nullptr;
        for (int i = 0; i < ds.fieldCount(); ++i) {
            if (ds.field(i)->DisplayLabel() == name) {
                target = ds.field(i);
                break;
            }
        }
        // Calculated and read-only fields refuse values; their columns are passed over. A
        // binary field takes nothing from text: an export writes "(BLOB)" or nothing there.
        if (target && (target->calculated() || target->ReadOnly() || isBinary(target->kind())))
            target = nullptr;
        m.any = m.any || target;
        m.fields << target;
    }
    return m;
}

// The records of a file one at a time, the header first, each with the line of the file it
// begins on (the header is line 1).
class RecordSource
{
public:
    virtual ~RecordSource() = default;
    // False at the end of the file.
    virtual bool next(QStringList &values, int &line) = 0;
    // How many records the file holds, the header among them.
    virtual int records() const = 0;
    bool memoHash = false;        // the text form writes a memo's line break as "#"
};

// Records that are all in memory.
class ListSource : public RecordSource
{
public:
    bool next(QStringList &values, int &line) override
    {
        if (m_at >= list.size())
            return false;
        values = std::move(list[m_at]);
        line = lines.at(m_at);
        ++m_at;
        return true;
    }
    int records() const override { return int(list.size()); }
    QList<QStringList> list;
    QList<int> lines;

private:
    qsizetype m_at = 0;
};

// Hands each value of the record to `set` with its field, as the header mapped them. An
// amount beyond money's range throws DataSetError naming the field: left empty, as a value a
// field cannot take is, or stored rounded, it would be lost without a word.
template <typename Set>
void fillRecord(const QStringList &values, bool memoHash, const ColumnMap &map, const Set &set)
{
    for (int col = 0; col < values.size() && col < map.fields.size(); ++col) {
        Field *f = map.fields.at(col);
        if (!f)
            continue;
        QString value = values.at(col);
        if (memoHash && f->kind() == FieldKind::Memo)
            value.replace(u'#', QLatin1String("\r\n"));
        if (const QString beyond = f->moneyRangeRefusal(value); !beyond.isEmpty())
            throw DataSetError(beyond);
        set(f, value);
    }
}

QString postFailure(int line, int imported, const QString &why)
{
    QString text = QStringLiteral("导入在文件第%1行停止：该行的记录不能保存").arg(line);
    if (!why.isEmpty())
        text += QStringLiteral("（%1）").arg(why);
    return text + QStringLiteral("。此前已导入%1条记录。").arg(imported);
}

// Each record through the set, as a typed one: the set's events and bound controls take part.
int importThroughDataSet(RecordSource &file, DataSet &ds, const ColumnMap &map,
                         DepartmentGate *gate, const ImportProgress &progress)
{
    ImportFrame::ImportTransaction tx(ds);
    int imported = 0;
    const int records = file.records() - 1;
    QStringList values;
    int line = 0;
    for (int done = 0; file.next(values, line); ++done) {
        if (progress)
            progress(done, records);
        tx.beginRecord();
        QString why;
        bool saved = false;
        try {
            if (!ds.append()) {
                tx.dropRecord();
                continue;
            }
            fillRecord(values, file.memoHash, map, [](Field *f, const QString &value) {
                try {
                    f->setAsString(value);
                } catch (const DataSetError &) {
                    // A value the field cannot take ("12abc" for a number) leaves it empty.
                }
            });
            if (gate && !gate->admit(ds)) {
                ds.cancel();
                tx.dropRecord();
                continue;
            }
            saved = ds.post() && !ds.isEditing();
        } catch (const DataSetError &e) {
            why = ImportFrame::refusalOf(e, ds, [&ds](int f) { return ds.field(f)->asString(); });
        }
        if (saved)
            saved = tx.endRecord(&why);
        if (!saved) {
            try {
                ds.cancel();
            } catch (const DataSetError &) {
            }
            tx.dropRecord();
            tx.commit();
            throw TextImportError(postFailure(line, imported, why), line, imported);
        }
        ++imported;
    }
    tx.commit();
    return imported;
}

// Whether the records may be written past the set: nothing of its own runs when a record is
// added (events, bound controls' pending text), and it is writable and not editing. The set is
// read again afterwards.
bool canWriteDirectly(const DataSet &ds, InsertEvents insertEvents)
{
    if (ds.isReadOnly() || ds.isEditing() || ds.hasUpdateRecordHooks()
        || ds.baseTable().isEmpty())
        return false;
    if (insertEvents == InsertEvents::Run
        && (ds.BeforeInsert || ds.OnNewRecord || ds.BeforePost || ds.WriteHook))
        return false;
    for (const DataSet::Event *e : {&ds.AfterInsert, &ds.AfterPost, &ds.BeforeCancel,
                                    &ds.AfterCancel, &ds.BeforeScroll, &ds.AfterScroll}) {
        if (*e)
            return false;
    }
    return true;
}

bool isTextKind(FieldKind k)
{
    return k == FieldKind::String || k == FieldKind::WideString || k == FieldKind::FixedChar
           || k == FieldKind::Memo || k == FieldKind::FmtMemo;
}

// The value a new record's field holds after Field::setAsString(text): an empty text empties
// all but text fields, and a text kept as text for a field that is no text field is emptied
// when blank. False when the field cannot take the text.
bool typedValue(FieldKind kind, const QString &text, QVariant *out)
{
    // A text field takes the text as it stands (most of a file's values).
    if (isTextKind(kind)) {
        *out = text;
        return true;
    }
    if (text.isEmpty()) {
        *out = QVariant();
        return true;
    }
    bool ok = true;
    QVariant v = FieldValue::fromText(kind, text, &ok);
    if (!ok)
        return false;
    if (v.typeId() == QMetaType::QString && !isTextKind(kind) && kind != FieldKind::Unknown) {
        if (v.toString().trimmed().isEmpty())
            v = QVariant();
        else if (v = FieldValue::fromText(kind, v.toString(), &ok); !ok)
            return false;
    }
    *out = v;
    return true;
}

// One prepared insert per set of columns a record fills (a null value is left out, so that the
// column's default applies, as a post does), rebound for every record.
class RecordWriter
{
public:
    explicit RecordWriter(const DataSet &ds)
        : m_ds(ds), m_statements(ds.database(), QStringLiteral("保存失败")),
          m_backend(DataSetBackend::forKind(ds.connection() ? ds.connection()->kind()
                                                             : Db::Kind::None))
    {
    }

    // values: one per field of the set; throws DataSetError as a post does.
    void write(const QVariantList &values)
    {
        QList<int> columns;
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &v = values.at(i);
            if (v.isValid() && !v.isNull())
                columns << i;
        }
        // Records of a file mostly fill the same columns: the last statement is taken again
        // without spelling out its text.
        if (!m_last || columns != m_lastColumns) {
            m_last = &statement(columns);
            m_lastColumns = columns;
        }
        QSqlQuery &q = *m_last;
        m_binds.clear();
        for (int k = 0; k < columns.size(); ++k)
            m_binds << m_ds.toStorage(columns.at(k), values.at(columns.at(k)));
        // Stepped by the kind's own calls where it can, as a post does: Qt's binding formats
        // a placeholder name for every value.
        m_backend.runWriteStatement(q, m_binds, QStringLiteral("保存失败"));
    }

private:
    QSqlQuery &statement(const QList<int> &columns)
    {
        QStringList names, marks;
        for (int i : columns) {
            names << quoteSqlName(m_ds.field(i)->originName());
            marks << QStringLiteral("?");
        }
        QString sql = QStringLiteral("insert into ") + quoteSqlName(m_ds.baseTable());
        if (columns.isEmpty())
            sql += QStringLiteral(" default values");
        else
            sql += QStringLiteral(" (") + names.join(QStringLiteral(", "))
                   + QStringLiteral(") values (") + marks.join(QStringLiteral(", ")) + u')';
        try {
            return m_statements.prepared(sql);
        } catch (const DbError &e) {
            // Refusals of an import are the set's own, as a post reports them.
            throw DataSetError(e.message(), e.failure());
        }
    }

    const DataSet &m_ds;
    Db::PreparedStatements m_statements;
    const DataSetBackend &m_backend;
    QVariantList m_binds;
    // Valid until the next statement() call: a new text may move the cached ones.
    QSqlQuery *m_last = nullptr;
    QList<int> m_lastColumns;
};

// The records written with prepared inserts, the set read again afterwards. The outcome is the
// set's own: the same values, refusals and messages.
int importDirectly(RecordSource &file, DataSet &ds, const ColumnMap &map,
                   DepartmentGate *gate, const ImportProgress &progress)
{
    // A post reads an open cursor to its end before writing: SQLite leaves it undefined
    // whether a running statement sees rows written meanwhile.
    ds.fetchAll();
    auto reread = qScopeGuard([&ds] {
        try {
            ds.requery();
        } catch (const DataSetError &) {
            // The records are written; the window shows them at its next reading.
        }
    });
    ImportFrame::ImportTransaction tx(ds);
    QVariantList empty;
    for (int f = 0; f < ds.fieldCount(); ++f)
        empty << QVariant();
    int imported = 0;
    const Field *dept = gate && gate->active() ? ds.findField(gate->field) : nullptr;
    {
        RecordWriter writer(ds);
        const int records = file.records() - 1;
        QStringList texts;
        int line = 0;
        for (int done = 0; file.next(texts, line); ++done) {
            if (progress)
                progress(done, records);
            tx.beginRecord();
            QVariantList values = empty;
            QString why;
            bool saved = false;
            try {
                fillRecord(texts, file.memoHash, map,
                           [&values](Field *f, const QString &text) {
                    // A value the field cannot take ("12abc" for a number) leaves it empty.
                    if (QVariant v; typedValue(f->kind(), text, &v))
                        values[f->index()] = v;
                });
                for (int f = 0; f < ds.fieldCount(); ++f) {
                    if (ds.field(f)->originName().isEmpty())
                        values[f] = QVariant();
                }
                if (dept && !gate->admit(values[dept->index()])) {
                    tx.dropRecord();
                    continue;
                }
                writer.write(values);
                saved = tx.endRecord(&why);
            } catch (const DataSetError &e) {
                why = ImportFrame::refusalOf(e, ds, [&values](int f) {
                    const QVariant &v = values.at(f);
                    return v.isNull() ? QString() : v.toString();
                });
            }
            if (!saved) {
                tx.dropRecord();
                tx.commit();
                throw TextImportError(postFailure(line, imported, why), line, imported);
            }
            ++imported;
        }
    }
    tx.commit();
    return imported;
}

} // namespace

void CutAtChar(QString &line, QChar c, QString &text)
{
    const qsizetype at = line.indexOf(c);
    if (at < 0) {
        text = trimmed(line).toString();
        line.clear();
        return;
    }
    text = trimmed(QStringView(line).left(at)).toString();
    line.remove(0, at + 1);
}

void NextCsvValue(QString &line, QString &value)
{
    const QStringView t = trimmed(line);
    if (t.size() != line.size())
        line = t.toString();
    value.clear();
    if (line.isEmpty())
        return;
    if (line.front() != u'"') {
        CutAtChar(line, u',', value);
        return;
    }
    // Quoted: up to the closing quote, a doubled quote standing for one; the value is kept as
    // written (blanks at its edges are part of it).
    qsizetype i = 1;
    bool closed = false;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (c == u'"') {
            if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                value += u'"';
                i += 2;
                continue;
            }
            closed = true;
            break;
        }
        value += c;
        ++i;
    }
    if (!closed) {
        value = trimmed(value).toString();
        line.clear();
        return;
    }
    line.remove(0, i + 1);
    QString rest;
    CutAtChar(line, u',', rest);
}

bool ExportTextFile(DataSet &dataSet, QIODevice &out)
{
    ImportExportWalk walk(dataSet);
    if (dataSet.isEmpty())
        return false;
    writeRecords(dataSet, out);
    return true;
}

bool ExportTextFile(DataSet &dataSet, const QString &fileName)
{
    ImportExportWalk walk(dataSet);
    if (dataSet.isEmpty())
        return false;
    // Unbuffered: QSaveFile's buffer hides a short write (a full disk) and commits half a file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw DataSetError(
            QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(fileName)));
    try {
        writeRecords(dataSet, file);
    } catch (const DataSetError &) {
        file.cancelWriting();
        throw DataSetError(
            QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(fileName)));
    }
    if (!file.commit())
        throw DataSetError(
            QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(fileName)));
    return true;
}

namespace {

// The apostrophe an export put before a text that looks like a formula goes again.
void unguardFormulas(QStringList &record)
{
    for (QString &value : record)
        value = CsvTextFromFile(value);
}

// The records of the file, the header first. -1 when the header names no field.
int importRecords(RecordSource &file, DataSet &dataSet, DepartmentGate *gate = nullptr,
                  const ImportProgress &progress = {},
                  InsertEvents events = InsertEvents::Run)
{
    ImportExportWalk walk(dataSet, ImportExportWalk::KeepPosition::No);
    QStringList header;
    int line = 0;
    file.next(header, line);
    const ColumnMap map = mapHeader(header, dataSet);
    if (!map.any) {
        Msg::warning(QStringLiteral("导入的数据和当前表数据结构不同，导入失败！"));
        return -1;
    }
    if (canWriteDirectly(dataSet, events))
        return importDirectly(file, dataSet, map, gate, progress);
    return importThroughDataSet(file, dataSet, map, gate, progress);
}

// CSV text cut into records as it comes, in pieces that may end anywhere: inside a quoted
// value, between a quote and the quote doubling it, or between CR and LF.
class CsvParser
{
public:
    // sink(record, line) hears each record completed by the piece, with the line it begins on;
    // it may take the record's values.
    template <typename Sink>
    void feed(QStringView text, Sink &&sink)
    {
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n) {
            if (m_afterCr) {
                m_afterCr = false;
                if (text[i] == u'\n') {
                    ++i;
                    continue;
                }
            }
            if (m_quoteSeen) {
                m_quoteSeen = false;
                if (text[i] == u'"') {
                    m_value += u'"';
                    ++i;
                    continue;
                }
                m_quoted = false;
                m_afterQuote = m_quoteBegan;
            }
            // What follows a closing quote up to the next separator is no part of the value
            // (`王九, "北京,海淀" ,3`).
            if (m_afterQuote) {
                while (i < n && !isEnd(text[i]))
                    ++i;
                if (i == n)
                    continue;
                m_afterQuote = false;
            }
            if (m_quoted) {
                qsizetype j = i;
                while (j < n && text[j] != u'"' && text[j] != u'\n')
                    ++j;
                m_value.append(text.sliced(i, j - i));
                if (j < n && text[j] == u'\n') {
                    ++m_line;
                    m_value += u'\n';
                } else if (j < n) {
                    m_quoteSeen = true;
                }
                i = j + 1;
                continue;
            }
            if (!m_any) {
                m_any = true;
                m_recordLine = m_line;
            }
            const QChar c = text[i];
            if (c == u'"') {
                // Blanks before the opening quote are no part of the value either. A quote
                // inside an unquoted value only keeps separators in what it encloses.
                m_quoteBegan = isBlank(m_value);
                if (m_quoteBegan) {
                    m_value.clear();
                    m_valueQuoted = true;
                }
                m_quoted = true;
                ++i;
            } else if (c == u',') {
                endValue();
                ++i;
            } else if (c == u'\r' || c == u'\n') {
                ++m_line;
                endRecord(sink);
                m_afterCr = c == u'\r';
                ++i;
            } else {
                qsizetype j = i + 1;
                while (j < n && !isSpecial(text[j]))
                    ++j;
                m_value.append(text.sliced(i, j - i));
                i = j;
            }
        }
    }

    // The end of the text: the last record needs no line break after it.
    template <typename Sink>
    void finish(Sink &&sink)
    {
        if (m_quoteSeen) {
            m_quoteSeen = false;
            m_quoted = false;
        }
        if (m_any || m_quoted)
            endRecord(sink);
        m_quoted = false;
        m_afterQuote = false;
    }

private:
    static bool isSpecial(QChar c)
    {
        return c == u',' || c == u'"' || c == u'\r' || c == u'\n';
    }
    static bool isEnd(QChar c)
    {
        return c == u',' || c == u'\r' || c == u'\n';
    }
    static bool isBlank(const QString &s)
    {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
    }
    // Blanks at the edges of an unquoted value are the writer's layout (`1, 甲 ,3`); a quoted
    // value keeps them.
    void endValue()
    {
        if (!m_valueQuoted) {
            qsizetype from = 0, to = m_value.size();
            while (from < to && (m_value[from] == u' ' || m_value[from] == u'\t'))
                ++from;
            while (to > from && (m_value[to - 1] == u' ' || m_value[to - 1] == u'\t'))
                --to;
            if (from > 0 || to < m_value.size())
                m_value = m_value.sliced(from, to - from);
        }
        m_record << std::move(m_value);
        m_value = QString();
        m_valueQuoted = false;
    }
    template <typename Sink>
    void endRecord(Sink &&sink)
    {
        endValue();
        sink(m_record, m_recordLine);
        m_record.clear();
        m_any = false;
    }

    QStringList m_record;
    QString m_value;
    bool m_quoted = false;      // inside a quoted value
    bool m_quoteSeen = false;   // a quote inside a quoted value, the next character to tell
    bool m_afterQuote = false;  // past a closing quote, before the next separator
    bool m_quoteBegan = false;  // the quote being read began the value
    bool m_valueQuoted = false; // the value being read began with a quote
    bool m_afterCr = false;     // a line ended by CR, whose LF is part of the same break
    bool m_any = false;         // the record has begun
    int m_line = 1;
    int m_recordLine = 1;
};

qsizetype &csvReadPiece()
{
    static qsizetype bytes = qsizetype(1) << 20;
    return bytes;
}

// A CSV file read piece by piece: the whole file is never held. A first reading of the bytes
// tells the encoding (as decode() does for a whole text) and counts the records for the
// progress; the records themselves come from a second reading. A device that cannot go back
// to its start is read whole first.
class CsvFileSource : public RecordSource
{
public:
    explicit CsvFileSource(QIODevice &in) : m_in(&in)
    {
        if (in.isSequential()) {
            m_whole.setData(in.readAll());
            m_whole.open(QIODevice::ReadOnly);
            m_in = &m_whole;
        }
        m_start = m_in->pos();
        m_bom = m_in->read(3) == QByteArrayView("\xEF\xBB\xBF");
        m_start += m_bom ? 3 : 0;
        if (!m_in->seek(m_start))
            throw DataSetError(QStringLiteral("无法读取文件：%1").arg(m_in->errorString()));
        survey();
        if (!m_in->seek(m_start))
            throw DataSetError(QStringLiteral("无法读取文件：%1").arg(m_in->errorString()));
    }

    int records() const override { return m_records; }

    bool next(QStringList &values, int &line) override
    {
        while (m_at >= m_ready.size()) {
            m_ready.clear();
            m_at = 0;
            if (m_done)
                return false;
            readPiece();
        }
        Ready &r = m_ready[m_at++];
        values = std::move(r.values);
        line = r.line;
        unguardFormulas(values);
        return true;
    }

private:
    struct Ready {
        QStringList values;
        int line;
    };

    // The encoding and the number of records. A trail byte of GBK or UTF-8 is never a quote,
    // a comma or a line break, so the records are counted on the bytes as the parser cuts them.
    void survey()
    {
        QByteArray piece;
        QStringDecoder utf8(QStringDecoder::Utf8);
        QList<QChar> scratch;
        bool ascii = true, quoted = false, any = false, afterCr = false;
        int ends = 0;
        const qsizetype pieceBytes = csvReadPiece();
        for (;;) {
            piece = m_in->read(pieceBytes);
            if (piece.isEmpty())
                break;
            for (const char ch : std::as_const(piece)) {
                if (uchar(ch) >= 0x80)
                    ascii = false;
                if (afterCr) {
                    afterCr = false;
                    if (ch == '\n')
                        continue;
                }
                if (ch == '"') {
                    quoted = !quoted;
                    any = true;
                } else if (!quoted && (ch == '\r' || ch == '\n')) {
                    ++ends;
                    any = false;
                    afterCr = ch == '\r';
                } else if (!quoted) {
                    any = true;
                }
            }
            if (!m_bom && !ascii && !utf8.hasError()) {
                scratch.resize(utf8.requiredSpace(piece.size()));
                utf8.appendToBuffer(scratch.data(), piece);
            }
        }
        m_records = ends + (any || quoted ? 1 : 0);
        if (!m_bom)
            m_kind = ascii || !utf8.hasError() ? Kind::Utf8 : Kind::Gbk;
    }

    // The next piece of the file up to its last line break (so that no character is cut),
    // decoded and parsed.
    void readPiece()
    {
        const QByteArray more = m_in->read(csvReadPiece());
        if (const auto *f = qobject_cast<QFileDevice *>(m_in);
            more.isEmpty() && f && f->error() != QFileDevice::NoError)
            throw DataSetError(QStringLiteral("无法读取文件：%1").arg(f->errorString()));
        m_pending += more;
        qsizetype cut = m_pending.size();
        if (!more.isEmpty()) {
            const qsizetype lf = m_pending.lastIndexOf('\n');
            if (lf < 0)
                return;   // a piece without a line break: read on
            cut = lf + 1;
        }
        const QByteArrayView bytes = QByteArrayView(m_pending).first(cut);
        const QString text = m_kind == Kind::Utf8 ? m_utf8.decode(bytes)
                                                  : Gbk::toUnicodeExtended(bytes.toByteArray());
        m_pending.remove(0, cut);
        const auto keep = [this](QStringList &record, int line) {
            m_ready.append({std::move(record), line});
            record = QStringList();
        };
        m_parser.feed(text, keep);
        if (more.isEmpty()) {
            m_parser.finish(keep);
            m_done = true;
        }
    }

    enum class Kind { Utf8, Gbk };
    QIODevice *m_in;
    QBuffer m_whole;
    qint64 m_start = 0;
    Kind m_kind = Kind::Utf8;
    bool m_bom = false;
    int m_records = 0;
    QStringDecoder m_utf8{QStringDecoder::Utf8};
    QByteArray m_pending;
    CsvParser m_parser;
    QList<Ready> m_ready;
    qsizetype m_at = 0;
    bool m_done = false;
};

} // namespace

void SetCsvReadPiece(qsizetype bytes)
{
    csvReadPiece() = qMax<qsizetype>(bytes, 1);
}

QList<QStringList> ParseCsv(const QString &text, QList<int> *startLines)
{
    QList<QStringList> records;
    const auto keep = [&](QStringList &record, int line) {
        records << record;
        if (startLines)
            *startLines << line;
    };
    CsvParser parser;
    parser.feed(text, keep);
    parser.finish(keep);
    return records;
}

int ImportTextFile(QIODevice &in, DataSet &dataSet)
{
    const QByteArray bytes = in.readAll();
    QString text = decode(bytes);
    QStringList lines = text.split(u'\n');
    text.clear();
    // A final line break ends the last line; it starts no empty record.
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    ListSource file;
    file.memoHash = true;
    for (int i = 0; i < lines.size(); ++i) {
        QString &l = lines[i];
        if (l.endsWith(u'\r'))
            l.chop(1);
        file.list << textLineValues(l);
        unguardFormulas(file.list.back());
        file.lines << i + 1;
        l.clear();
    }
    return std::max(importRecords(file, dataSet), 0);
}

int ImportCsvFile(QIODevice &in, DataSet &dataSet, DepartmentGate *gate,
                  const std::function<void(int record, int records)> &progress,
                  InsertEvents events)
{
    CsvFileSource file(in);
    return importRecords(file, dataSet, gate, progress, events);
}

int ImportCsvFile(const QString &fileName, DataSet &dataSet, DepartmentGate *gate,
                  const std::function<void(int record, int records)> &progress,
                  InsertEvents events)
{
    QFile file(fileName);
    if (!file.exists())
        return 0;
    if (!file.open(QIODevice::ReadOnly))
        throw DataSetError(
            QStringLiteral("无法读取文件：%1").arg(QDir::toNativeSeparators(fileName)));
    return ImportCsvFile(file, dataSet, gate, progress, events);
}

int ImportTextFile(const QString &fileName, DataSet &dataSet)
{
    QFile file(fileName);
    if (!file.exists())
        return 0;
    if (!file.open(QIODevice::ReadOnly))
        throw DataSetError(
            QStringLiteral("无法读取文件：%1").arg(QDir::toNativeSeparators(fileName)));
    return ImportTextFile(file, dataSet);
}
