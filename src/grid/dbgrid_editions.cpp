// The grid window's commands of the platform's other editions: student views, leave and
// document registers, asset labels, equipment registers and the small tools of the party
// register. Each works on the fixed tables and columns of its edition's library.
#include "grid/dbgrid.h"

#include "core/ClassTree.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/Password.h"
#include "grid/AssetLabel.h"
#include "grid/EditRules.h"
#include "grid/Mobil.h"
#include "grid/Promotion.h"
#include "grid/dfcalc.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxTemplate.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "platform/ui/Msg.h"

#include <QCheckBox>
#include <QDir>
#include <QMap>
#include <QSet>
#include <QFileInfo>
#include <QHeaderView>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTreeWidget>

namespace {

// Column names of the student table in use. The list view, the row lookup and the batch changes
// all take them from here, so a column is named the same way when it is shown, searched and
// written.
struct StudentFields {
    QString number, state, klass;
};

StudentFields studentFields(const QString &table)
{
    // The table code is compared in upper case, so t_jcyerxx matches too; the Chinese name must
    // match exactly. These tables have Latin column names, every other table the Chinese ones.
    if (table.toUpper() == QLatin1String("T_JCYERXX") || table == QStringLiteral("幼儿信息"))
        return {QStringLiteral("bh"), QStringLiteral("state"), QStringLiteral("class")};
    return {QStringLiteral("编号"), QStringLiteral("当前状态"), QStringLiteral("班级")};
}

// Puts the located record's field to the value and posts it; a refused post cancels the edit
// and answers false (its message has been shown).
bool setAndPost(DataSet &ds, const QString &field, const QVariant &value)
{
    try {
        if (!ds.edit())
            return false;
        ds.fieldByName(field)->setValue(value);
        // Success needs both a true result from post and a data set that has left edit mode.
        // Anything else, a caught error included, falls through to the cancel below.
        if (ds.post() && !ds.isEditing())
            return true;
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    // Drops the half-made change, so that a batch does not go on to locate the next student with
    // an edit still pending.
    if (ds.isEditing())
        ds.cancel();
    return false;
}

} // namespace

// Builds the header of the check list in field order, leaving out the state column.
// FillStudentList skips the same field, so the two must change together or the cells slide under
// the wrong titles. For 编号, 姓名, 当前状态, 班级 the list gets four columns: the check column and three
// captions.
void TfrmDBGrid::SetupStudentColumns()
{
    DataSet *ds = ADOQuery;
    ensureStudentList();
    ListView1->clear();
    if (!ds || !ds->active())
        return;
    const StudentFields names = studentFields(GridTableName);
    QStringList titles{QString()};   // the check column
    for (const QString &f : ds->fieldNames()) {
        if (f.compare(names.state, Qt::CaseInsensitive) == 0)
            continue;
        titles << (f.compare(QLatin1String("BH"), Qt::CaseInsensitive) == 0
                       ? QString()
                       : GetGridTitleCaption(CurAppTitle, f));
    }
    ListView1->setColumnCount(int(titles.size()));
    ListView1->setHeaderLabels(titles);
}

// Rebuilds the list from the rows of the open data set, one item per row; a closed or absent data
// set leaves it empty. The check marks start afresh, so earlier choices are lost on a refill.
void TfrmDBGrid::FillStudentList()
{
    DataSet *ds = ADOQuery;
    ensureStudentList();
    ListView1->clear();
    if (!ds || !ds->active())
        return;
    const StudentFields names = studentFields(GridTableName);
    const int numberIndex = ds->fieldIndex(names.number);
    const int stateIndex = ds->fieldIndex(names.state);
    // Only the 学生升级 module lets the box preselect every student; elsewhere each refill starts with
    // nothing checked.
    const bool allChecked = GridModuleTitle == QStringLiteral("学生升级") && chkAll->isChecked();
    const int rows = ds->recordCount();
    for (int r = 0; r < rows; ++r) {
        auto *item = new QTreeWidgetItem(ListView1);
        // Column 0 holds the check mark, so the field values start at 1. The counter advances only
        // for fields that are shown, which closes the gap the state field would leave.
        int column = 1;
        for (int f = 0; f < ds->fieldCount(); ++f) {
            if (f == stateIndex)
                continue;
            item->setText(column++, ds->cellValue(r, f).toString());
        }
        // The record's own number finds it again, whatever the list shows.
        item->setData(0, Qt::UserRole, numberIndex >= 0 ? ds->cellValue(r, numberIndex) : QVariant());
        item->setCheckState(0, allChecked ? Qt::Checked : Qt::Unchecked);
    }
}

// Returns one trimmed value per row, joined by line breaks, with empty values and duplicates kept.
// A database error is left to the caller.
QString TfrmDBGrid::ReadColumnValues(const QString &field, const QString &table)
{
    const SqlDialect &d = Db::dialect();
    QStringList values;
    QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select ") + d.quoteName(field)
                                            + QStringLiteral(" from ") + d.quoteName(table));
    while (q.next())
        values << q.value(0).toString().trimmed();
    return values.join(QStringLiteral("\r\n"));
}

