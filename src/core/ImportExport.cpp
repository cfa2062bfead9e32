// Spreadsheet and document exports, pictures and parameter SQL of ImportExport.h (the text
// file is in ImportExport_text.cpp).
#include "core/ImportExport.h"

#include "core/AppCatalog.h"
#include "core/DesignStore.h"
#include "core/Globals.h"
#include "core/ImportExportWalk.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/office/DocxWriter.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxWriter.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/CellText.h"
#include "platform/text/Clock.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Currency.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WorkProgress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlField>
#include <QSqlRecord>
#include <QStandardPaths>

#include <memory>

namespace {

// Fields that hold a picture or other binary data: no text in the exports.
bool isPictureKind(FieldKind k)
{
    return k == FieldKind::Blob || k == FieldKind::Graphic || k == FieldKind::TypedBinary;
}

// The text of a field in a spreadsheet or document: memos may hold rich text, of which the
// plain text is shown. `value` is the field's value, read once by the caller.
QString exportText(const Field *f, const QVariant &value)
{
    if (f->kind() == FieldKind::Memo || f->kind() == FieldKind::FmtMemo)
        return RichTextOfValue(value);
    return FieldValue::toText(f->kind(), value);
}

// A value in a word-processor table: an amount as the grid and the other exports show it.
QString wordText(const Field *f, const QVariant &value)
{
    if ((f->isMoney() || f->kind() == FieldKind::Currency) && f->isNumeric()
        && !value.isNull()) {
        try {
            return GridExport::amountText(*f, Currency::fromVariant(value));
        } catch (const ConversionError &) {
            // Beyond money's range: the digits as stored.
        }
    }
    return exportText(f, value);
}

// Hourglass while an export runs; pending messages run first, as the window asked.
class BusyCursor
{
public:
    BusyCursor()
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
        QCoreApplication::processEvents();
    }
    ~BusyCursor()
    {
        if (m_set)
            QApplication::restoreOverrideCursor();
    }

private:
    bool m_set = false;
};

// A new file name in the "temp" folder beside the program.
QString tempFileName(const QString &base, const QString &suffix)
{
    const QString folder = AppPaths::programFolder() + QStringLiteral("temp/");
    if (!QDir().mkpath(folder))
        OfficeFiles::cannotWrite(folder);
    const QString stem = folder + base + Clock::now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString name = stem + suffix;
    for (int k = 2; QFileInfo::exists(name); ++k)
        name = stem + QStringLiteral("-%1").arg(k) + suffix;
    return name;
}

} // namespace

QString KeptFileName(const QString &base, const QString &suffix)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = AppPaths::programFolder() + QStringLiteral("temp");
    if (!QDir().mkpath(folder))
        OfficeFiles::cannotWrite(folder);
    const QString stem = QDir(folder).filePath(base);
    QString name = stem + suffix;
    for (int k = 2; QFileInfo::exists(name); ++k)
        name = stem + QStringLiteral("-%1").arg(k) + suffix;
    return name;
}

