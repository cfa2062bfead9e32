// The grid window's record commands: add, insert, delete, copies, multi-row work, emptying the
// list, the age fill, save and the card of the current record. The rules they trigger live
// in EditRules.

#include "grid/dbgrid.h"

#include "core/AppRecord.h"
#include "core/ClassTree.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/RecordRoutines.h"
#include "grid/EditRules.h"
#include "grid/RecordSets.h"
#include "platform/db/Transaction.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include <optional>

namespace {

const QString CopyRefused = QStringLiteral("当前数据表为只读或浏览状态，无法复制!");
const QString DeleteRefused = QStringLiteral("当前数据表为只读或浏览状态，数据无法删除!");
const QString EmptyRefused = QStringLiteral("当前数据表为只读或浏览状态，不能清空当前记录集合!");

// The items that start record work; a batch command disables them while it runs.
const char *const EditingItems[] = {
    "mnuAdd", "mnuIns", "mnuDel", "dele", "DeleteAll", "mnuEmpty", "mnuAddCopy", "mnuInsertCopy",
    "mnuMultAddCopy", "mnuMutlDelete", "N34", "mnuAge", "btnAdd", "btnDel", "btnModi",
    "btnSave", "btnDetail", "btnCancel", "mnudata", "DataInput", "mnuExport", "DataExport",
    "refresh"};

// Undoes DisableControls whatever way the command ends.
struct ControlsOff {
    DataSet &ds;
    explicit ControlsOff(DataSet &d) : ds(d) { ds.DisableControls(); }
    ~ControlsOff() { ds.EnableControls(); }
};

struct FlagOn {
    bool &flag;
    explicit FlagOn(bool &f) : flag(f) { flag = true; }
    ~FlagOn() { flag = false; }
};

} // namespace

// ---- rules ----------------------------------------------------------------------------------

void TfrmDBGrid::attachRules()
{
    // The sets carry the rules since they were made (m_sets); extensions add their own.
    GridExtensions::attachEditingRules(*this);
}

void TfrmDBGrid::syncRules()
{
    EditRules::Lists &l = m_rules->lists;
    l.required = RequiredFieldNames;
    l.requiredCaptions = RequiredCaptions;
    l.unique = UniqueFieldNames;
    l.autoAdd = AutoAddFieldNames;
    l.defaults = DefaultValueList;
    EditRules::Context &c = m_rules->context;
    c.app = m_app;
    if (c.app.title.isEmpty()) {
        c.app.title = CurAppTitle;
        c.app.fieldList = CurAppFieldList;
        c.app.ddlSql = CurAppDDLSQL;
        c.app.ddlHint = CurAppDDLHint;
    }
    c.table = GridTableName;
    c.caption = windowTitle();
    c.deptFilter = DeptFilter;
    c.openFilter = GridOpenFilter;
    c.appFilter = CurAppFilter;
    c.userLevel = CurUserLevel;
    c.deptField = GridDeptRestricted ? CurAppDeptField.trimmed() : QString();
    c.department = CurUserGroup;
    c.rights = AppRights;
    c.noSystemTables = NoSystemTables;
    c.source = DataSource1;
    c.treeFilter = [this] { return BuildTreeFilter(TreeView1, ADOQuery); };
    c.treePlace = [this] { return TreePlaceOf(TreeView1); };
    m_rules->SpecialViewMode = SpecialViewMode;
}

void TfrmDBGrid::runBatch(const std::function<void()> &work)
{
    QList<QAction *> disabled;
    for (const char *name : EditingItems) {
        QAction *a = item(QLatin1String(name));
        if (a && a->isEnabled()) {
            a->setEnabled(false);
            disabled << a;
        }
    }
    {
        // The rows of one command share one moment and one reading of the dictionary.
        Clock::Hold now;
        std::optional<RecordRules::Batch> rules;
        if (m_rules)
            rules.emplace(*m_rules);
        work();
    }
    for (QAction *a : std::as_const(disabled))
        a->setEnabled(true);
}

