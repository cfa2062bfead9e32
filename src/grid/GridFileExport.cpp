/*
 * Exports a grid's records to a file in the format picked in the save dialog. DataExportClick asks
 * for the name, turns away an empty grid for the formats other than Word and XML, calls writeFile
 * and then opens the result or offers to. The entry's position in one table ties the steps
 * together: it shapes the filter, gives the extension and selects the writer. An empty path from
 * writeFile ends the command quietly.
 */
#include "grid/GridFileExport.h"

#include "core/ImportExport.h"
#include "grid/FileChoice.h"
#include "platform/db/DataSet.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XmlRowset.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WorkProgress.h"

#include <QDir>

namespace GridFileExport {

namespace {

// The order matters: the three entry constants below are positions in this table, so a row
// inserted before "xlsx" would shift them all.
const char16_t *const Entries[][2] = {
    {u"纯文本(*.txt)", u"txt"},     {u"Web页(*.htm)", u"htm"},   {u"RTF格式(*.rtf)", u"rtf"},
    {u"Excel文档(*.xlsx)", u"xlsx"}, {u"CSV格式(*.csv)", u"csv"}, {u"Word文档(*.docx)", u"docx"},
    {u"XML文档(*.xml)", u"xml"},
};
constexpr int EntryCount = int(std::size(Entries));
constexpr int ExcelEntry = 3;
constexpr int WordEntry = 5;
constexpr int XmlEntry = 6;

} // namespace

QString saveFilter()
{
    // Yields "纯文本(*.txt)|*.txt|Web页(*.htm)|*.htm|..." in table order, so that the dialog's entry
    // number is also the table's index.
    QStringList parts;
    for (const auto &e : Entries)
        parts << QString::fromUtf16(e[0]) << QStringLiteral("*.") + QString::fromUtf16(e[1]);
    return parts.join(u'|');
}

QString extensionOf(int entry)
{
    return entry >= 0 && entry < EntryCount ? QString::fromUtf16(Entries[entry][1]) : QString();
}

QString withExtension(const QString &name, const QString &extension)
{
    const QString suffix = u'.' + extension;
    // With "xlsx", "a.XLSX" stays as it is, while "a.xls" becomes "a.xls.xlsx".
    return name.endsWith(suffix, Qt::CaseInsensitive) ? name : name + suffix;
}

QString writeFile(DataGrid &grid, DataSet &query, int entry, const QString &name,
                  const ExportPermit &permit)
{
    const QString extension = extensionOf(entry);
    if (extension.isEmpty() || name.isEmpty())
        return QString();
    const QString path = withExtension(name, extension);
    if (entry == WordEntry)
        return ExportToWord(grid, permit, QStringList(), path) ? path : QString();
    if (entry == XmlEntry) {
        // The file is kept only once its last row is out: 取消 leaves no file behind.
        WorkProgress progress(QStringLiteral("正在导出数据"), 0, WorkProgress::Cancel::Yes);
        const bool written = SaveRowsetXml(query, path, permit, [&progress](int done, int total) {
            // The bar starts with a total of 0, so the real one is set from the writer's reports;
            // the value returned by step goes back to the writer.
            progress.setTotal(total);
            return progress.step(done);
        });
        return written ? path : QString();
    }
    // Word and XML have returned by now, which leaves txt, htm, rtf, xlsx and csv.
    GridExport::Format format;
    GridExport::formatFromExtension(extension, &format);
    return GridExport::exportGrid(grid, format, path, permit) ? path : QString();
}

void DataExportClick(QWidget *parent, DataGrid &grid, DataSet &query, const ExportPermit &permit,
                     bool excelAtOnce)
{
    // -1 has no extension, so an entry the dialog leaves unset ends the command below.
    int entry = -1;
    const QString name =
        ChooseSaveFileEntry(parent, QStringLiteral("数据导出"), saveFilter(), &entry);
    if (name.isEmpty() || extensionOf(entry).isEmpty())
        return;
    // A table without records gives no file of titles alone (as the comma-separated text
    // file never did), and no "文件已生成".
    const DataSet *shown = grid.dataSet();
    if (entry != WordEntry && entry != XmlEntry && (!shown || shown->isEmpty())) {
        Msg::info(QStringLiteral("表格中没有数据，没有生成文件。"));
        return;
    }
    QString path;
    try {
        path = writeFile(grid, query, entry, name, permit);
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return;
    }
    if (path.isEmpty() || entry == WordEntry)
        return;
    if (excelAtOnce && entry == ExcelEntry) {
        OfficeFiles::openDocument(path);
        return;
    }
    if (Msg::show(QDir::toNativeSeparators(path) + QStringLiteral("文件已生成!打开吗？"),
                  QStringLiteral("系统提示！"), Msg::Icon::Information, Msg::Yes | Msg::No)
        == Msg::Yes)
        OfficeFiles::openDocument(path);
}

} // namespace GridFileExport
