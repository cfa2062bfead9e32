// The window's fields and columns: the column build from the settings file and the
// dictionary, the calculated columns, the fields fixed for a table, the field pickers, the
// dictionary rules and the fonts.

#include "grid/dbgrid.h"
#include "grid/EditRules.h"

#include "core/DataModule.h"
#include "core/DictLookup.h"
#include "core/DictRules.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/ProgramSettings.h"
#include "grid/GridField.h"
#include "grid/GridRules.h"
#include "grid/calcfield.h"
#include "platform/db/Connection.h"
#include "platform/ui/DataSource.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSqlRecord>

#include <optional>


namespace {

// Turns the open query's fields into grid columns, footers, calculated columns and picker entries,
// using the settings file and the dictionary. A column build frees the old calculated fields,
// opens the query, adds the readable fields in their configured order, appends the calculated
// columns and finally restores the saved layout. Calculated columns depend on CalcFieldCounter and
// on the text and compiled-column caches staying in step. The rule loader fills the default,
// unique, required and document field lists from the same query, and the pickers keep
// FindFieldNames parallel to their captions. Dictionary or database errors mostly end a step
// quietly and keep what was done so far.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Entries are trimmed and compared without regard to case, so " Price" in the list matches a field
// "price". The name itself is not trimmed.
bool listHas(const QStringList &list, const QString &name)
{
    for (const QString &s : list) {
        if (sameName(s.trimmed(), name))
            return true;
    }
    return false;
}

// Kinds whose title is no sort button.
bool unsortableKind(FieldKind k)
{
    return isBlobKind(k) || k == FieldKind::Memo || k == FieldKind::FmtMemo;
}

} // namespace

// ---- fonts ------------------------------------------------------------------------------------

void TfrmDBGrid::LoadGridFonts()
{
    // Eight keys: the file is read once for all of them, not once for each.
    const GridRules::GridFonts f = GridRules::ReadGridFonts(
        ProfileFile::fromText(ShopIni().text()), CurAppTitle, DBGrid1->font());
    DBGrid1->setContentFont(f.content);
    DBGrid1->setContentColor(f.contentColor);
    DBGrid1->setTitleFont(f.title);
    DBGrid1->setTitleColor(f.titleColor);
}

// ---- calculated fields ------------------------------------------------------------------------

void TfrmDBGrid::AddCalcField()
{
    // The name comes from CalcFieldCounter, which the caller raises only after adding the column.
    // An old field of the same name is removed first so that the new definition takes its place.
    const QString name = QStringLiteral("CalcField") + QString::number(CalcFieldCounter);
    DataSet *ds = ADOQuery;
    ds->removeCalcField(name);
    // Compiled here, as the columns are built: the rows only evaluate it.
    Field *f = ds->addCalcField(name, FieldKind::String,
                                [column = calcColumn(name)](const RowView &row) {
                                    return QVariant(column->text(row));
                                });
    if (f)
        CalcFields.append(f);
}

// Takes the definition from m_calcTexts if it is there, otherwise from the settings file, and
// compiles it again only when the text differs from the compiled one. A field's callback holds its
// own shared pointer, so replacing the cache entry does not pull the column away from under it.
std::shared_ptr<const CalcColumn> TfrmDBGrid::calcColumn(const QString &fieldName) const
{
    const auto cached = m_calcTexts.constFind(fieldName);
    const QString stored = cached != m_calcTexts.cend()
                               ? *cached
                               : ShopIni().readString(CurAppTitle, fieldName, QString());
    // The reference points into the cache: a first request creates an empty entry here, which the
    // next lines fill.
    std::shared_ptr<const CalcColumn> &column = m_calcColumns[fieldName];
    if (!column || column->stored() != stored)
        column = std::make_shared<const CalcColumn>(stored);
    return column;
}

QString TfrmDBGrid::CalcFieldGetText(const QString &fieldName, const RowView &row) const
{
    return calcColumn(fieldName)->text(row);
}

void TfrmDBGrid::FreeCalcFields()
{
    // Removal runs from CalcField0 upwards and stops at the first number that cannot be removed,
    // so the numbers must have no gaps. With fields 0, 1 and 2 present, the attempt at 3 ends the
    // loop.
    for (int n = 0; ADOQuery->removeCalcField(QStringLiteral("CalcField") + QString::number(n));
         ++n) {
    }
    CalcFields.clear();
    CalcFieldCounter = 0;
}