// Writes the value into the field of every checked student and returns how many records were
// stored. A stored student leaves the list; one that was not found or whose post was refused stays
// there, still checked, and is not counted.
int TfrmDBGrid::ChangeCheckedStudents(const QString &field, const QVariant &value)
{
    DataSet *ds = ADOQuery;
    if (!ds)
        return 0;
    if (!ListView1)
        return 0;
    const StudentFields names = studentFields(GridTableName);
    int done = 0;
    runBatch([&] {
        // Runs from the last item to the first because deleting an item moves the later ones up.
        // With items 1 and 2 checked, deleting 2 leaves 1 where it was, while an upward loop would
        // skip an item after each deletion.
        for (int i = ListView1->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem *item = ListView1->topLevelItem(i);
            if (item->checkState(0) != Qt::Checked)
                continue;
            // A student no longer in the table must not change another one's record.
            const QVariant number = item->data(0, Qt::UserRole);
            // The null test also covers a table without the number column, for which
            // FillStudentList stored an empty QVariant.
            if (number.isNull()
                || !ds->Locate(names.number, number.toString().trimmed(), LocateCaseInsensitive))
                continue;
            // Works on the record Locate has just made current, so nothing may move the data set
            // between the two calls.
            if (!setAndPost(*ds, field, value))
                continue;
            delete item;
            ++done;
        }
    });
    return done;
}

void TfrmDBGrid::btnBYCLClick()
{
    if (!Msg::confirm(QStringLiteral("请确认要对选中的学生做毕业处理吗？")))
        return;
    const int done =
        ChangeCheckedStudents(studentFields(GridTableName).state, QStringLiteral("毕业"));
    Msg::info(QStringLiteral("共处理毕业学生") + QString::number(done) + QStringLiteral("名！"));
}

void TfrmDBGrid::btnBJTZClick()
{
    QStringList classes;
    try {
        classes = ReadColumnValues(QStringLiteral("班级名称"), QStringLiteral("班级管理"))
                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    } catch (const DbError &e) {
        Msg::error(e.message());
        return;
    }
    // The class selected in the tree is not offered as a target. The node's text is stripped of
    // its suffix first, since the class names read from the table are compared whole.
    if (QTreeWidgetItem *node = TreeView1->currentItem())
        classes.removeAll(StripCaptionSuffix(node->text(0)));
    QString chosen;
    // A cancelled dialog and an empty choice both end here, before any student is touched.
    if (!SelectTargetClass(classes, &chosen) || chosen.isEmpty())
        return;
    const int done = ChangeCheckedStudents(studentFields(GridTableName).klass, chosen);
    Msg::info(QStringLiteral("共完成") + QString::number(done) + QStringLiteral("名学生班级调整！"));
}

void TfrmDBGrid::chkAllClick()
{
    // The button's caption holds the state: 全部选中 means the next click checks all, after which it
    // reads 全部清除 and the next click clears them.
    const bool check = chkAll->text() == QStringLiteral("全部选中");
    ensureStudentList();
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        ListView1->topLevelItem(i)->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
    chkAll->setText(check ? QStringLiteral("全部清除") : QStringLiteral("全部选中"));
}

// Closes the current register entry by stamping the present time into the given field. The leave
// and document registers share it and differ only in field and message; the message appears only
// once the post has succeeded.
void TfrmDBGrid::closeRegisterEntry(const QString &field, const QString &done)
{
    DataSet *ds = currentDataSet();
    if (!ds || ds->isEmpty())
        return;
    if (setAndPost(*ds, field, Db::moment(Clock::now())))
        Msg::info(done, QStringLiteral("系统提示!"));
}

