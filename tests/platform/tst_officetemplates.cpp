#include "platform/db/DataSet.h"
#include "platform/office/DocxTemplate.h"
#include "platform/office/OfficeXml.h"
#include "platform/office/PlainDbReader.h"
#include "platform/office/XlsxTemplate.h"
#include "platform/office/ZipFile.h"
#include "fuzz/TemplateHarness.h"
#include "support/TemplateFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

using namespace TemplateFixtures;

class TestOfficeTemplates : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_docx;
    QString m_xlsx;

    QString out(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_docx = out(QStringLiteral("合同.docx"));
        makeDocx(m_docx);
        m_xlsx = out(QStringLiteral("list.xlsx"));
        QCOMPARE(makeXlsx(m_xlsx), QString());
    }

    // Text replaces the bookmark's content in the style of its run; names match without case;
    // what the fill does not touch stays as it was, blanks-only runs included.
    void textAtBookmarks()
    {
        DocxTemplate::Document doc(m_docx);
        QVERIFY(doc.writeAtBookmark(QStringLiteral("姓名"), QStringLiteral("张三 ")));
        QVERIFY(doc.writeAtBookmark(QStringLiteral(" 编号 "), QStringLiteral("CD")));
        QVERIFY(doc.writeAtBookmark(QStringLiteral("text1"), QStringLiteral("2006年03月05日")));
        QVERIFY(!doc.writeAtBookmark(QStringLiteral("没有"), QStringLiteral("x")));
        const QString file = out(QStringLiteral("a.docx"));
        doc.save(file);

        const QStringList p = docxParagraphs(file);
        QCOMPARE(p.value(0), QStringLiteral("姓名: 张三 "));
        QCOMPARE(p.value(2), QStringLiteral("CD"));   // the bookmarked blank is replaced
        QVERIFY(p.contains(QStringLiteral("2006年03月05日")));
        const QByteArray xml = part(file, QStringLiteral("word/document.xml"));
        QVERIFY(xml.contains("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">CD</w:t>"));
        // The markup-compatibility prefixes the producer declared stay declared.
        QVERIFY(xml.contains("xmlns:w14="));
        QCOMPARE(part(file, QStringLiteral("customXml/item1.xml")),
                 part(m_docx, QStringLiteral("customXml/item1.xml")));
        QCOMPARE(ZipFile::entryNames(file), ZipFile::entryNames(m_docx));
    }

    // The value replaces what the bookmark holds, however the word processor spread it over
    // runs and paragraphs, and stays inside the bookmark for the next fill; an empty bookmark
    // takes the value at its place.
    void valueReplacesTheBookmarksContent_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("paragraphs");
        const QByteArray start = "<w:bookmarkStart w:id=\"1\" w:name=\"编号\"/>";
        const QByteArray end = "<w:bookmarkEnd w:id=\"1\"/>";
        QTest::newRow("placeholder in one run")
            << "<w:p><w:r><w:t xml:space=\"preserve\">编号：</w:t></w:r>" + start
                   + "<w:r><w:t>[编号]</w:t></w:r>" + end + "<w:r><w:t>号</w:t></w:r></w:p>"
            << QStringList{"编号：G001号"};
        QTest::newRow("placeholder over three runs")
            << "<w:p>" + start + "<w:r><w:t>[</w:t></w:r><w:r><w:t>编</w:t></w:r>"
                   "<w:r><w:t>号]</w:t></w:r>" + end + "</w:p>"
            << QStringList{"G001"};
        QTest::newRow("collapsed")
            << "<w:p><w:r><w:t>前</w:t></w:r>" + start + end + "<w:r><w:t>后</w:t></w:r></w:p>"
            << QStringList{"前G001后"};
        QTest::newRow("over paragraphs")
            << "<w:p><w:r><w:t>甲</w:t></w:r>" + start + "<w:r><w:t>旧一</w:t></w:r></w:p>"
                   "<w:p><w:r><w:t>旧二</w:t></w:r></w:p>"
                   "<w:p><w:r><w:t>旧三</w:t></w:r>" + end + "<w:r><w:t>乙</w:t></w:r></w:p>"
            << QStringList{"甲G001", "乙"};
        QTest::newRow("start between paragraphs")
            << start + "<w:p><w:r><w:t>[编号]</w:t></w:r>" + end + "</w:p>"
            << QStringList{"G001"};
    }
    void valueReplacesTheBookmarksContent()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, paragraphs);
        const QString file = out(QStringLiteral("占位.docx"));
        ZipFile::write(file,
                       {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                        {QStringLiteral("word/document.xml"),
                         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                         "wordprocessingml/2006/main\"><w:body>" + body
                             + "<w:sectPr/></w:body></w:document>"}});
        const QString filled = out(QStringLiteral("占位-填.docx"));
        {
            DocxTemplate::Document doc(file);
            QVERIFY(doc.writeAtBookmark(QStringLiteral("编号"), QStringLiteral("G001")));
            doc.save(filled);
        }
        QCOMPARE(docxParagraphs(filled), paragraphs);
        // The value stands between the bookmark's start and its end.
        const QString xml = QString::fromUtf8(part(filled, QStringLiteral("word/document.xml")));
        const qsizetype at = xml.indexOf(QStringLiteral("G001"));
        QVERIFY(xml.indexOf(QStringLiteral("bookmarkStart")) < at);
        QVERIFY(xml.indexOf(QStringLiteral("bookmarkEnd")) > at);
        // Filled again from the filled file, the bookmark takes the new value alone.
        DocxTemplate::Document again(filled);
        QVERIFY(again.writeAtBookmark(QStringLiteral("编号"), QStringLiteral("G002")));
        const QString twice = out(QStringLiteral("占位-再填.docx"));
        again.save(twice);
        QStringList expected = paragraphs;
        expected.replaceInStrings(QStringLiteral("G001"), QStringLiteral("G002"));
        QCOMPARE(docxParagraphs(twice), expected);
    }

    // A template with many parts no fill needs: the part filled changes, the rest go over as
    // they are stored, in their order (bench_templates times it beside a stored copy).
    void manyUntouchedPartsCopiedAsStored()
    {
        QList<QPair<QString, QByteArray>> entries;
        for (const QString &name : ZipFile::entryNames(m_docx)) {
            QByteArray bytes;
            QVERIFY(ZipFile::readEntry(m_docx, name, &bytes));
            entries.append({name, bytes});
        }
        for (int i = 0; i < 60000; ++i)
            entries.append({QStringLiteral("customXml/extra%1.xml").arg(i),
                            QByteArray("<a>") + QByteArray::number(i) + "</a>"});
        const QString file = out(QStringLiteral("多部件.docx"));
        ZipFile::write(file, entries);
        const QString filled = out(QStringLiteral("多部件-填.docx"));
        {
            DocxTemplate::Document doc(file);
            QVERIFY(doc.writeAtBookmark(QStringLiteral("姓名"), QStringLiteral("张三")));
            doc.save(filled);
        }
        QCOMPARE(docxParagraphs(filled).value(0), QStringLiteral("姓名: 张三"));
        const QStringList names = ZipFile::entryNames(filled);
        QCOMPARE(names.size(), entries.size());
        QCOMPARE(names.last(), QStringLiteral("customXml/extra59999.xml"));
        QCOMPARE(part(filled, QStringLiteral("customXml/extra59999.xml")),
                 QByteArray("<a>59999</a>"));
    }

    // A bookmark in the page header is filled like one in the body; the body's own is found
    // first, and a name neither holds is still no bookmark.
    void bookmarkInPageHeader()
    {
        const QByteArray ns =
            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
        const QString file = out(QStringLiteral("页眉.docx"));
        ZipFile::write(
            file,
            {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
             {QStringLiteral("word/document.xml"),
              "<w:document " + ns + "><w:body><w:p><w:r><w:t>正文</w:t></w:r></w:p>"
              "</w:body></w:document>"},
             {QStringLiteral("word/_rels/document.xml.rels"),
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
              "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas."
              "openxmlformats.org/officeDocument/2006/relationships/header\" "
              "Target=\"header1.xml\"/></Relationships>"},
             {QStringLiteral("word/header1.xml"),
              "<w:hdr " + ns + "><w:p><w:r><w:t>单位：</w:t></w:r><w:bookmarkStart w:id=\"0\" "
              "w:name=\"单位\"/><w:bookmarkEnd w:id=\"0\"/></w:p></w:hdr>"}});
        DocxTemplate::Document doc(file);
        QVERIFY(doc.writeAtBookmark(QStringLiteral("单位"), QStringLiteral("星光商贸")));
        QVERIFY(!doc.writeAtBookmark(QStringLiteral("没有"), QStringLiteral("x")));
        const QString filled = out(QStringLiteral("页眉-填.docx"));
        doc.save(filled);
        const QByteArray header = part(filled, QStringLiteral("word/header1.xml"));
        QVERIFY2(header.contains("星光商贸"), header.constData());
        QVERIFY(header.contains("单位："));
        QVERIFY(!part(filled, QStringLiteral("word/document.xml")).contains("星光商贸"));
    }

    // Form-field printing: the field's result replaced, form data printing switched on (the
    // template has no settings part: one is made and declared).
    void formFieldsAndFormData()
    {
        DocxTemplate::Document doc(m_docx);
        QVERIFY(doc.setFormResult(QStringLiteral("Text2"), QStringLiteral("新值")));
        QVERIFY(doc.setFormResult(QStringLiteral("Text1"), QStringLiteral("空的")));
        QVERIFY(doc.setFormResult(QStringLiteral("照片"), QString()));
        QVERIFY(!doc.setFormResult(QStringLiteral("姓名"), QStringLiteral("x")));   // no field
        doc.setPrintFormsData();
        doc.setPrintFormsData();
        const QString file = out(QStringLiteral("b.docx"));
        doc.save(file);

        const QStringList p = docxParagraphs(file);
        QVERIFY(p.contains(QStringLiteral("新值")));
        QVERIFY(!p.join(u'|').contains(QStringLiteral("旧")));
        QVERIFY(p.contains(QStringLiteral("空的")));
        const QByteArray settings = part(file, QStringLiteral("word/settings.xml"));
        QCOMPARE(settings.count("printFormsData"), 1);
        QVERIFY(part(file, QStringLiteral("word/_rels/document.xml.rels"))
                    .contains("Target=\"settings.xml\""));
        QVERIFY(part(file, QStringLiteral("[Content_Types].xml"))
                    .contains("PartName=\"/word/settings.xml\""));
    }

    void pictureAndTable()
    {
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        DocxTemplate::Document doc(m_docx);
        QVERIFY(doc.insertPicture(QStringLiteral("照片"), picture));
        QVERIFY(doc.insertTable(QStringLiteral("明细"), {QStringLiteral("品名"), QStringLiteral("备注")},
                                {{QStringLiteral("笔"), QStringLiteral("红,蓝")},
                                 {QStringLiteral("本"), QString()},
                                 {QStringLiteral("尺"), QStringLiteral("30")}}));
        const QString file = out(QStringLiteral("c.docx"));
        doc.save(file);

        const QByteArray xml = part(file, QStringLiteral("word/document.xml"));
        QVERIFY(xml.contains("<w:drawing>"));
        const QByteArray png = part(file, QStringLiteral("word/media/tiq_image1.png"));
        QCOMPARE(QImage::fromData(png).size(), QSize(40, 20));
        QVERIFY(part(file, QStringLiteral("word/_rels/document.xml.rels"))
                    .contains("Target=\"media/tiq_image1.png\""));
        QVERIFY(part(file, QStringLiteral("[Content_Types].xml")).contains("Extension=\"png\""));

        const QList<QStringList> rows = docxTables(file);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0), (QStringList{QStringLiteral("品名"), QStringLiteral("备注")}));
        QCOMPARE(rows.at(1), (QStringList{QStringLiteral("笔"), QStringLiteral("红,蓝")}));
        QVERIFY(!xml.contains("w:val=\"single\""));   // no borders
        // The table is followed by a paragraph, as the word processor requires.
        QVERIFY(xml.contains("</w:tbl><w:p"));
    }

    // A total the template's producer cached as 0 over its empty rows is no stale 0 in the
    // filled workbook: the cached result goes, and readers are asked to calculate on load.
    void formulasCalculateOnLoad()
    {
        const QString file = out(QStringLiteral("total.xlsx"));
        lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
        QVERIFY(wb);
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
        worksheet_write_string(ws, 1, 3, "金额", nullptr);
        worksheet_write_formula_num(ws, 20, 3, "=SUM(D3:D20)", nullptr, 0);
        worksheet_write_formula_str(ws, 20, 4, "=\"合计\"&D21", nullptr, "合计0");
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
        QVERIFY(part(file, QStringLiteral("xl/worksheets/sheet1.xml")).contains("<v>0</v>"));

        XlsxTemplate::Workbook book(file);
        QVERIFY(book.selectSheet(QStringLiteral("Sheet1")));
        book.setNumber(3, 4, QStringLiteral("120.5"));
        book.setNumber(4, 4, QStringLiteral("720"));
        const QString filled = out(QStringLiteral("total-filled.xlsx"));
        book.save(filled);

        const QByteArray sheet = part(filled, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(sheet.contains("<f>SUM(D3:D20)</f></c>"), sheet.constData());
        QVERIFY(!sheet.contains("<f>SUM(D3:D20)</f><v>"));
        QVERIFY(!sheet.contains("合计0"));
        QVERIFY(!sheet.contains("t=\"str\""));
        const QByteArray workbook = part(filled, QStringLiteral("xl/workbook.xml"));
        QVERIFY2(workbook.contains("fullCalcOnLoad=\"1\""), workbook.constData());
        QCOMPARE(workbook.count("<calcPr"), 1);
        // Still a workbook the program's own reader takes.
        const auto reader = PlainDb::makeReader(PlainDb::SourceKind::Excel, filled);
        QString error;
        QVERIFY2(reader->open(&error), qPrintable(error));
    }

    void damagedTemplates_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("not a zip") << QByteArray("text");
        QTest::newRow("no document part") << QByteArray("nodoc");
        QTest::newRow("broken xml") << QByteArray("xml");
        QTest::newRow("missing file") << QByteArray("missing");
        // Thousands of nested elements would end the program in the recursive DOM.
        QTest::newRow("nested 5000 deep") << QByteArray("deep");
    }
    void damagedTemplates()
    {
        QFETCH(QByteArray, kind);
        const QString file = out(QStringLiteral("坏.docx"));
        QFile::remove(file);
        if (kind == "text") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a zip at all");
        } else if (kind == "nodoc") {
            ZipFile::write(file, {{QStringLiteral("[Content_Types].xml"), "<Types/>"}});
        } else if (kind == "xml") {
            ZipFile::write(file, {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                  {QStringLiteral("word/document.xml"), "<w:document><w:body>"}});
        } else if (kind == "deep") {
            const QByteArray doc =
                "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                "main\"><w:body>" + QByteArray("<w:p>").repeated(5000)
                + QByteArray("</w:p>").repeated(5000) + "</w:body></w:document>";
            ZipFile::write(file, {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                  {QStringLiteral("word/document.xml"), doc}});
        }
        for (int what = 0; what < 2; ++what) {
            try {
                if (what == 0)
                    DocxTemplate::Document doc(file);
                else
                    XlsxTemplate::Workbook book(file);
                QFAIL("a damaged template was taken");
            } catch (const DataSetError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("坏.docx")), qPrintable(e.message()));
                if (kind == "deep" && what == 0)
                    QCOMPARE(e.message(), QStringLiteral("模板文件“坏.docx”无法使用：XML嵌套太深"));
            }
        }
    }

    // Cells from the given row, numbers as numbers, the border over the range, the heading's
    // own style kept beside the border, the other sheet byte for byte.
    void workbookCells()
    {
        XlsxTemplate::Workbook book(m_xlsx);
        QVERIFY(!book.selectSheet(QStringLiteral("Sheet9")));
        QVERIFY(book.selectSheet(QStringLiteral("sheet1")));
        book.setText(2, 1, QStringLiteral("张三 男"));
        book.setNumber(2, 3, QStringLiteral("7.75"));
        book.setText(3, 1, QStringLiteral("李四"));
        book.setNumber(3, 3, QStringLiteral("-2"));
        book.setText(3, 2, QStringLiteral("2006-03-05"));
        book.drawBorders(1, 1, 3, 3);
        const QString file = out(QStringLiteral("filled.xlsx"));
        book.save(file);

        QCOMPARE(part(file, QStringLiteral("xl/worksheets/sheet2.xml")),
                 part(m_xlsx, QStringLiteral("xl/worksheets/sheet2.xml")));
        const auto reader = PlainDb::makeReader(PlainDb::SourceKind::Excel, file);
        QString error;
        QVERIFY2(reader->open(&error), qPrintable(error));
        QList<PlainDb::Row> rows;
        QVERIFY(reader->readRows(0, [&](const PlainDb::Row &r) { rows << r; return true; }, &error));
        QCOMPARE(rows.size(), 2);   // the heading row names the columns
        QCOMPARE(rows.at(0).value(0).toString(), QStringLiteral("张三 男"));
        QCOMPARE(rows.at(0).value(2).metaType().id(), QMetaType::Double);
        QCOMPARE(rows.at(0).value(2).toDouble(), 7.75);
        QCOMPARE(rows.at(1).value(1).toString(), QStringLiteral("2006-03-05"));
        QCOMPARE(rows.at(1).value(2).toDouble(), -2.0);

        const QByteArray sheet = part(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        const QByteArray styles = part(file, QStringLiteral("xl/styles.xml"));
        QVERIFY(styles.contains("<left style=\"thin\">"));
        // Nine cells bordered: every cell of the range carries a bordered style, including
        // the empty B2 and the bold heading (whose style is cloned, not replaced).
        QCOMPARE(sheet.count("<c "), 9);
        QVERIFY(sheet.contains("r=\"B2\""));
        QVERIFY(!sheet.contains("s=\"0\""));
    }

    // Filled rows around the template's own rows (a total at row 5, a note at row 8): every
    // row in order once, the template rows' cells kept, texts back exactly as written (markup
    // characters, edge blanks, a line break), numbers as numbers, empty bordered cells, and
    // the cells moved by an inserted column.
    void filledRowsAmongTemplateRows()
    {
        const QString file = out(QStringLiteral("rows.xlsx"));
        lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
        QVERIFY(wb);
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
        lxw_format *bold = workbook_add_format(wb);
        format_set_bold(bold);
        worksheet_write_string(ws, 0, 0, "姓名", bold);
        worksheet_write_formula_num(ws, 4, 2, "=SUM(C2:C4)", nullptr, 0);
        worksheet_write_string(ws, 7, 0, "备注", nullptr);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

        const QStringList texts = {QStringLiteral("a&b <c> \"q\" 'x'"), QStringLiteral("  两端 "),
                                   QStringLiteral("一\r\n二"), QStringLiteral("]]>")};
        XlsxTemplate::Workbook book(file);
        QVERIFY(book.selectSheet(QStringLiteral("sheet1")));
        for (int r = 2; r <= 7; ++r) {
            book.setText(r, 1, texts.value(r - 2, QStringLiteral("行%1").arg(r)));
            if (r != 5)
                book.setNumber(r, 3, QString::number(r * 1.5));
            book.setText(r, 2, QString());   // empty: a bordered cell without value
        }
        book.setText(6, 1, QStringLiteral("改写"));   // written again: replaced
        book.drawBorders(1, 1, 7, 3);
        book.insertColumns(2, 1);
        const QString filled = out(QStringLiteral("rows-filled.xlsx"));
        book.save(filled);

        struct Cell { QString type, style, text, formula; };
        QList<int> rowOrder;
        QMap<QString, Cell> cells;
        QXmlStreamReader x(part(filled, QStringLiteral("xl/worksheets/sheet1.xml")));
        QString ref;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            const auto a = x.attributes();
            if (x.name() == u"row") {
                rowOrder << a.value(QLatin1String("r")).toInt();
            } else if (x.name() == u"c") {
                ref = a.value(QLatin1String("r")).toString();
                QVERIFY2(!cells.contains(ref), qPrintable(ref));
                cells[ref] = {a.value(QLatin1String("t")).toString(), a.value(QLatin1String("s")).toString(), {}, {}};
            } else if (x.name() == u"t" || x.name() == u"v") {
                cells[ref].text = x.readElementText();
            } else if (x.name() == u"f") {
                cells[ref].formula = x.readElementText();
            }
        }
        QCOMPARE(rowOrder, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        QCOMPARE(cells.value(QStringLiteral("A2")).text, texts.at(0));
        QCOMPARE(cells.value(QStringLiteral("A2")).type, QStringLiteral("inlineStr"));
        QCOMPARE(cells.value(QStringLiteral("A3")).text, texts.at(1));
        // A line break is kept as the export writes it in any cell.
        QCOMPARE(cells.value(QStringLiteral("A4")).text, OfficeXml::safeText(texts.at(2)));
        QVERIFY(cells.value(QStringLiteral("A4")).text.contains(u'\n'));
        QCOMPARE(cells.value(QStringLiteral("A5")).text, texts.at(3));
        QCOMPARE(cells.value(QStringLiteral("A6")).text, QStringLiteral("改写"));
        QCOMPARE(cells.value(QStringLiteral("D3")).text, QStringLiteral("4.5"));
        QVERIFY(cells.value(QStringLiteral("D3")).type.isEmpty());
        QCOMPARE(cells.value(QStringLiteral("D5")).formula, QStringLiteral("SUM(C2:C4)"));
        QVERIFY(cells.contains(QStringLiteral("C7")));   // the empty cell, moved right
        QVERIFY(!cells.contains(QStringLiteral("B7")));  // the inserted column is empty
        // The note stays the template's shared string.
        QCOMPARE(cells.value(QStringLiteral("A8")).type, QStringLiteral("s"));
        // Every cell of the bordered range has a bordered style; the heading keeps its bold
        // in its own (other) bordered style; the note below the range is not bordered.
        const QString plain = cells.value(QStringLiteral("A2")).style;
        QVERIFY(!plain.isEmpty() && plain != u"0");
        for (const QString &r : {QStringLiteral("A1"), QStringLiteral("C2"), QStringLiteral("D4"),
                                 QStringLiteral("A7"), QStringLiteral("C7"), QStringLiteral("D7")})
            QVERIFY2(!cells.value(r).style.isEmpty() && cells.value(r).style != u"0",
                     qPrintable(r));
        QVERIFY(cells.value(QStringLiteral("A1")).style != plain);
        QVERIFY(cells.value(QStringLiteral("A8")).style.isEmpty()
                || cells.value(QStringLiteral("A8")).style == u"0");
    }

    // The fuzz targets' starting inputs, through their harness: each fills or is refused with
    // a message. The nested ones reach the nesting bound in both kinds of template.
    void fuzzSeedsBehave()
    {
        const QDir seeds(qEnvironmentVariable("TIQ_SOURCE_DIR")
                         + QStringLiteral("/tests/fuzz/template-seeds"));
        const QFileInfoList files = seeds.entryInfoList(QDir::Files);
        QVERIFY2(files.size() >= 4, qPrintable(seeds.path()));
        int nested = 0;
        for (const QFileInfo &info : files) {
            QFile f(info.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            const bool word = info.suffix() == QLatin1String("docx");
            const QString failure = word ? TemplateHarness::runDocx(bytes)
                                         : TemplateHarness::runXlsx(bytes);
            QVERIFY2(failure.isEmpty(), qPrintable(info.fileName() + u' ' + failure));
            if (!info.fileName().startsWith(QLatin1String("nested")))
                continue;
            ++nested;
            try {
                if (word) {
                    DocxTemplate::Document doc(info.filePath());
                } else {
                    XlsxTemplate::Workbook book(info.filePath());
                    book.selectSheet(QStringLiteral("sheet1"));   // read when chosen
                }
                QFAIL(qPrintable(info.fileName() + QStringLiteral(" was taken")));
            } catch (const DataSetError &e) {
                QVERIFY2(e.message().endsWith(QStringLiteral("XML嵌套太深")),
                         qPrintable(e.message()));
            }
        }
        QCOMPARE(nested, 2);
    }
};

QTEST_GUILESS_MAIN(TestOfficeTemplates)
#include "tst_officetemplates.moc"