void TfrmDBGrid::ClearDataSetFields()
{
    for (DataSet *ds : {ADOQuery, ADOQuery1}) {
        // The try stands inside the loop, so an error in one data set does not keep the other from
        // being cleared.
        try {
            for (const QString &name : ds->fieldNames()) {
                if (Field *f = ds->findField(name); f && f->calculated())
                    ds->removeCalcField(name);
            }
            ds->clearTextHandlers();
        } catch (...) {
        }
    }
    // These lists refer to fields that may just have been removed, so they are emptied even after
    // an error.
    CalcFields.clear();
    CalcFieldCounter = 0;
    TypedFields.clear();
}

// Learns the field names of a table without fetching rows: the condition 1=0 matches none, yet the
// result still describes its columns. If the query fails, TypedFields stays empty; ADOQuery is
// left closed either way.
void TfrmDBGrid::CreateGridFields(const QString &table)
{
    ADOQuery->close();
    TypedFields.clear();
    QSqlQuery probe(Db::sharedDb());
    const QString sql = GridRules::GridSelectSql(QString(), 0, QString(), QString(),
                                                 CurAppFieldList, QuoteSqlName(table))
                        + QStringLiteral(" where 1=0");
    if (!probe.exec(sql))
        return;
    const QSqlRecord rec = probe.record();
    for (int i = 0; i < rec.count(); ++i)
        TypedFields.append(rec.fieldName(i));
}

// ---- columns ----------------------------------------------------------------------------------

void TfrmDBGrid::BuildGridColumns(const QString &section)
{
    const DictLookupScope lookups;
    try {
        buildColumnsFor(section);
    } catch (...) {
        // The window keeps what was built up to the error.
    }
}