void TfrmDBGrid::btnxjClick()
{
    closeRegisterEntry(QStringLiteral("销假时间"), QStringLiteral("销假登记完成"));
}

void TfrmDBGrid::btnghClick()
{
    closeRegisterEntry(QStringLiteral("归还时间"), QStringLiteral("密件归还登记完成"));
}

void TfrmDBGrid::btnTMClick()
{
    DataSet *ds = currentDataSet();
    // Stays null without an open, non-empty data set or without the 编号 field; the label is then
    // printed with an empty number.
    const Field *number = ds && ds->active() && !ds->isEmpty()
                              ? ds->findField(QStringLiteral("编号"))
                              : nullptr;
    // The permit is obtained first and handed on to the printing; without one nothing is printed.
    if (const std::optional<PrintPermit> permit = m_output.print())
        AssetLabel::PrintAssetLabel(number ? number->asString() : QString(), *permit, this);
}

void TfrmDBGrid::bfbatchClick()
{
    {
        m_rules->SkipEditRules = true;
        // Turns the edit rules back on when the block ends, however ImportData returns. The block
        // closes before the deletion, so the rules are skipped for the import alone.
        auto restore = qScopeGuard([this] { m_rules->SkipEditRules = false; });
        ImportData(1);
    }
    // What the scrap register lists leaves the equipment register.
    try {
        const SqlDialect &d = Db::dialect();
        const QString number = d.quoteName(QStringLiteral("编号"));
        // Compares the two whole tables by 编号, so equipment listed as scrapped earlier is removed
        // as well, not just the rows of this import.
        Db::run(Db::shared(), QStringLiteral("delete from ") + d.quoteName(QStringLiteral("设备管理"))
                                  + QStringLiteral(" where ") + number + QStringLiteral(" in (select ")
                                  + number + QStringLiteral(" from ")
                                  + d.quoteName(QStringLiteral("设备报废")) + u')');
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

void TfrmDBGrid::btnpwdClick() { ShowChangePasswordDialog(CurUserName); }

void TfrmDBGrid::btndfcalcClick() { ShowFeeCalculator(); }

void TfrmDBGrid::btnMobileClick() { ShowPhoneLocation(); }


// ---- 设备统计表 ------------------------------------------------------------------------------

EquipmentCrosstab EquipmentStatistics(DataSet &ds)
{
    // Counts the rows per department and per pair of date and brand. Cells are read by row number,
    // and all three fields must exist, otherwise the method throws before counting.
    EquipmentCrosstab t;
    const int dept = ds.fieldIndex(QStringLiteral("部门"));
    const int date = ds.fieldIndex(QStringLiteral("购买日期"));
    const int brand = ds.fieldIndex(QStringLiteral("品牌"));
    if (dept < 0 || date < 0 || brand < 0)
        throw DataSetError(QStringLiteral("设备表缺少部门、购买日期或品牌字段"));
    // Each department a row, each purchase date and brand a column, as a crosstab lists them:
    // both in ascending order.
    QMap<QString, QMap<QString, int>> counts;
    QSet<QString> columns;
    const int rows = ds.recordCount();
    for (int r = 0; r < rows; ++r) {
        // Real date values are formatted by Db::day; other types keep their text, cut to ten
        // characters below. So 2024-03-05 08:30:00 stored as text falls into the same column as
        // the plain day 2024-03-05.
        QString day = ds.cellValue(r, date).toString().trimmed();
        if (ds.cellValue(r, date).metaType().id() == QMetaType::QDate
            || ds.cellValue(r, date).metaType().id() == QMetaType::QDateTime)
            day = Db::day(ds.cellValue(r, date).toDate());
        const QString key = day.left(10) + u':' + ds.cellValue(r, brand).toString().trimmed();
        ++counts[ds.cellValue(r, dept).toString().trimmed()][key];
        columns.insert(key);
    }
    // The set has no order of its own, so the keys are sorted as text: by day first, then by
    // brand. The departments are already in order as keys of the QMap.
    t.columns = QStringList(columns.begin(), columns.end());
    std::sort(t.columns.begin(), t.columns.end());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        EquipmentCrosstab::Row row;
        row.department = it.key();
        for (const QString &c : std::as_const(t.columns)) {
            // Gives 0 for a pair the department does not have, so each row has one count per
            // column and the positions agree with t.columns.
            const int n = it.value().value(c);
            row.counts << n;
            row.total += n;
        }
        t.rows << row;
    }
    return t;
}

void TfrmDBGrid::SBTJClick() { WriteDataToXLSReport(); }

void TfrmDBGrid::WriteDataToXLSReport()
{
    // The export permission is asked before anything else, so a user without it sees neither the
    // confirmation nor a file.
    if (!m_output.exportRows())
        return;
    DataSet *ds = currentDataSet();
    if (!ds || !ds->active() || ds->isEmpty()) {
        Msg::warning(QStringLiteral("当前的数据记录为空!"));
        return;
    }
    if (!Msg::confirm(QStringLiteral("确认要对当前的数据表进行统计吗?")))
        return;
    const QString templateFile = AppPaths::path(QStringLiteral("模板\\设备统计表.xlsx"));
    if (!QFileInfo::exists(templateFile)) {
        Msg::warning(QStringLiteral("未指定模板文件或模板文件没找到!"));
        return;
    }
    try {
        const EquipmentCrosstab t = EquipmentStatistics(*ds);
        XlsxTemplate::Workbook book(templateFile);
        if (!book.selectSheet(QStringLiteral("sheet1"))) {
            Msg::error(QStringLiteral("指定的Sheet名:") + QStringLiteral("sheet1")
                       + QStringLiteral("未发现，请检查！"));
            return;
        }
        // The crosstab's columns: department twice, the total, then one per date and brand.
        const int queryColumns = 3 + int(t.columns.size());
        // Makes room for all but one of the date and brand columns. With three keys queryColumns
        // is 6: two columns are inserted, the keys fill columns 2 to 4 and the total stands in
        // column 5. With one key nothing is inserted and the total is in column 3.
        if (queryColumns > 4)
            book.insertColumns(3, queryColumns - 4);
        const SqlDialect &d = Db::dialect();
        const QString priceSql = QStringLiteral("select ") + d.quoteName(QStringLiteral("价格"))
                                 + QStringLiteral(" from ") + d.quoteName(QStringLiteral("设备管理"))
                                 + QStringLiteral(" where ") + d.quoteName(QStringLiteral("购买日期"))
                                 + QStringLiteral("=:rq and ") + d.quoteName(QStringLiteral("品牌"))
                                 + QStringLiteral("=:pp");
        for (int i = 3; i < queryColumns; ++i) {
            const QString &key = t.columns.at(i - 3);
            // Splits at the first colon only, so a brand may contain one itself: 2024-03-05:A:B
            // gives the day 2024-03-05 and the brand A:B.
            const int colon = key.indexOf(u':');
            const QString day = key.left(colon), brand = key.mid(colon + 1);
            book.setText(2, i - 1, brand);
            book.setText(3, i - 1, day);
            // The price comes from the 设备管理 table, whatever data set was counted. Without a match
            // the cell is set to empty text.
            const QVariant price = Db::scalar(Db::shared(), priceSql,
                                              {{QStringLiteral(":rq"), day},
                                               {QStringLiteral(":pp"), brand}});
            book.setText(4, i - 1, price.isValid() ? price.toString() : QString());
        }
        book.setText(3, queryColumns - 1, QStringLiteral("合计"));
        for (int r = 0; r < t.rows.size(); ++r) {
            const EquipmentCrosstab::Row &row = t.rows.at(r);
            book.setText(r + 5, 1, row.department);
            // Count i belongs in column i + 2, under the brand and day written above for the same
            // key. Zero counts are not written.
            for (int i = 0; i < row.counts.size(); ++i)
                if (row.counts.at(i))
                    book.setNumber(r + 5, i + 2, QString::number(row.counts.at(i)));
            book.setNumber(r + 5, queryColumns - 1, QString::number(row.total));
        }
        book.drawBorders(2, 1, 26, queryColumns - 1);
        const QString folder = AppPaths::path(QStringLiteral("temp"));
        QDir().mkpath(folder);
        // The time in the name, down to the second, keeps reports made at different seconds apart,
        // and the filled workbook is saved here rather than over the template.
        const QString out = QDir(folder).filePath(
            QStringLiteral("设备统计表%1.xlsx")
                .arg(Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"))));
        book.save(out);
        OfficeFiles::openDocument(out);
    } catch (const DbError &e) {
        Msg::error(e.message(), QStringLiteral("错误提示"));
    }
}