bool TfrmDBGrid::mayWrite(bool TAppRights::*right, const QString &deed)
{
    if (AppRights.*right)
        return true;
    Msg::error(EditRules::RightRefusal(right, deed));
    return false;
}

// ---- add, insert, delete --------------------------------------------------------------------

void TfrmDBGrid::addClick() { addRecord(false); }

void TfrmDBGrid::insertClick() { addRecord(true); }

// The grid becomes writable; in carry mode the carried record is added, else an empty one.
void TfrmDBGrid::addRecord(bool insert)
{
    if (!WindowReady || !mayWrite(&TAppRights::addRight, QStringLiteral("添加记录")))
        return;
    try {
        gridBecomesEditable();
        if (item(QStringLiteral("mnucarr"))->isChecked()
            && GridExtensions::addCarriedRecord(*this, insert))
            return;
        if (insert)
            DataSource1->dataSet()->insert();
        else
            DataSource1->dataSet()->append();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

void TfrmDBGrid::deleClick()
{
    DataSet *ds = DataSource1->dataSet();
    if (!ds || !ds->active() || ds->isEmpty()
        || !mayWrite(&TAppRights::deleteRight, QStringLiteral("删除记录")))
        return;
    try {
        ds->deleteRecord();   // the rules ask first
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

// ---- copies ---------------------------------------------------------------------------------

void TfrmDBGrid::CopyRecord(bool insert)
{
    DataSet *ds = DataSource1->dataSet();
    if (!ds || !ds->active() || !mayWrite(&TAppRights::addRight, QStringLiteral("复制记录")))
        return;
    const int columns = DBGrid1->columnCount();
    CopyBuffer.clear();
    for (int i = 0; i < columns; ++i) {
        const GridColumn &col = DBGrid1->column(i);
        Field *f = ds->findField(col.fieldName);
        if (!f || f->kind() == FieldKind::AutoInc || col.readOnly || ds->isEmpty())
            CopyBuffer << QString();
        else
            CopyBuffer << (f->isNull() ? QString() : f->asString());
    }
    try {
        FlagOn copying(CopyingRecord);
        if (insert)
            ds->insert();
        else
            ds->append();
    } catch (const DataSetError &) {
        Msg::error(CopyRefused);
        return;
    }
    if (!ds->isEditing())
        return;   // the rules cancelled the new record
    for (int i = 0; i < columns && i < CopyBuffer.size(); ++i) {
        if (CopyBuffer.at(i).isEmpty() || m_rules->numbered(DBGrid1->column(i).fieldName))
            continue;
        try {
            ds->fieldByName(DBGrid1->column(i).fieldName)->setAsString(CopyBuffer.at(i));
        } catch (...) {
        }
    }
}

void TfrmDBGrid::mnuMultAddCopyClick()
{
    DataSet *ds = DataSource1->dataSet();
    const QList<Bookmark> rows = DBGrid1->selectedBookmarks();
    if (!ds || !ds->active() || rows.isEmpty()
        || !mayWrite(&TAppRights::addRight, QStringLiteral("复制记录")))
        return;
    runBatch([&] {
        ControlsOff off(*ds);
        // One save for speed (a commit per copy costs more than the copy); what was copied
        // before a refusal stays stored, as before. The last copy is left open to edit.
        Db::Connection &connection = ds->connection() ? *ds->connection() : Db::shared();
        Transaction save(connection);
        try {
            if (ds->isReadOnly())
                throw DataSetError(CopyRefused);
            for (const Bookmark &bm : rows) {
                if (ds->isEditing()) {
                    // Its own savepoint: a refused copy leaves the save usable (PostgreSQL).
                    Transaction one(connection);
                    if (!ds->post() || ds->isEditing())
                        throw DataSetError(CopyRefused);
                    one.commit();
                }
                ds->gotoBookmark(bm);
                if (ds->isEditing())
                    throw DataSetError(CopyRefused);   // the previous copy was refused
                CopyBuffer.clear();
                for (int i = 0; i < ds->fieldCount(); ++i) {
                    Field *f = ds->field(i);
                    CopyBuffer << (f->kind() == FieldKind::AutoInc || f->isNull()
                                       ? QString()
                                       : f->asString());
                }
                {
                    FlagOn copying(CopyingRecord);
                    ds->append();
                }
                if (!ds->isEditing())
                    throw DataSetError(CopyRefused);
                for (int i = 0; i < ds->fieldCount() && i < CopyBuffer.size(); ++i) {
                    Field *f = ds->field(i);
                    if (f->kind() == FieldKind::AutoInc || f->calculated()
                        || m_rules->numbered(f->fieldName()))
                        continue;
                    try {
                        f->setAsString(CopyBuffer.at(i));
                    } catch (...) {
                    }
                }
            }
        } catch (const DataSetError &) {
            save.commit();
            Msg::error(CopyRefused);
            return;
        } catch (const DbError &e) {
            save.commit();
            Msg::error(e.message());
            return;
        }
        if (!save.commit())
            Msg::error(save.error());
    });
}

// ---- multi-row delete and emptying ----------------------------------------------------------

void TfrmDBGrid::mnuMutlDeleteClick()
{
    DataSet *ds = DataSource1->dataSet();
    const QList<Bookmark> rows = DBGrid1->selectedBookmarks();
    if (!ds || !ds->active() || rows.isEmpty()
        || !mayWrite(&TAppRights::deleteRight, QStringLiteral("删除记录")))
        return;
    if (!Msg::confirm(QStringLiteral("是否要删除当前选择的") + QString::number(rows.size())
                      + QStringLiteral("条数据记录?")))
        return;
    runBatch([&] {
        FlagOn deleting(BatchDeleting);
        ControlsOff off(*ds);
        // One save for speed; what was deleted before a failure stays deleted.
        Transaction save;
        try {
            if (ds->isReadOnly())
                throw DataSetError(DeleteRefused);
            for (qsizetype i = rows.size() - 1; i >= 0; --i) {
                ds->gotoBookmark(rows.at(i));
                ds->deleteRecord();
            }
        } catch (const DataSetError &) {
            save.commit();
            Msg::error(DeleteRefused);
            return;
        }
        if (!save.commit())
            Msg::error(save.error());
    });
    DBGrid1->clearSelection();
}

void TfrmDBGrid::DeleteAllClick()
{
    DataSet *ds = DataSource1->dataSet();
    if (!ds || !ds->active() || !mayWrite(&TAppRights::deleteRight, QStringLiteral("清空记录")))
        return;
    if (!Msg::confirm(QStringLiteral("是否要删除当前集合中的数据?")))
        return;
    if (ds->isEmpty())
        return;
    runBatch([&] {
        FlagOn deleting(BatchDeleting);
        ControlsOff off(*ds);
        try {
            if (ds->isReadOnly())
                throw DataSetError(EmptyRefused);
            // The set deletes the rows it read in one transaction: all of them or none.
            const int rows = ds->recordCount();
            const QLabel *firstPanel = StatusPanels.value(0);
            ProgressBar1->setGeometry(0, 0, firstPanel ? firstPanel->width() : 300,
                                      StatusBar->height());
            ProgressBar1->setRange(0, rows);
            ProgressBar1->setValue(0);
            ProgressBar1->show();
            ProgressBar1->raise();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            ds->deleteAll();
            ProgressBar1->setValue(rows);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        } catch (const DataSetError &e) {
            ProgressBar1->hide();
            if (ds->isReadOnly()) {
                Msg::error(EmptyRefused);
                return;
            }
            // Nothing was deleted: the rows shown again as they are stored now.
            Msg::error(e.message());
            try {
                ds->requery();
            } catch (const DataSetError &) {
            }
            return;
        }
        ProgressBar1->hide();
    });
}

// ---- age fill, save, card --------------------------------------------------------------------

void TfrmDBGrid::mnuAgeClick()
{
    DataSet *ds = DataSource1->dataSet();
    // Every age the set has a date for is written, or none: a field the user may not write
    // stops the command before it starts.
    if (!ds || !ds->active()
        || !m_sets->mayRewrite(*ds, AgeFieldsOfSet(*ds), QStringLiteral("修改记录")))
        return;
    QString refusal;
    runBatch([&] {
        FlagOn batch(GridBatchRunning);
        ControlsOff off(*ds);
        // One transaction for the whole set: a refused record undoes every record before it.
        RunOverSet(*ds, [&] {
            // Where posting a record runs nothing but its write, the ages go straight to the
            // stored rows; anything that goes wrong there is undone and the records are
            // walked after all, so a refusal reads and stands as it always has.
            if (EditsRunNoRule() && RunStraight(*ds, [&] { return FillAgeFieldsOfSet(*ds); })) {
                // On the last record, as after the walk; read from the end.
                ds->setRecNo(ds->recordCount());
                return true;
            }
            bool posted = true;
            try {
                ds->first();
                while (!ds->eof() && posted) {
                    ds->edit();
                    FillAgeFields(DataSource1);
                    posted = ds->post();
                    if (posted)
                        ds->next();
                }
            } catch (const DbError &e) {
                refusal = e.message();
                posted = false;
            } catch (...) {
                posted = false;
            }
            if (ds->isEditing())
                ds->cancel();
            return posted;
        }, &refusal);
    });
    if (!refusal.isEmpty())
        Msg::warning(refusal);
}

bool TfrmDBGrid::EditsRunNoRule()
{
    syncRules();
    return m_rules->editsRunNoRule();
}

void TfrmDBGrid::btnSaveClick()
{
    if (ADOQuery->state() == DataSetState::Insert
        && !mayWrite(&TAppRights::addRight, QStringLiteral("添加记录")))
        return;
    if (ADOQuery->state() == DataSetState::Edit
        && !mayWrite(&TAppRights::updateRight, QStringLiteral("修改记录")))
        return;
    try {
        if (!ADOQuery->post())
            return;
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return;
    }
    if (CurAppTitle == QStringLiteral("记账"))
        GridExtensions::updateRunningBalance(*this);
}

void TfrmDBGrid::btnDetailClick()
{
    if (!WindowReady)
        return;
    CurAppTitle = windowTitle();
    try {
        std::optional<AppRecord> app = FindAppRecord(CurAppTitle, QStringLiteral("1"));
        if (!app)
            app = FindAppRecord(CurAppTitle, QStringLiteral("0"));
        if (app)
            SetCurrentApp(*app, AppPart::Id | AppPart::Pages);
    } catch (...) {
    }
    QAction *button = item(QStringLiteral("btnDetail"));
    button->setEnabled(false);
    {
        WaitCursor wait;
        try {
            GridBookmark = ADOQuery->bookmark();
        } catch (...) {
        }
        const QPointer<TfrmDBGrid> self(this);
        GridExtensions::showCustomDataForm(*this, {GridTableName, 0, windowTitle(), ADOQuery,
                                                   QStringLiteral("display"), GridOpenFilter});
        // Closed with its session over the form: nothing is read again for a user who left.
        if (!self || m_closing)
            return;
        try {
            ADOQuery->close();
            ADOQuery->open();
        } catch (const DataSetError &e) {
            Msg::error(e.message());
        }
    }
    button->setEnabled(true);
}

void TfrmDBGrid::DBGrid1MouseDown()
{
    const bool writable = !DBGrid1->isReadOnly();
    for (const char *name : {"mnuEdit", "mnudata", "DataInput", "InsertOLEFile",
                             "DeleteOLEFile"})
        setItemEnabled(QLatin1String(name), writable);
}