// The order matters: old calculated fields go before the set is opened, and ordinary columns are
// added before the calculated ones. An exception leaves through BuildGridColumns, which keeps the
// columns made so far.
void TfrmDBGrid::buildColumnsFor(const QString &section)
{
    const ProfileFile ini = ShopIni();
    QStringList fieldList =
        ini.readString(section, QStringLiteral("FieldList"), QString()).split(QLatin1Char(','));
    const int calcCount = ini.readInteger(section, QStringLiteral("CalcFieldCount"), 0);
    DataSet *ds = ADOQuery;
    // The calculated fields of an earlier build go, and the numbering starts again, so that
    // field n always reads definition n.
    FreeCalcFields();
    if (!ds->active())
        ds->open();
    // The grid is rebuilt once, when the columns are done (or the build stopped).
    struct ColumnChanges {
        DataGrid *grid;
        explicit ColumnChanges(DataGrid *g) : grid(g) { grid->beginColumnChanges(); }
        // Being a destructor, this also runs when an exception leaves the build, so each begin is
        // matched by an end.
        ~ColumnChanges() { grid->endColumnChanges(); }
    } changes(DBGrid1);
    // Cleared after the set has its fields: a grid without columns takes every field.
    DBGrid1->clearColumns();
    DBGrid1->setFooterRowCount(0);

    QStringList names;
    for (const QString &n : fieldList) {
        // The field's own spelling is stored instead of the settings file's, and names the set
        // does not find are dropped.
        if (Field *f = ds->findField(n.trimmed()))
            names.append(f->fieldName());
    }
    // With no FieldList, or none of its names found, the grid shows the set's fields in their own
    // order.
    if (names.isEmpty())
        names = ds->fieldNames();

    QStringList sumList, avgList, countList;
    if (StatWizardMode) {
        for (const QString &n : names) {
            // The result needs no null test, since names holds only names taken from this data
            // set.
            if (ds->findField(n)->isNumeric()) {
                sumList.append(n);
                avgList.append(n);
            }
        }
    } else if (!NoSystemTables) {
        bool sum = false, avg = false, cnt = false;
        // The flags are fetched first, so the per-field lists are read only when some kind of
        // summary is configured.
        CountSummaryFields(section, sum, avg, cnt);
        if (sum || avg || cnt)
            GetSummaryFlags(section, sumList, avgList, countList);
    }
    // One footer row per kind present, in the order sum, average, count.
    struct FooterRow {
        FooterCell::Type type;
        QString label;
        // Points at one of the local lists above, which must therefore outlive footerRows.
        const QStringList *list;
        bool numericOnly;
    };
    QList<FooterRow> footerRows;
    if (!sumList.isEmpty())
        footerRows.append({FooterCell::Sum, QStringLiteral("合计"), &sumList, true});
    if (!avgList.isEmpty())
        footerRows.append({FooterCell::Average, QStringLiteral("平均"), &avgList, true});
    if (!countList.isEmpty())
        footerRows.append({FooterCell::Count, QStringLiteral("记数"), &countList, false});
    // A row's position in footerRows is its footer row number in the grid. With averages and
    // counts but no sums, averages take row 0 and counts row 1.
    DBGrid1->setFooterRowCount(int(footerRows.size()));
    setItemVisible(QStringLiteral("mnuFileOP"), false);

    const int charWidth = QFontMetrics(DBGrid1->font()).averageCharWidth();
    const bool centreTitles =
        ini.readBool(QStringLiteral("Control"), QStringLiteral("GridTitleAlign"), false);
    for (const QString &name : names) {
        Field *f = ds->findField(name);
        if (!f || sameName(name, QStringLiteral("ShareMemo")) || f->kind() == FieldKind::AutoInc
            || !m_fieldAccess.canRead(name))
            continue;
        // For "Photokzm" the position is 5 and the base name "Photo". If the set has a field
        // Photo, this one is its companion and gets no column; otherwise it is shown and the
        // remark tells the user to double-click Photo.
        const int kzm = name.toLower().indexOf(QStringLiteral("kzm"));
        if (kzm >= 0) {
            const QString base = name.left(kzm);
            if (ds->findField(base))
                continue;
            remark->setText(remark->text() + QStringLiteral("(\"") + base
                            + QStringLiteral("\"双击打开!)  "));
        }
        GridColumn &c = DBGrid1->addColumn(f->fieldName());
        const int index = DBGrid1->columnCount() - 1;
        c.titleButton = !unsortableKind(f->kind());
        // A column as wide as its field's text, but never wider than 150 pixels.
        if (f->Size() > 0)
            c.width = std::max(c.width, f->Size() * charWidth + 12);
        // With an average character of 7 pixels, a size of 10 asks for 10 * 7 + 12 = 82 pixels,
        // while a size of 30 asks for 222 and is cut to 150. The cap also holds for a field that
        // reports no size.
        if (c.width > 150)
            c.width = 150;
        if (sameName(name, QStringLiteral("UserID")) && CurUserLevel != 0)
            c.readOnly = true;
        if (!NoSystemTables) {
            try {
                // If the lookup throws, the column keeps the title it was created with and the
                // build goes on.
                c.title = GetGridTitleCaption(section, name).trimmed();
            } catch (...) {
            }
        }
        c.titleCentered = centreTitles;

        // Dictionary settings: the application's entry, else the common one.
        TFieldChoice choice;
        QString list;
        bool opened = false;
        // This flag is shared and is read after the lookups below, so it is reset for each column;
        // otherwise one read-only field would lock those after it.
        CurFieldReadOnly = false;
        const bool dateKind = f->kind() == FieldKind::Date || f->kind() == FieldKind::DateTime;
        if (dateKind) {
            GetFieldChoiceList(section, name, choice, list, opened);
            // Date fields never get a pick list: the list is dropped, but the read-only flag is
            // still honoured below.
            list.clear();
        } else {
            if (!NoSystemTables)
                GetFieldChoiceList(section, name, choice, list, opened);
            // Stays false when the check throws, so the common entry is then tried. An application
            // entry with an empty list counts as an answer and blocks that fallback.
            bool dictField = false;
            try {
                dictField = IsDictField(section, name);
            } catch (...) {
            }
            if (list.isEmpty() && !dictField)
                GetFieldChoiceList(QString(), name, choice, list, opened);
        }
        // Either source is enough to lock the column: the dictionary's flag or the user's field
        // rights. These columns are also coloured, unlike the UserID column locked above.
        if (CurFieldReadOnly || !m_fieldAccess.canWrite(name)) {
            c.readOnly = true;
            c.color = GridColors::ReadOnly;
        }
        if (!list.isEmpty()) {
            // Accepts any of the three line endings and skips blank lines, so a trailing line
            // break adds no empty choice.
            c.pickList = list.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")),
                                    Qt::SkipEmptyParts);
        }
        for (int r = 0; r < footerRows.size(); ++r) {
            const FooterRow &fr = footerRows.at(r);
            // Sums and averages are set only for numeric fields even if the list names others;
            // counts take a field of any kind.
            if ((!fr.numericOnly || f->isNumeric()) && listHas(*fr.list, name))
                DBGrid1->setFooter(index, r, fr.type);
        }
    }
    if (DBGrid1->columnCount() > 0) {
        // The row's label goes into the first column's cell and takes the place of a summary set
        // there by the loop above.
        for (int r = 0; r < footerRows.size(); ++r)
            DBGrid1->setFooter(0, r, FooterCell::Static, footerRows.at(r).label);
    }

    // calcColumn prefers cached texts to the settings file, so the old ones must go before the
    // definitions are read again.
    m_calcTexts.removeIf([](const auto &it) {
        return it.key().startsWith(QLatin1String("CalcField"));
    });
    for (int n = 0; n < calcCount; ++n) {
        // The text must be in the cache before AddCalcField runs, because that call compiles it at
        // once. CalcFieldCounter was reset to 0 by FreeCalcFields and rises with n, so both name
        // the same field.
        m_calcTexts.insert(QStringLiteral("CalcField") + QString::number(n),
                           ini.readString(CurAppTitle, QStringLiteral("CalcField")
                                                           + QString::number(n), QString()));
        AddCalcField();
        const QString fieldName = QStringLiteral("CalcField") + QString::number(CalcFieldCounter);
        GridColumn &c = DBGrid1->addColumn(fieldName);
        c.alignment = Qt::AlignRight;
        const QString stored =
            ini.readString(section, QStringLiteral("CalcField") + QString::number(n), QString());
        const CalcDefinition def = ParseCalcField(stored, n);
        c.title = def.name;
        // Only a definition containing a colon gets this width; others keep the width the new
        // column came with.
        if (stored.contains(QLatin1Char(':')))
            c.width = 70;
        // Raised last, since both AddCalcField and the column name above use the current number.
        ++CalcFieldCounter;
    }
    DBGrid1->columnsChanged();
    // The saved layout is applied after the calculated columns exist, so it can cover them too.
    if (!SuppressLayoutRestore)
        DBGrid1->restoreLayout(ini,
                               GridRules::LayoutSectionToRead(ini, windowTitle(), CurUserName));
    if (!ds->active())
        ds->open();
}

