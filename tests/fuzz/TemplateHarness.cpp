/*
 * Writes the input to a temporary file, opens it as a template, fills it with fixed values and
 * saves the result beside it. The document filler runs the whole cycle once for each of two
 * records, while the workbook filler puts both records into one sheet as rows. A DataSetError with
 * a message counts as a proper refusal; other exceptions are not caught here. The outputs are not
 * read back, and the temporary folder removes them at the end of the call.
 */
#include "TemplateHarness.h"

#include "platform/db/DataSet.h"
#include "platform/office/DocxTemplate.h"
#include "platform/office/XlsxTemplate.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace TemplateHarness {

namespace {

// The template in a file of its own, as the output reads it.
QString writeTemplate(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // A short write counts as a failure too, and an empty path tells the caller so. The file
    // closes on return, before the template is opened.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

QString runDocx(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = writeTemplate(dir, QStringLiteral("t.docx"), bytes);
    if (path.isEmpty())
        return QStringLiteral("cannot write the template");
    QImage picture(4, 3, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    picture.fill(Qt::green);
    // The template is opened anew for each record, so the second does not start from the first
    // one's output. With the try inside the loop, a refusal of the first record still lets the
    // second run.
    for (int record = 1; record <= 2; ++record) {
        try {
            DocxTemplate::Document doc(path);
            doc.writeAtBookmark(QStringLiteral("姓名"), QStringLiteral("张三 "));
            doc.writeAtBookmark(QStringLiteral("Text1"), QStringLiteral("2026年03月05日"));
            doc.setFormResult(QStringLiteral("Text2"), QStringLiteral("值\n第二行"));
            doc.setFormResult(QStringLiteral("照片"), QString());
            doc.insertPicture(QStringLiteral("照片"), picture);
            // One row with a comma in its first cell and a null text in its second.
            doc.insertTable(QStringLiteral("明细"), {QStringLiteral("a"), QStringLiteral("b")},
                            {{QStringLiteral("1,2"), QString()}});
            doc.setPrintFormsData();
            doc.save(dir.filePath(QStringLiteral("out%1.docx").arg(record)));
        } catch (const DataSetError &e) {
            if (e.message().isEmpty())
                return QStringLiteral("a refusal without a message");
        }
    }
    return QString();
}

QString runXlsx(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = writeTemplate(dir, QStringLiteral("t.xlsx"), bytes);
    if (path.isEmpty())
        return QStringLiteral("cannot write the template");
    try {
        XlsxTemplate::Workbook book(path);
        // Without this sheet there is nothing to fill, which is no failure.
        if (!book.selectSheet(QStringLiteral("sheet1")))
            return QString();
        // Row 1 is left alone; rows 2 and 3 get the numbers 1 and 2.
        for (int row = 2; row <= 3; ++row) {
            book.setNumber(row, 1, QString::number(row - 1));
            book.setText(row, 2, QStringLiteral("张三 男"));
            book.setNumber(row, 3, QStringLiteral("7.75"));
        }
        book.drawBorders(2, 1, 3, 3);
        book.save(dir.filePath(QStringLiteral("out.xlsx")));
    } catch (const DataSetError &e) {
        if (e.message().isEmpty())
            return QStringLiteral("a refusal without a message");
    }
    return QString();
}

} // namespace TemplateHarness
