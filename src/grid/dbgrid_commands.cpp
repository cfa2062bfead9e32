// The running window: status line, hint and details that follow the record, cell colours and
// drawing, mouse and keys, title sorting, and the window's simple commands.

#include "grid/dbgrid.h"
#include "grid/CarryFields.h"

#include "core/AppCatalog.h"
#include "core/AppServices.h"
#include "core/DataModule.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/ImportExport.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "grid/Font.h"
#include "grid/GridRules.h"
#include "grid/GroupPanel.h"
#include "grid/LockKeys.h"
#include "grid/printset.h"
#include "platform/office/OfficeFiles.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/Msg.h"
#include "platform/ui/VclColor.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace {

// The kinds that drawing, cell text and clicks handle as attachments. Memo and FmtMemo are left
// out, so DBGrid1DrawColumnCell returns false for them and they are not painted there.
bool attachmentKind(FieldKind k)
{
    return k == FieldKind::Blob || k == FieldKind::Graphic || k == FieldKind::TypedBinary;
}

} // namespace

// ---- record change ----------------------------------------------------------------------------

QVariant TfrmDBGrid::rowValue(int row, const QString &field) const
{
    // A missing dataset and an unknown field end the same way: the index stays -1 and DataSetError
    // is thrown. Callers that want an empty value for an absent field must test for it first, as
    // DBGrid1GetCellParams does for detail grids.
    DataSet *ds = DataSource1->dataSet();
    const int i = ds ? ds->fieldIndex(field) : -1;
    if (i < 0)
        throw DataSetError(QStringLiteral("字段不存在：") + field);
    return ds->cellValue(row, i);
}

// Rebuilds what depends on the current record or on the window's mode. EditModeClick and
// mnucarrClick call it too, although the record has not moved, because the status text reads the
// EditMode and mnucarr actions.
void TfrmDBGrid::DataSource1DataChange()
{
    DataSet *ds = DataSource1->dataSet();
    if (!ds || m_closing)
        return;
    const QString caption = windowTitle();
    if (caption == QStringLiteral("记账")) {
        // Each column is looked up by name and skipped when the table lacks it, so a table with
        // one of the three amounts still works.
        for (const char16_t *name : {u"支付金额", u"收款金额", u"库存余额"}) {
            if (Field *f = ds->findField(QString::fromUtf16(name)))
                f->setDisplayFormat(QStringLiteral("#.00"));
        }
    }
    // The dataset is asked whether it is empty only once it is known to be active; a closed one
    // counts as having no records, which disables delete, modify and print.
    const bool active = ds->active();
    const bool hasRecords = active && !ds->isEmpty();
    setItemEnabled(QStringLiteral("btnDel"), hasRecords);
    setItemEnabled(QStringLiteral("btnModi"), hasRecords);
    setItemEnabled(QStringLiteral("btnPrint"), hasRecords);
    setItemEnabled(QStringLiteral("btnSave"), ds->isEditing());
    setItemEnabled(QStringLiteral("btnCancel"), ds->isEditing());

    // The hint carries the record as text, one line per column that has a value.
    QString hint;
    // A record being edited or inserted gets a hint even when there is no current row, so the test
    // accepts either condition.
    if (active && (ds->currentRow() >= 0 || ds->isEditing())) {
        for (int c = 0; c < DBGrid1->columnCount(); ++c) {
            Field *f = DBGrid1->columnField(c);
            if (!f || f->isNull())
                continue;
            QString text;
            // Memo kinds go through GetRichText, and a picture is represented by a short marker
            // instead of its bytes. Null fields were skipped above, so the no-picture marker
            // appears just for a graphic value that is not null yet holds zero bytes.
            switch (f->kind()) {
            case FieldKind::Memo:
            case FieldKind::FmtMemo:
                text = GetRichText(f->fieldName(), DataSource1);
                break;
            case FieldKind::Graphic:
                text = f->asBytes().isEmpty() ? QStringLiteral("(无图片)")
                                              : QStringLiteral("(包含图片)");
                break;
            default:
                text = f->calculated() ? f->displayText() : f->asString();
                break;
            }
            // A column titled 金额 with the value 12 adds the line 【金额】12. The grid's column title
            // is used, not the field name.
            hint += QStringLiteral("【") + DBGrid1->column(c).title + QStringLiteral("】") + text
                    + QStringLiteral("\r\n");
        }
    }
    DBGrid1->setToolTip(GridRules::LimitHintLines(hint));

    showRecordPosition();
    StatusPanels[4]->setText(GridRules::StatusModeText(
        ds->state(), DBGrid1->isReadOnly(), item(QStringLiteral("EditMode"))->isEnabled(),
        item(QStringLiteral("mnucarr"))->isChecked()));

    refreshDetails();

    // The row is captured by value, so the lookup keeps reading the row that was current when the
    // tools were worked out. Reading a field the table lacks throws from rowValue.
    const int row = ds->currentRow();
    const GridRules::RecordTools tools = GridRules::RecordChangeTools(
        caption, ds->isEditing(), hasRecords,
        [this, row](const QString &f) { return rowValue(row, f); });
    // Applied after the general switches above, so a rule that names one of the same buttons has
    // the last word.
    for (const auto &[name, on] : tools.enabled)
        setItemEnabled(name, on);
    setItemVisible(QStringLiteral("mnuAge"), tools.ageVisible);
}