// ---- field pickers ----------------------------------------------------------------------------

void TfrmDBGrid::FillFieldCombos()
{
    // FindFieldNames, ClassCombox and FieldComboBox are filled in step, so one index serves all
    // three. FieldComboBox1 starts with an entry for all fields and is one ahead: the field at
    // index 2 is its item 3.
    ClassCombox->clear();
    FieldComboBox->clear();
    FieldComboBox1->clear();
    FieldComboBox1->addItem(QStringLiteral("全部"));
    FindFieldNames.clear();
    DataSet *ds = ADOQuery;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        Field *f = ds->field(i);
        switch (f->kind()) {
        case FieldKind::String:
        case FieldKind::SmallInt:
        case FieldKind::Integer:
        case FieldKind::Word:
        case FieldKind::Boolean:
        case FieldKind::Float:
        case FieldKind::Currency:
        case FieldKind::BCD:
        case FieldKind::Date:
        case FieldKind::Time:
        case FieldKind::DateTime:
        case FieldKind::Bytes:
        case FieldKind::FixedChar:
        case FieldKind::WideString:
        case FieldKind::LargeInt:
            break;
        default:
            // This continues the field loop, not the switch: kinds not listed, such as memos and
            // blobs, enter neither the boxes nor FindFieldNames, which keeps the indexes aligned.
            continue;
        }
        if (f->calculated() || !m_fieldAccess.canRead(f->fieldName()))
            continue;
        // An attachment's extension has no column: no class, find or grouping by it either.
        if (GridRules::IsAttachmentExtension(*ds, f->fieldName()))
            continue;
        const QString name = f->fieldName();
        // Without system tables there is no caption to look up, so the field name serves as its
        // own caption.
        const QString caption =
            NoSystemTables ? name : GetFieldCaption(windowTitle(), name).trimmed();
        FindFieldNames.append(name);
        ClassCombox->addItem(caption);
        FieldComboBox->addItem(caption);
        FieldComboBox1->addItem(caption);
    }
    // The second field is preselected where there is one. Setting the index in code does not emit
    // activated, so no class tree is built here.
    if (ClassCombox->count() > 1)
        ClassCombox->setCurrentIndex(1);
    if (FieldComboBox->count() > 0)
        FieldComboBox->setCurrentIndex(0);
    FieldComboBox1->setCurrentIndex(0);
}

