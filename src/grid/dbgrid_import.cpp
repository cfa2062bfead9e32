// The grid window's import from other files and its export to files.
#include "grid/dbgrid.h"

#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "core/Globals.h"
#include "core/GridImport.h"
#include "core/GridState.h"
#include "core/ImportExport.h"
#include "core/PlainDatabases.h"
#include "grid/EditRules.h"
#include "grid/FileChoice.h"
#include "grid/GridFileExport.h"
#include "grid/accesstable.h"
#include "platform/office/DbfReader.h"
#include "platform/office/ParadoxReader.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>

namespace {

const QString ImportFilter = QStringLiteral(
    "All (*.db;*.dbf;*.xls;*.csv；*.mdb)|*.db;*.dbf;*.xls;*.xlsx;*.csv;*.mdb;*.tiq|"
    "Paradox db (*.db)|*.db|XBase dbf (*.dbf)|*.dbf|Excel(*.xls;*.xlsx)|*.xls;*.xlsx|"
    "CSV(逗号分隔)|*.csv|Access(*.mdb)|*.mdb|库文件(*.tiq)|*.tiq");

// Whether the window's rules do nothing for a record an import adds: the import skips the
// dictionary's rules, so that its insert and post events only ask for the add right.
bool importsRunNoRule(const RecordRules &rules)
{
    const EditRules::Context &c = rules.context;
    return c.host == EditRules::Host::Grid && rules.SkipEditRules
           && (c.userLevel == 0 || c.noSystemTables || c.rights.addRight);
}

} // namespace

bool TfrmDBGrid::mayImport()
{
    if (AppRights.addRight && !m_barredItems.contains(QStringLiteral("mnudata")))
        return true;
    Msg::error(QStringLiteral("您没有添加记录的权限，不能导入数据!"));
    return false;
}

void TfrmDBGrid::mnudataClick()
{
    if (!mayImport())
        return;
    m_rules->SkipEditRules = true;
    auto restore = qScopeGuard([this] { m_rules->SkipEditRules = false; });
    ImportData(1);
}

