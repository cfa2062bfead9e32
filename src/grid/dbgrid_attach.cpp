// The grid window's attachments and pictures: files kept in blob fields of the application's
// table (main grid or detail grid), opened through a copy in the program's "temp" folder.

#include "grid/dbgrid.h"

#include "core/Globals.h"
#include "grid/Attachments.h"
#include "grid/FileChoice.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace {

// Attaches files and pictures to blob fields of the current record, through one menu and three
// separate actions that share the same handlers. The user's last cell, LastCellField, decides
// which field is touched. Attachment handlers first find the data set of the grid that raised the
// pop-up and leave storing, opening and clearing to Attachments, while picture handlers work
// directly on the field in DataSource1's data set. Each time the menu is about to show, its two
// halves are switched on or off for that field.
const QString CompanionSuffix = QStringLiteral("kzm");

bool blobField(const Field *f)
{
    const FieldKind k = f->kind();
    return k == FieldKind::Blob || k == FieldKind::Graphic || k == FieldKind::TypedBinary;
}

} // namespace

void TfrmDBGrid::createFileMenu(QAction *fileOp)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuFileOPMenu"));
    QMenu *attach = menu->addMenu(QStringLiteral("附件"));
    attach->menuAction()->setObjectName(QStringLiteral("mnuAttach"));
    // Submenu actions come from addMenu and not from makeItem, so they are entered in m_items by
    // hand; mnuFileOPClick switches them by these names.
    m_items.insert(QStringLiteral("mnuAttach"), attach->menuAction());
    QMenu *pict = menu->addMenu(QStringLiteral("图片"));
    pict->menuAction()->setObjectName(QStringLiteral("mnuPict"));
    m_items.insert(QStringLiteral("mnuPict"), pict->menuAction());
    const auto add = [this](QMenu *m, const char *name, const QString &caption,
                            void (TfrmDBGrid::*handler)()) {
        // The handler pointer is captured by value, because the connection outlives this call to
        // add.
        connect(makeItem(QLatin1String(name), caption, m), &QAction::triggered, this,
                [this, handler] { (this->*handler)(); });
    };
    add(attach, "mnuInsertAttach", QStringLiteral("插入附件"), &TfrmDBGrid::InsertOLEFileClick);
    add(attach, "mnuOpenAttach", QStringLiteral("打开附件"), &TfrmDBGrid::OpenOLEFileClick);
    add(attach, "mnuDeleteAttach", QStringLiteral("删除附件"), &TfrmDBGrid::DeleteOLEFileClick);
    add(pict, "MenuInsertPict", QStringLiteral("插入图片"), &TfrmDBGrid::MenuInsertPictClick);
    add(pict, "MenudeletePict", QStringLiteral("清除图片"), &TfrmDBGrid::MenudeletePictClick);
    fileOp->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, &TfrmDBGrid::mnuFileOPClick);

    connect(item(QStringLiteral("InsertOLEFile")), &QAction::triggered, this,
            &TfrmDBGrid::InsertOLEFileClick);
    connect(item(QStringLiteral("OpenOLEFile")), &QAction::triggered, this,
            &TfrmDBGrid::OpenOLEFileClick);
    connect(item(QStringLiteral("DeleteOLEFile")), &QAction::triggered, this,
            &TfrmDBGrid::DeleteOLEFileClick);
}

// Falls back to the main grid's data set when no pop-up grid is named, when the name is the main
// grid's own, or when no child grid has that name. The result can be null, so callers test it.
DataSet *TfrmDBGrid::popupDataSet() const
{
    if (!PopupGridName.isEmpty() && PopupGridName != DBGrid1->objectName()) {
        if (auto *g = findChild<DataGrid *>(PopupGridName))
            return g->dataSet();
    }
    return DataSource1->dataSet();
}

void TfrmDBGrid::InsertOLEFileClick()
{
    const QString path = ChooseOpenFile(
        this, QString(), QStringLiteral("Word文档(*.DOC)|*.doc|Excel文档(*.xls)|*.xls|所有(*.*)|*.*"));
    if (path.isEmpty())
        return;
    DataSet *ds = popupDataSet();
    // The last cell may belong to another grid than the pop-up's, so the field must exist in this
    // data set before anything is written.
    if (!ds || !ds->findField(LastCellField))
        return;
    const QString refusal = Attachments::Insert(*ds, LastCellField, path);
    if (!refusal.isEmpty())
        Msg::error(refusal);
}

void TfrmDBGrid::OpenOLEFileClick()
{
    if (DataSet *ds = popupDataSet())
        Attachments::Open(*ds, LastCellField);
}

void TfrmDBGrid::DeleteOLEFileClick()
{
    DataSet *ds = popupDataSet();
    if (!ds || !ds->findField(LastCellField))
        return;
    const QString refusal = Attachments::Clear(*ds, LastCellField);
    if (!refusal.isEmpty())
        Msg::error(refusal);
}

void TfrmDBGrid::MenuInsertPictClick()
{
    // "*.jpge" is an old typo kept in the mask; "*.jpeg" is what files are called.
    const QString path = ChooseOpenFile(
        this, QString(), QStringLiteral("All Picture Files|*.bmp;*.jpg;*.jpge;*.jpeg"));
    if (path.isEmpty())
        return;
    DataSet *ds = DataSource1->dataSet();
    Field *f = ds ? ds->findField(LastCellField) : nullptr;
    if (!f)
        return;
    try {
        // The record must be in edit state before the field changes. Nothing is posted here, so
        // the picture stays part of the pending edit.
        if (!ds->isEditing())
            ds->edit();
        f->loadFromFile(path);
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

void TfrmDBGrid::MenudeletePictClick()
{
    DataSet *ds = DataSource1->dataSet();
    Field *f = ds ? ds->findField(LastCellField) : nullptr;
    // An empty field returns before edit(), so clearing nothing does not put the record into edit
    // state.
    if (!f || f->isNull())
        return;
    try {
        if (!ds->isEditing())
            ds->edit();
        f->clear();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

void TfrmDBGrid::mnuFileOPClick()
{
    // Both halves start disabled, so the early return for a missing set, cell or field leaves
    // nothing to click.
    setItemEnabled(QStringLiteral("mnuAttach"), false);
    setItemEnabled(QStringLiteral("mnuPict"), false);
    DataSet *ds = DataSource1->dataSet();
    Field *f = ds && !LastCellField.isEmpty() ? ds->findField(LastCellField) : nullptr;
    if (!f)
        return;
    // With the last cell in "Doc", a field "Dockzm" in the same set marks an attachment and
    // enables only that submenu. Without it the picture submenu is enabled, provided the field is
    // a blob kind.
    if (ds->findField(LastCellField + CompanionSuffix))
        setItemEnabled(QStringLiteral("mnuAttach"), true);
    else
        setItemEnabled(QStringLiteral("mnuPict"), blobField(f));
}