// The record's place and the count; a large table's count comes after its first page
// (DataGrid::rowsCounted), the place alone is shown until then.
void TfrmDBGrid::showRecordPosition()
{
    DataSet *ds = DataSource1->dataSet();
    if (!ds || m_closing)
        return;
    const bool active = ds->active();
    // -1 stands for no position: the dataset is closed or a record is being edited.
    const int recNo = active && !ds->isEditing() ? ds->recNo() : -1;
    QString position;
    // With the count known, or the dataset closed (count 0), the full text is built. With the
    // count still pending, record 12 shows as "12/", and without a position the text stays empty.
    if (!active || ds->countKnown())
        position = GridRules::RecordPositionText(recNo, active ? ds->recordCount() : 0);
    else if (recNo > 0)
        position = QString::number(recNo) + QLatin1Char('/');
    StatusPanels[2]->setText(position);
    // The default label is stored in the member on first use; a label set beforehand is kept.
    if (CurRecordHints.isEmpty())
        CurRecordHints = QStringLiteral("记录数");
    RecordNumber->setText(CurRecordHints + QLatin1Char(':') + position);
}

void TfrmDBGrid::refreshDetails()
{
    if (DataSet *master = DataSource1->dataSet())
        GridRules::RefreshDetails(*master, DetailEntries);
}

// ---- cells ------------------------------------------------------------------------------------

void TfrmDBGrid::DBGrid1GetCellParams(int row, int column, QColor &background, QColor &foreground,
                                      QFont &font, DataGrid *grid)
{
    // A null grid means the master's grid here and in the drawing, click and double-click handlers
    // below.
    if (!grid)
        grid = DBGrid1;
    const GridColumn &col = grid->column(column);
    // Read-only columns skip the row colouring and keep the background the caller passed in.
    if (!col.readOnly) {
        // The lookup handed to the colour rules. The master's rows go through rowValue, which
        // throws on an unknown field, while a detail grid returns an empty value. The row number
        // passed beside it counts from 1, so grid row 0 is given to the rules as 1.
        const auto value = [this, grid, row](const QString &f) {
            if (grid == DBGrid1)
                return rowValue(row, f);
            // A detail grid's rows: a field its table lacks reads as empty.
            DataSet *ds = grid->dataSet();
            const int i = ds ? ds->fieldIndex(f) : -1;
            return i < 0 ? QVariant() : ds->cellValue(row, i);
        };
        // The window's own rows are striped by 间隔行背景颜色; detail grids always are.
        const std::optional<int> c = GridRules::RowBackground(
            CurAppTitle, row + 1, value, grid != DBGrid1 || alternateRows());
        // When the rules give no colour, the caller's background stays.
        if (c)
            background = VclColor(*c);
    }
    // Outside the read-only test above, so document columns are coloured and underlined even when
    // they cannot be edited. The name comparison ignores case.
    if (DocFieldNames.contains(col.fieldName, Qt::CaseInsensitive)) {
        foreground = VclColor(0xFF0000);
        font.setUnderline(true);
    }
}