namespace {

QString programFile(const QString &name)
{
    return AppPaths::programFolder() + name;
}

QString cameraFrame()
{
    return programFile(QStringLiteral("tmp.bmp"));
}

void putInEditState(DataSet &ds)
{
    if (!ds.isEditing() && !ds.edit())
        throw DataSetError(QStringLiteral("记录不能修改"));
}

// Statements that may fail run inside a savepoint when a transaction is open: on PostgreSQL a
// failing statement would otherwise spoil the caller's whole transaction.
class ProbeGuard
{
public:
    ProbeGuard()
    {
        if (Db::shared().inTransaction())
            m_tx = std::make_unique<Transaction>(Db::shared());
    }
    void keep()
    {
        if (m_tx)
            m_tx->commit();
    }

private:
    std::unique_ptr<Transaction> m_tx;   // rolls back unless kept
};

struct Placeholder {
    qsizetype start = 0;   // at the ":"
    qsizetype length = 0;  // ":" and the name
    QString name;
};

bool isNameChar(QChar c)
{
    return c == u'_' || c.isLetterOrNumber();
}

// The ":name" parameters outside string literals ('...' and Jet's "..."); "::" (a PostgreSQL
// cast) is none.
QList<Placeholder> placeholders(const QString &sql)
{
    QList<Placeholder> out;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            // A doubled quote inside stays in the literal.
            for (++i; i < n; ++i) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c)
                        ++i;
                    else
                        break;
                }
            }
            continue;
        }
        if (c != u':')
            continue;
        if (i + 1 < n && sql.at(i + 1) == u':') {
            ++i;
            continue;
        }
        qsizetype e = i + 1;
        while (e < n && isNameChar(sql.at(e)))
            ++e;
        if (e > i + 1)
            out.append({i, e - i, sql.mid(i + 1, e - i - 1)});
        i = e - 1;
    }
    return out;
}

} // namespace

// ---- spreadsheets ------------------------------------------------------------------------------

QString ExportToExcel(DataSource &source, const QString &fileName, const ExportPermit &permit,
                      const std::optional<QStringList> &skipFields)
{
    return ExportToExcel(source, fileName, QString(), permit, skipFields);
}