void TfrmDBGrid::ImportData(int mode)
{
    DataSet *ds = DataSource1 ? DataSource1->dataSet() : nullptr;
    if (m_importing || !ds || !ds->active() || !mayImport())
        return;
    // A pending edit is saved first; when it cannot be, its message stands and nothing starts.
    if (ds->isEditing()) {
        try {
            if (!ds->post() || ds->isEditing())
                return;
        } catch (const DataSetError &e) {
            Msg::error(e.message());
            return;
        }
    }
    if (ds->isReadOnly() || PlainDatabaseReadOnly()) {
        Msg::error(QStringLiteral("数据是只读的，不能修改"));
        return;
    }
    const QString file = ChooseOpenFile(this, QStringLiteral("数据导入"), ImportFilter);
    if (file.isEmpty())
        return;
    const QString ext = QFileInfo(file).suffix().toUpper();
    // A user kept to his department imports only its rows.
    DepartmentGate gate;
    if (GridDeptRestricted) {
        gate.field = CurAppDeptField.trimmed();
        gate.department = CurUserGroup;
    }

    // The bar over the first status panel. It moves a few times a second and at the last
    // record: each move measures and paints its text again, which costs more than a record.
    QElapsedTimer sincePaint;
    sincePaint.start();
    const auto progress = [&](int row, int rows) {
        if (row == 0) {
            const QLabel *firstPanel = StatusPanels.value(0);
            ProgressBar1->setGeometry(0, 0, firstPanel ? firstPanel->width() : 300,
                                      StatusBar->height());
            ProgressBar1->setRange(0, std::max(rows, 0));
            ProgressBar1->setValue(0);
            ProgressBar1->show();
            ProgressBar1->raise();
            return;
        }
        if (row + 1 < rows && sincePaint.elapsed() < 250)
            return;
        if (rows > 0)
            ProgressBar1->setValue(std::min(row, rows));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sincePaint.restart();
    };
    auto hideBar = qScopeGuard([this] { ProgressBar1->hide(); });

    if (ext == QLatin1String("CSV")) {
        int stored = 0;
        QString failure;
        // The editing, import and export items wait while it runs, as for the other files.
        m_importing = true;
        runBatch([&] {
            WaitCursor wait;
            try {
                syncRules();
                const InsertEvents events = m_rules && importsRunNoRule(*m_rules)
                                                ? InsertEvents::DoNothing
                                                : InsertEvents::Run;
                stored = ImportCsvFile(file, *ds, &gate, progress, events);
            } catch (const DataSetError &e) {
                failure = e.message();
            }
        });
        m_importing = false;
        ProgressBar1->hide();
        if (!failure.isEmpty()) {
            Msg::error(failure);
            return;
        }
        // A header naming no field: its "导入失败" stands alone.
        if (stored < 0)
            return;
        // The count ends a CSV import as it ends the others.
        if (gate.refused > 0)
            Msg::info(QStringLiteral("共导入%1条数据，其他部门的%2条数据未导入")
                          .arg(stored)
                          .arg(gate.refused));
        else
            Msg::info(QStringLiteral("共导入%1条数据").arg(stored));
        return;
    }

    std::unique_ptr<PlainDb::Reader> reader;
    int sheet = -1;   // the reader's table imported
    std::unique_ptr<DataSet> table;
    std::unique_ptr<GridImport::Source> source;
    // The library or Access file stays on AccessConnection only for this import.
    bool onAccess = false;
    auto release = qScopeGuard([&] {
        source.reset();
        table.reset();
        if (onAccess)
            CloseAccessFile();
    });
    QString error;
    if (ext == QLatin1String("TIQ") || ext == QLatin1String("MDB")) {
        if (!OpenAccessFile(file))
            return;
        onAccess = true;
        const QString name = SelectImportTable(this);
        if (name.isEmpty())
            return;
        table = std::make_unique<DataSet>(Db::access());
        table->setTableName(name);
        table->setReadOnly(true);
        try {
            table->open();
        } catch (const DataSetError &e) {
            Msg::error(e.message());
            return;
        }
        source = GridImport::dataSetSource(*table);
    } else {
        if (ext == QLatin1String("XLS") || ext == QLatin1String("XLSX"))
            reader = PlainDb::makeReader(PlainDb::SourceKind::Excel, file);
        else if (ext == QLatin1String("DB"))
            reader = std::make_unique<PlainDb::ParadoxReader>(file, PlainDb::PathScope::File);
        else
            reader = std::make_unique<PlainDb::DbfReader>(file, PlainDb::PathScope::File);
        if (!reader->open(&error)) {
            Msg::error(error);
            return;
        }
        sheet = GridImport::excelTable(*reader, CurAppTitle);
        if (sheet < 0) {
            Msg::warning(QStringLiteral("没发现表！"));
            return;
        }
        source = GridImport::readerSource(*reader, sheet);
    }

    GridImport::Options options;
    options.mode = mode == 0 ? GridImport::Mode::Insert : GridImport::Mode::Append;
    options.gate = &gate;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        if (!m_fieldAccess.canWrite(ds->field(i)->fieldName()))
            options.closedFields << ds->field(i)->fieldName();
    }
    if (GridImport::sameStructure(*ds, source->fieldNames())) {
        if (!Msg::confirm(QStringLiteral("确定要导入数据吗？")))
            return;
    } else {
        if (!Msg::confirm(QStringLiteral("导入的表和当前表数据结构不同，要继续使用导入功能吗？")))
            return;
        options.match = GridImport::Match::Caption;
        for (int i = 0; i < FieldComboBox->count(); ++i)
            options.captions << FieldComboBox->itemText(i);
        options.captionNames = FindFieldNames;
    }

    options.progress = progress;

    GridImport::Result result;
    // The editing, import and export items wait while it runs (runBatch), and so does closing.
    m_importing = true;
    runBatch([&] {
        WaitCursor wait;
        result = GridImport::importRows(*source, *ds, options);
    });
    ProgressBar1->hide();
    m_importing = false;

    if (result.noMatch) {
        Msg::error(GridImport::noMatchMessage());
        return;
    }
    if (!result.error.isEmpty()) {
        Msg::error(result.error);
        // A failure that stored nothing is not followed by "共导入0条数据".
        if (result.stored == 0)
            return;
    }
    QString done = result.refused > 0
                       ? QStringLiteral("共导入%1条数据，其他部门的%2条数据未导入")
                             .arg(result.stored)
                             .arg(result.refused)
                       : QStringLiteral("共导入%1条数据").arg(result.stored);
    // Empty cells the sheet holds as formulas are values lost to the user: he is told.
    const int uncalculated =
        reader && sheet >= 0 ? reader->tables().value(sheet).formulasWithoutResult : 0;
    if (uncalculated > 0)
        done += QStringLiteral("\n其中%1个公式单元格没有保存的计算结果，已按空值导入。请在 Excel "
                               "中打开并保存该文件后再导入。")
                    .arg(uncalculated);
    Msg::info(done);
}

void TfrmDBGrid::DataExportClick()
{
    if (!ADOQuery)
        return;
    if (const std::optional<ExportPermit> permit = m_output.exportRows())
        GridFileExport::DataExportClick(this, *DBGrid1, *ADOQuery, *permit);
}