// Returns true once the cell has been dealt with here and false for cells that are not
// attachments.
bool TfrmDBGrid::DBGrid1DrawColumnCell(QPainter *painter, const QRect &rect, int row, int column,
                                       DataGrid *grid)
{
    if (!grid)
        grid = DBGrid1;
    Field *f = grid->columnField(column);
    DataSet *ds = grid->dataSet();
    if (!f || !ds || !attachmentKind(f->kind()))
        return false;
    // Text comes first: a field with a companion column shows its attachment text, and the picture
    // is tried when attachmentCellText gives nothing.
    if (const std::optional<QString> text = attachmentCellText(row, column, grid)) {
        painter->drawText(rect.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, *text);
        return true;
    }
    // Empty bytes, data QImage cannot decode and a failed read all leave the cell without a
    // picture, yet the function still returns true. A decoded image is stretched to the cell's
    // rectangle without keeping its proportions.
    try {
        const QByteArray bytes = ds->cellValue(row, f->index()).toByteArray();
        QImage img;
        if (!bytes.isEmpty() && img.loadFromData(bytes))
            painter->drawImage(rect, img);
    } catch (...) {
    }
    return true;
}

// An empty result means there is no text to show: the field is not an attachment, it has no
// companion column, or reading the row failed. DBGrid1DrawColumnCell then falls back to drawing a
// picture.
std::optional<QString> TfrmDBGrid::attachmentCellText(int row, int column, DataGrid *grid) const
{
    const Field *f = grid->columnField(column);
    const DataSet *ds = grid->dataSet();
    if (!f || !ds || !attachmentKind(f->kind()))
        return std::nullopt;
    // The companion column is found by adding kzm to the field's name, so a field named A needs a
    // column Akzm in the same dataset.
    const Field *ext = ds->findField(f->fieldName() + QStringLiteral("kzm"));
    if (!ext)
        return std::nullopt;
    try {
        return GridRules::AttachmentCellText(
            !ds->cellValue(row, f->index()).toByteArray().isEmpty(),
            ds->cellValue(row, ext->index()).toString());
    } catch (...) {
        return std::nullopt;
    }
}

void TfrmDBGrid::DBGrid1CellClick(int row, int column, DataGrid *grid)
{
    if (!grid)
        grid = DBGrid1;
    Field *f = grid->columnField(column);
    DataSet *ds = grid->dataSet();
    if (!f || !ds)
        return;
    // Recorded before the kind is tested, so a click on an ordinary cell updates it as well.
    LastCellField = f->fieldName();
    if (!attachmentKind(f->kind()))
        return;
    try {
        const QByteArray bytes = ds->cellValue(row, f->index()).toByteArray();
        // The companion column decides what a click does. With it the attachment menu opens, its
        // open and delete entries enabled only when the cell holds bytes; without it the value
        // goes to the picture window.
        if (ds->findField(f->fieldName() + QStringLiteral("kzm"))) {
            setItemEnabled(QStringLiteral("OpenOLEFile"), !bytes.isEmpty());
            setItemEnabled(QStringLiteral("DeleteOLEFile"), !bytes.isEmpty());
            // The menu is shared between grids, so the clicked grid's name is noted before popup,
            // which returns without waiting for a choice.
            PopupGridName = grid->objectName();
            PopupMenu_Ole->popup(QCursor::pos());
            return;
        }
        // A result of 1 loads PictureFileName into the field, in the dataset of the clicked grid;
        // other results leave the data alone.
        if (GridExtensions::showPicture(bytes, f->fieldName()) == 1)
            LoadBlobFromFile(f->fieldName(), *ds, PictureFileName);
    } catch (...) {
    }
}