QString ExportToExcel(DataSource &source, const QString &fileName, const QString &title,
                      const ExportPermit &permit, const std::optional<QStringList> &skipFields)
{
    DataSet *ds = source.dataSet();
    if (!ds)
        throw DataSetError(QStringLiteral("没有可导出的数据"));
    QString path = fileName.trimmed();
    if (path.isEmpty())
        path = tempFileName(QStringLiteral("导出数据"), QStringLiteral(".xlsx"));
    else if (path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        path += u'x';
    else if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");

    BusyCursor busy;
    {
        ImportExportWalk walk(*ds);
        QList<const Field *> fields;
        for (int i = 0; i < ds->fieldCount(); ++i) {
            const Field *f = ds->field(i);
            // A field hidden from the user (his field rights) is not written either.
            if (f->fieldName().isEmpty() || !f->Visible() || !permit.shows(f->fieldName()))
                continue;
            if (skipFields && skipFields->contains(f->fieldName(), Qt::CaseInsensitive))
                continue;
            fields << f;
        }
        XlsxWriter book(path);
        int row = 0;
        if (!title.isEmpty())
            book.text(row++, fields.isEmpty() ? 0 : int(fields.size() - 1) / 2, title,
                      XlsxWriter::Bold);
        for (int c = 0; c < fields.size(); ++c)
            book.text(row, c, fields.at(c)->fieldName(), XlsxWriter::Bold);
        ++row;
        // With a skip list every value is text, as the callers that pass one want it.
        const bool allText = skipFields.has_value();
        // The workbook appears only at its commit: stopping leaves no file behind.
        WorkProgress progress(QStringLiteral("正在导出数据"), ds->recordCount(),
                              WorkProgress::Cancel::Yes);
        int done = 0;
        // The records are read as they are written: a large set is never held whole.
        const bool written = ds->forEachRow([&](int r) {
            if (!progress.step(done++))
                return false;
            for (int c = 0; c < fields.size(); ++c) {
                const Field *f = fields.at(c);
                if (isPictureKind(f->kind()))
                    continue;
                // Read once: converting a stored value (a date's text) is the costly part.
                const QVariant v = ds->cellValue(r, f->index());
                if (!v.isValid() || v.isNull())
                    continue;
                if (!allText && f->isNumeric()) {
                    // Every money column, however the database declares it, is written as
                    // money and exactly.
                    std::optional<Currency> amount;
                    bool beyond = false;
                    if (f->isMoney()) {
                        try {
                            amount = Currency::fromVariant(v);
                        } catch (const ConversionError &) {
                            // Beyond the money range: the server's own digits, as text.
                            beyond = true;
                        }
                    }
                    if (amount)
                        book.amount(row, c, *amount);
                    else if (beyond)
                        book.text(row, c, FieldValue::toText(f->kind(), v));
                    else
                        book.number(row, c, v.toDouble());
                } else {
                    book.text(row, c, exportText(f, v));
                }
            }
            ++row;
            return true;
        });
        if (!written)
            return QString();
        // A large sheet takes seconds to pack: the window goes on meanwhile.
        progress.runInBackground([&] { book.commit(); });
        progress.finish();
    }
    if (!OfficeFiles::openDocument(path))
        throw DataSetError(QStringLiteral("数据已保存到%1，但没有可以打开它的程序")
                               .arg(QDir::toNativeSeparators(path)));
    return path;
}

// ---- word-processor documents -----------------------------------------------------------------

bool ExportToWord(DataGrid &grid, const ExportPermit &permit, const QStringList &skipFields,
                  const QString &fileName)
{
    BusyCursor busy;
    QList<int> columns;
    for (int c : grid.visibleColumns()) {
        const QString field = grid.column(c).fieldName;
        if (field.isEmpty() || permit.shows(field))
            columns << c;
    }
    QStringList titles;
    QList<int> widths;
    for (int c : columns) {
        titles << QString(grid.column(c).title).replace(u'|', u'-');
        widths << grid.column(c).width;
    }
    DataSet *ds = grid.dataSet();
    QString path;
    try {
        path = fileName.isEmpty()
                   ? tempFileName(QStringLiteral("导出文档"), QStringLiteral(".docx"))
                   : fileName;
        // Rows go into the document as they are read: a large set is never held whole, and
        // the document is under its name only after the last row.
        DocxWriter::TableWriter doc(path, titles, widths);
        if (ds && ds->active()) {
            ImportExportWalk walk(*ds);
            WorkProgress progress(QStringLiteral("正在导出数据"), ds->recordCount(),
                                  WorkProgress::Cancel::Yes);
            int done = 0;
            const bool read = ds->forEachRow([&](int r) {
                if (!progress.step(done++))
                    return false;
                QStringList line;
                for (int c : columns) {
                    const Field *f = grid.columnField(c);
                    if (!f || skipFields.contains(f->fieldName(), Qt::CaseInsensitive))
                        line << QString();
                    else if (isPictureKind(f->kind()))
                        // What the grid shows there ("包含附件:(.txt)", "无附件"), as every
                        // other export writes it.
                        line << CellTextForExport(grid.cellText(r, c));
                    else
                        line << wordText(f, ds->cellValue(r, f->index()));
                }
                doc.row(line);
                return true;
            });
            if (!read)
                return false;
            progress.runInBackground([&] { doc.commit(); });
        } else {
            doc.commit();
        }
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return false;
    }
    // The document is there whether or not a program shows it: the user is told where.
    if (!OfficeFiles::openDocument(path))
        Msg::warning(QStringLiteral("数据已保存到%1，但没有可以打开它的程序")
                         .arg(QDir::toNativeSeparators(path)));
    return true;
}

// ---- pictures ------------------------------------------------------------------------------

bool LoadPictureToBlob(QLabel *image, DataSet &dataSet, const QString &fileName)
{
    QString source;
    bool camera = false;
    if (!PictureFileName.isEmpty()) {
        source = fileName;
    } else if (QFileInfo::exists(cameraFrame())) {
        source = cameraFrame();
        camera = true;
    } else {
        return false;
    }
    const QString fieldName = image ? image->toolTip() : QString();
    Field *field = dataSet.fieldByName(fieldName);
    QPixmap picture;
    if (!picture.load(source))
        throw DataSetError(
            QStringLiteral("无法读取图片：%1").arg(QDir::toNativeSeparators(source)));
    putInEditState(dataSet);
    field->loadFromFile(source);
    image->setProperty(PictureTagProperty, qAbs(image->property(PictureTagProperty).toInt()));
    image->setPixmap(picture);
    // The camera frame has been taken in: it must not be offered again.
    if (camera)
        QFile::remove(source);
    return true;
}

bool LoadBlobFromFile(const QString &fieldName, DataSet &dataSet, const QString &fileName)
{
    const QString source = PictureFileName.isEmpty() ? cameraFrame() : fileName;
    bool loaded = false;
    if (!source.isEmpty() && QFileInfo::exists(source)) {
        Field *field = dataSet.fieldByName(fieldName);
        putInEditState(dataSet);
        field->loadFromFile(source);
        loaded = true;
    }
    if (QFileInfo::exists(cameraFrame()))
        QFile::remove(cameraFrame());
    return loaded;
}

// ---- on the shared connection ------------------------------------------------------------------

int GetExcelTemplateSettings(int templateId, QString &fileName, QString &sheetName,
                             int &firstRow)
{
    std::optional<DesignStore::Row> row;
    try {
        row = DesignStore::templateRow(CurAppTitle, DesignStore::Kind::ExcelTemplates, templateId);
    } catch (const DbError &) {
        return 0;
    }
    if (!row) {
        fileName.clear();
        sheetName.clear();
        firstRow = 0;
        return 0;
    }
    fileName = row->value(QStringLiteral("xlsFileName")).toString();
    firstRow = row->value(QStringLiteral("Firstrow")).toInt();
    sheetName = row->value(QStringLiteral("sheetname")).toString();
    return row->value(QStringLiteral("Tableid")).toInt();
}

void GetSqlParamNames(const QString &sql, QStringList &names)
{
    names.clear();
    for (const Placeholder &p : placeholders(sql))
        names << p.name;
}

bool ExecParamSql(const QString &sql, const QStringList &names, const QStringList &values)
{
    if (names.size() != values.size())
        throw DbError(QStringLiteral("参数名和参数值的个数不同"));
    const QString text = Db::dialect().rewriteJet(sql);
    const QList<Placeholder> found = placeholders(text);
    QStringList present;
    for (const Placeholder &p : found)
        present << p.name;
    for (const QString &name : names) {
        if (!present.contains(name, Qt::CaseInsensitive))
            throw DbError(QStringLiteral("参数%1不存在").arg(name));
    }
    // Bound by position: the names may be Chinese, which the drivers' own placeholder
    // parsing does not take.
    QString positional;
    QVariantList binds;
    qsizetype from = 0;
    for (const Placeholder &p : found) {
        positional += QStringView(text).mid(from, p.start - from);
        positional += u'?';
        from = p.start + p.length;
        qsizetype k = -1;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names.at(i).compare(p.name, Qt::CaseInsensitive) == 0) {
                k = i;
                break;
            }
        }
        if (k < 0)
            return false;   // a parameter without a value cannot run
        binds << values.at(k);
    }
    positional += QStringView(text).mid(from);

    QSqlDatabase db = Db::sharedDb();
    if (!db.isOpen())
        return false;
    ProbeGuard guard;
    try {
        Db::run(Db::shared(), positional, Db::positional(binds));
    } catch (const DbError &) {
        return false;
    }
    guard.keep();
    return true;
}

bool TableHasField(const QString &table, const QString &column)
{
    QSqlDatabase db = Db::sharedDb();
    if (!db.isOpen() || table.trimmed().isEmpty() || column.trimmed().isEmpty())
        return false;
    ProbeGuard guard;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // "where 1=0" asks the engine to check the names without reading any row.
    if (!q.exec(QStringLiteral("select ") + QuoteSqlName(column) + QStringLiteral(" from ")
                + QuoteSqlName(table) + QStringLiteral(" where 1=0")))
        return false;
    guard.keep();
    // SQLite takes a double-quoted name it does not know for a text literal: only a result
    // that comes from a table is a column.
    if (Db::shared().kind() == Db::Kind::Library)
        return q.record().count() == 1 && !q.record().field(0).tableName().isEmpty();
    return true;
}