// ---- dictionary rules -------------------------------------------------------------------------

void TfrmDBGrid::LoadFieldRules()
{
    if (NoSystemTables)
        return;
    // One try covers the whole load. After an error the lists already filled stay, and those not
    // yet reached keep their earlier values.
    try {
        remark->clear();
        setItemVisible(QStringLiteral("btnDetail"), CurAppFlag);
        DocFieldNames.clear();
        DataSet *ds = ADOQuery;
        if (!ds->active())
            ds->open();
        QStringList docCaptions;
        // Reset before the scan, which only ever sets it, so a blob field of an earlier table is
        // not remembered.
        HasBlobFields = false;
        for (int i = 0; i < ds->fieldCount(); ++i) {
            Field *f = ds->field(i);
            const QString name = f->fieldName();
            const FieldKind k = f->kind();
            // The dictionary is asked last, after the cheap tests, and so only about stored text
            // fields.
            if ((k == FieldKind::String || k == FieldKind::WideString
                 || k == FieldKind::FixedChar || k == FieldKind::Memo)
                && !f->calculated() && IsDocFileField(CurAppTitle, name)) {
                DocFieldNames.append(name);
                docCaptions.append(GetGridTitleCaption(CurAppTitle, name));
            }
            if (k == FieldKind::Blob || k == FieldKind::Graphic || k == FieldKind::TypedBinary) {
                HasBlobFields = true;
                // The remark appears only for a blob that has its companion field, for example
                // "Doc" together with "Dockzm".
                if (ds->findField(name + QStringLiteral("kzm")))
                    remark->setText(remark->text() + QStringLiteral("(双击可查看文档内容)"));
            }
        }
        const QString fieldNames = ds->fieldNames().join(QLatin1Char(','));
        QString captions, countNames;
        GetCountFields(GridModuleTitle, captions, countNames);
        // The statistics buttons are shown only if the dictionary names at least one field to
        // count.
        const bool stats = !countNames.trimmed().isEmpty();
        setItemVisible(QStringLiteral("btnStat"), stats);
        setItemVisible(QStringLiteral("btnStat1"), stats);
        if (!docCaptions.isEmpty()) {
            remark->setText(remark->text() + QLatin1Char('(') + docCaptions.join(QStringLiteral("、"))
                            + QStringLiteral("双击打开)"));
        }
        const auto lines = [](const QString &text) {
            return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        };
        QString text, names;
        GetDefaultValues(CurAppTitle, fieldNames, text);
        // Unlike the lists below, this split keeps empty lines, so each default stays at its own
        // position.
        DefaultValueList = text.split(QStringLiteral("\r\n"));
        // Splitting an empty text gives a list with one empty string, so the list is cleared to
        // mean that there are no defaults.
        if (text.isEmpty())
            DefaultValueList.clear();
        GetUniqueFields(CurAppTitle, fieldNames, text);
        UniqueFieldNames = lines(text);
        GetAutoAddFields(CurAppTitle, fieldNames, text);
        AutoAddFieldNames = lines(text);
        GetRequiredFields(CurAppTitle, fieldNames, captions, names);
        RequiredFieldNames = lines(names);
        RequiredCaptions = lines(captions);
        // Values remembered for the unique check belong to the previous rules and are dropped once
        // the new ones are loaded.
        m_rules->UniqueValuesAtEdit.clear();
        // A text set earlier is kept; the general wording only fills an empty one.
        if (CurRecordHints.isEmpty())
            CurRecordHints = QStringLiteral("记录数");
    } catch (...) {
    }
}