void TfrmDBGrid::DBGrid1DblClick(int row, int column, DataGrid *grid)
{
    if (!WindowReady)
        return;
    if (!grid)
        grid = DBGrid1;
    DataSet *ds = grid->dataSet();
    Field *f = grid->columnField(column);
    if (!ds || !f)
        return;
    const QString name = f->fieldName();
    const QString value = ds->cellValue(row, f->index()).toString();
    // These file columns are recognised by name alone, so they open even when NoSystemTables is
    // set. An empty cell falls through to the steps below.
    if ((name == QStringLiteral("附件名称") || name == QStringLiteral("文件名称")
         || name == QStringLiteral("文件"))
        && !value.isEmpty()) {
        OfficeFiles::openDocument(value);
        return;
    }
    // Stops before the document-field test, the record form and the find panel.
    if (NoSystemTables)
        return;
    if (!value.isEmpty() && IsDocFileField(CurAppTitle, name)) {
        OfficeFiles::openDocument(GridRules::DocumentTarget(value, AppDir));
        return;
    }
    // The record form and the find panel belong to the master's grid.
    if (grid != DBGrid1)
        return;
    // In edit mode btnEdit is checked, and a double click then leaves the record form closed so
    // that it does not interrupt work in the cell.
    if (!item(QStringLiteral("btnEdit"))->isChecked() && item(QStringLiteral("btnDetail"))->isVisible())
        item(QStringLiteral("btnDetail"))->trigger();
    if (!FindPanel->isHidden() && chkFilterGrid->isChecked()) {
        // The list is searched by caption, except in StatWizardMode, where the raw field name is
        // used. A column that is not in the list leaves both the chosen field and the value
        // unchanged.
        const QString caption = StatWizardMode ? name : GetFieldCaption(CurAppTitle, name);
        const int i = FieldComboBox->findText(caption);
        if (i < 0)
            return;
        FieldComboBox->setCurrentIndex(i);
        edtValue->setText(ds->cellText(row, f->index()));
    }
}

// Returns true when the key was dealt with, which includes a refused move or a reported error, and
// false when there is no active dataset.
bool TfrmDBGrid::DBGrid1KeyDown()
{
    DataSet *ds = DataSource1->dataSet();
    if (!ds || !ds->active())
        return false;
    try {
        // With mnuEnter unchecked the key goes down one record and no column is chosen; at the end
        // it does nothing but still counts as handled.
        if (!item(QStringLiteral("mnuEnter"))->isChecked()) {
            if (!ds->eof())
                ds->next();
            return true;
        }
        // Hidden columns are stepped over. With columns 0, 2 and 5 visible, the key goes from 2 to
        // 5, and from 5 to column 0 of the next record. On the last record it wraps to column 0 of
        // the same row.
        const QList<int> cols = DBGrid1->visibleColumns();
        if (cols.isEmpty())
            return true;
        QTableView *view = DBGrid1->view();
        const QModelIndex cur = view->currentIndex();
        // -1 when the current cell is invalid or in a hidden column; this is treated like the end
        // of a row.
        const int at = int(cols.indexOf(cur.column()));
        int row = cur.isValid() ? cur.row() : std::max(ds->currentRow(), 0);
        int col = cols.first();
        if (at >= 0 && at + 1 < cols.size()) {
            col = cols.at(at + 1);
        } else if (ds->recNo() < ds->recordCount()) {
            // A record whose post was refused keeps the cell, for the user to correct it.
            if (!ds->next())
                return true;
            // Read again after next(), since the move changes the dataset's current row and the
            // view must be given the new one.
            row = ds->currentRow();
        }
        view->setCurrentIndex(view->model()->index(row, col));
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
    return true;
}

void TfrmDBGrid::DBGrid1TitleBtnClick(int column, Qt::KeyboardModifiers modifiers)
{
    if (CurAppTitle == QStringLiteral("记账"))
        return;
    Field *f = DBGrid1->columnField(column);
    if (!f)
        return;
    // The click's own modifiers are joined with those remembered from the last key press. Ctrl
    // alone passes; Ctrl with Shift does not.
    const bool ctrlOnly = (modifiers | m_shiftState) == Qt::ControlModifier;
    const GridRules::SortStep step =
        GridRules::TitleSortStep(DBGrid1->sortMarker(column), ctrlOnly, f->fieldName());
    // The sort goes to ADOQuery when the grid shows it, otherwise to ADOQuery1.
    DataSet *target = DataSource1->dataSet() == ADOQuery ? ADOQuery : ADOQuery1;
    try {
        // Sorting comes before the marker because it may throw; the title then never shows an
        // order that was not applied.
        target->setSort(step.sort);
        DBGrid1->setSortMarker(column, step.marker);
    } catch (...) {
        // The order and the marker stay as they were.
    }
    // Cleared after a failed sort too, so a remembered Ctrl does not carry over to the next title
    // click.
    m_shiftState = Qt::NoModifier;
}

void TfrmDBGrid::DBGridTitle(DataGrid *grid, int column) { DetailTitleSort(grid, column); }

void TfrmDBGrid::DBGRIDBeforePost()
{
    if (!GridRules::RepostsMasterAfterDetail(CurAppTitle))
        return;
    // Puts the master record into edit and posts it again. If edit() is refused the post is
    // skipped, and a dataset error is shown here without being passed on to the detail's post.
    try {
        if (ADOQuery->edit())
            ADOQuery->post();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

// ---- keys, lock keys and the tree panel -------------------------------------------------------

void TfrmDBGrid::UpdateLockKeyColours()
{
    // Without a way to read the keyboard's lamps both panels keep the normal colour.
    bool num = true, caps = true;
    ReadLockKeys(&num, &caps);
    const QColor off = VclColor(0xC0C0C0);
    const QColor numColour = num ? VclColor(clWindowText) : off;
    const QColor capsColour = caps ? VclColor(clWindowText) : off;
    // A lamp that is on shows the status line's own text colour (it follows the skin); one
    // that is off is grey. Through the palette and only when a lamp changes: a style sheet per
    // panel made every opening of the window and every key press pay for a style of its own.
    const auto show = [&off](QLabel *panel, bool on) {
        // A fresh palette sets no colour of its own, so a lit lamp takes the inherited text
        // colour; only the unlit case overrides it.
        QPalette p;
        if (!on)
            p.setColor(QPalette::WindowText, off);
        panel->setPalette(p);
    };
    if (StatusPanels.size() > 6 && numColour != NumLockColour)
        show(StatusPanels[5], num);
    if (StatusPanels.size() > 6 && capsColour != CapsLockColour)
        show(StatusPanels[6], caps);
    NumLockColour = numColour;
    CapsLockColour = capsColour;
}

// Remembers the modifiers for DBGrid1TitleBtnClick, which joins them with those of the click, and
// checks the lamps on each key press that reaches the window.
void TfrmDBGrid::keyPressEvent(QKeyEvent *e)
{
    UpdateLockKeyColours();
    m_shiftState = e->modifiers();
    QMainWindow::keyPressEvent(e);
}

void TfrmDBGrid::keyReleaseEvent(QKeyEvent *e)
{
    m_shiftState = Qt::NoModifier;
    QMainWindow::keyReleaseEvent(e);
}

// Shrinks the tree's pane to one pixel and gives the rest to its neighbour: 200 and 800 become 1
// and 999. The width is saved first, since btnSize1Click needs it to restore the pane.
void TfrmDBGrid::btnSizeClick()
{
    m_treeWidth = ScrollBox1->width();
    QList<int> sizes = Splitter1->sizes();
    if (sizes.size() == 2) {
        sizes[1] += sizes[0] - 1;
        sizes[0] = 1;
        Splitter1->setSizes(sizes);
    }
    btnSize->hide();
    btnSize1->show();
}

void TfrmDBGrid::btnSize1Click()
{
    // A saved width under 10, such as that of a pane already collapsed, would reopen the tree too
    // narrow to use, so 180 is taken instead.
    const int width = m_treeWidth < 10 ? 180 : m_treeWidth;
    ScrollBox1->show();
    QList<int> sizes = Splitter1->sizes();
    if (sizes.size() == 2) {
        // The total is kept: 1 and 999 with a width of 180 become 180 and 820. The neighbour gets
        // at least one pixel if the saved width exceeds the space.
        sizes[1] = std::max(1, sizes[0] + sizes[1] - width);
        sizes[0] = width;
        Splitter1->setSizes(sizes);
    }
    btnSize1->hide();
    btnSize->show();
}

void TfrmDBGrid::FormResize()
{
    // The splitter and layouts keep the panel, its edge button and the grid in place.
}

void TfrmDBGrid::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    FormResize();
    placeDetailSplit();
}

// ---- commands ---------------------------------------------------------------------------------

void TfrmDBGrid::gridBecomesEditable()
{
    // Called once openDataForm has declined, before the record is appended or edited. It leaves
    // the EditMode and btnEdit actions as they are.
    DBGrid1->setReadOnly(false);
}

// Returns true when a custom form has dealt with the command and false when the caller should go
// on in the grid. The form is not tried while btnEdit is checked or btnDetail is hidden. Errors
// from reopening the query reach the caller's handler.
bool TfrmDBGrid::openDataForm(const QString &mode)
{
    if (!CurAppFlag || item(QStringLiteral("btnEdit"))->isChecked()
        || !item(QStringLiteral("btnDetail"))->isVisible())
        return false;
    WaitCursor wait;
    // Turns null if the window is destroyed while the form is open. It must be tested before
    // m_closing, because reading a member of a destroyed window is undefined.
    const QPointer<TfrmDBGrid> self(this);
    if (!GridExtensions::showCustomDataForm(
            *this, {GridTableName, 0, windowTitle(), ADOQuery, mode, GridOpenFilter}))
        return false;
    // The session may have ended over the form, closing this window with it: nothing is read
    // again for a user who left.
    if (!self || m_closing)
        return true;
    // Closing and opening the query fetches what the form may have changed.
    ADOQuery->close();
    ADOQuery->open();
    return true;
}

void TfrmDBGrid::btnAddClick()
{
    if (!WindowReady
        || !mayWrite(&TAppRights::addRight, QStringLiteral("添加记录")))
        return;
    try {
        // After true the window may already be gone, so nothing of it is touched on this path.
        if (openDataForm(QStringLiteral("add")))
            return;
        gridBecomesEditable();
        // With carrying switched on, addCarriedRecord is tried first; if it returns false, or
        // carrying is off, a plain empty record is appended.
        if (!chkcarry->isChecked() || !GridExtensions::addCarriedRecord(*this, false))
            ADOQuery->append();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

void TfrmDBGrid::btnModiClick()
{
    if (!WindowReady
        || !mayWrite(&TAppRights::updateRight,
                     QStringLiteral("修改记录")))
        return;
    try {
        // Taken before the form is tried, because openDataForm closes and reopens the query and
        // the position must be read while the record is still current.
        GridBookmark = ADOQuery->bookmark();
        if (openDataForm(QStringLiteral("edit")))
            return;
        gridBecomesEditable();
        ADOQuery->edit();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

void TfrmDBGrid::btnDelClick()
{
    if (!mayWrite(&TAppRights::deleteRight,
                  QStringLiteral("删除记录")))
        return;
    // True means the extension dealt with the deletion; otherwise the ordinary deleClick runs. The
    // right to delete is checked ahead of both.
    if (GridExtensions::deleteRecord(*this))
        return;
    deleClick();
}

void TfrmDBGrid::refreshClick()
{
    try {
        ADOQuery->requery();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
    // Runs even when the requery failed, after its error has been shown.
    item(QStringLiteral("mnuRefresh"))->trigger();
}

void TfrmDBGrid::btnPrintClick()
{
    // The permit is only tested here; printviewClick asks for its own before it previews.
    if (!m_output.print())
        return;
    PrintDBGridEh1->PageHeader.center = CurAppReportTitle;
    // With no Word or Excel entries to offer, the menu is skipped and the preview opens directly.
    if (mnuDataToDoc->actions().isEmpty() && mnuDataToxls->actions().isEmpty()) {
        printviewClick();
        return;
    }
    // The menu opens just below the print button, 10 pixels in from its left edge. If the toolbar
    // has no widget for the action, the point (10, 3) is used as a screen position.
    QPoint at(10, 3);
    if (QWidget *b = ToolBar2->widgetForAction(item(QStringLiteral("btnPrint"))))
        at = b->mapToGlobal(QPoint(10, b->height() + 3));
    PopupMenuPrint->popup(at);
}

void TfrmDBGrid::printviewClick()
{
    const std::optional<PrintPermit> permit = m_output.print();
    if (!permit)
        return;
    try {
        // The extension's preview is tried first and the grid printer's own is used when it
        // returns false. Both take the permit, so neither runs without one.
        if (!GridExtensions::previewGrid(*this, *permit))
            PrintDBGridEh1->preview(*permit, this);
    } catch (...) {
    }
}

void TfrmDBGrid::btnStatClick()
{
    CurFilterSQL = GridOpenFilter;
    ShowStatistics(windowTitle(), ADOTable1CommandText, false);
}

void TfrmDBGrid::printGrid()
{
    if (const std::optional<PrintPermit> permit = m_output.print())
        PrintDBGridEh1->printWithDialog(*permit, this);
}

void TfrmDBGrid::closewindowClick()
{
    // The detail panel's top edge, measured from the window's top, is written before closing,
    // while the layout still stands. The entry is kept per CurAppTitle.
    ProfileFile ini = ShopIni();
    ini.writeInteger(CurAppTitle, QStringLiteral("LineTopGrid"),
                     DetailGridPanel->mapTo(this, QPoint(0, 0)).y());
    TreeOpenSuppressed = false;
    // Inside an MDI area the surrounding subwindow is closed, so that its empty frame does not
    // stay behind.
    if (m_subWindow)
        m_subWindow->close();
    else
        close();
}

// Flips the mode and keeps three things in step: the EditMode check, the grid's read-only flag as
// its opposite, and btnEdit. While btnEdit is checked, openDataForm and the double click keep the
// work in the grid. The final call refreshes the status text.
void TfrmDBGrid::EditModeClick()
{
    QAction *mode = item(QStringLiteral("EditMode"));
    mode->setChecked(!mode->isChecked());
    DBGrid1->setReadOnly(!mode->isChecked());
    item(QStringLiteral("btnEdit"))->setChecked(mode->isChecked());
    DataSource1DataChange();
}

void TfrmDBGrid::mnucarrClick()
{
    // The list is filled on first use and kept afterwards, so showing and hiding the panel does
    // not reset the user's choice.
    if (FieldListBox->count() == 0) {
        if (DataSet *ds = DataSource1->dataSet())
            CarryFields::FillCarryList(*FieldListBox, *ds, CurAppTitle);
        chkcarry->setChecked(true);
        GridExtensions::restoreCarryChoice(*this);
    }
    // isHidden reports the panel's own flag, whereas isVisible would also be false while the
    // window itself is not shown. Reading it again afterwards gives both menu checks the new
    // state.
    carryPanel->setVisible(carryPanel->isHidden());
    const bool on = !carryPanel->isHidden();
    item(QStringLiteral("mnucarr"))->setChecked(on);
    item(QStringLiteral("mnuCarr1"))->setChecked(on);
    DataSource1DataChange();
}

void TfrmDBGrid::ContentFontClick()
{
    // True selects the cell font and false, in TitleFontClick, the title font. Fonts are loaded
    // again only when the dialog reports true.
    if (ShowGridFontDialog(DBGrid1, true, this))
        LoadGridFonts();
}

void TfrmDBGrid::TitleFontClick()
{
    if (ShowGridFontDialog(DBGrid1, false, this))
        LoadGridFonts();
}

void TfrmDBGrid::PrintSetClick()
{
    // The page header carries the title through the setup dialog: it is filled beforehand, and
    // whatever it holds afterwards is trimmed and stored in m_app.
    PrintDBGridEh1->PageHeader.center = CurAppReportTitle;
    ShowGridPrintSetup(*PrintDBGridEh1, this);
    m_app.reportTitle = PrintDBGridEh1->PageHeader.center.trimmed();
    SetCurrentApp(m_app, AppPart::Report);
    SetReportTitle(CurAppID, CurAppReportTitle);
}

void TfrmDBGrid::SetGridLines(DataGrid::GridLines lines)
{
    DBGrid1->setGridLines(lines);
}
