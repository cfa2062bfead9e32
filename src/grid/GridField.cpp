/*
 * Lets the user choose a grid's fields in a dialog and stores that choice, with the
 * calculated-field definitions, in an ini section. Opening the dialog reads the definitions into
 * m_defs, which ListBox1 and ListBox2 mirror row for row; the click handlers change all three
 * together. OKClick is the way back: it passes the checked names and m_defs to WriteGridView. A
 * definition keeps its original text until it is edited, so an untouched one is written back
 * unchanged. A hook can stand in for exec.
 */
#include "grid/GridField.h"

#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "grid/FieldCheckList.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/DialogButtons.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

GridViewHook viewHook = nullptr;

void ResetViewHook()
{
    viewHook = nullptr;
}

// The comma operator runs the registration while statics are initialised, so no start-up call is
// needed; the constant's own value has no meaning.
const bool viewHookRegistered = (RegisterStateReset(&ResetViewHook), true);

const QString CountKey = QStringLiteral("CalcFieldCount");

// Numbers count from 0: with CalcFieldCount=2 the keys are CalcField0 and CalcField1.
QString definitionKey(int n)
{
    return QStringLiteral("CalcField") + QString::number(n);
}

} // namespace

// Only the first colon splits: "合计:a:b" gives the name "合计" and the expression "a:b". Without a
// colon, "a*b" at n = 2 becomes the expression "a*b" named "计算3".
CalcDefinition ParseCalcField(const QString &text, int n)
{
    CalcDefinition d;
    // Kept beside the parsed parts, because the name of a text without a colon is made up and must
    // not end up in the file.
    d.stored = text;
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) {
        d.name = QStringLiteral("计算") + QString::number(n + 1);
        d.expression = text;
    } else {
        d.name = text.left(colon);
        d.expression = text.mid(colon + 1);
    }
    return d;
}

QList<CalcDefinition> ReadCalcDefinitions(const ProfileFile &ini, const QString &section)
{
    QList<CalcDefinition> out;
    const int count = ini.readInteger(section, CountKey, 0);
    for (int n = 0; n < count; ++n) {
        if (ini.valueExists(section, definitionKey(n))) {
            out.append(ParseCalcField(ini.readString(section, definitionKey(n), QString()), n));
        } else {
            // An absent key still takes its place in the list, so that list index and key number
            // stay equal; parsing an empty text only gives it a name to show.
            CalcDefinition d = ParseCalcField(QString(), n);
            d.stored.reset();
            d.missing = true;
            out.append(d);
        }
    }
    return out;
}

bool WriteGridView(ProfileFile &ini, const QString &section, const QStringList &fieldList,
                   const QList<CalcDefinition> &definitions)
{
    if (!ini.writeString(section, QStringLiteral("FieldList"), fieldList.join(u',')))
        return false;
    // This count bounds what ReadCalcDefinitions looks at; keys numbered at or above it are not
    // read.
    if (!ini.writeInteger(section, CountKey, int(definitions.size())))
        return false;
    for (int i = 0; i < definitions.size(); ++i) {
        const CalcDefinition &d = definitions[i];
        // New and edited definitions have no stored text and are composed here; an untouched "a*b"
        // goes back as "a*b", not as "计算1:a*b".
        const QString text = d.stored.value_or(d.name + u':' + d.expression);
        // The key is deleted rather than skipped, since a gap can move onto a number whose key
        // exists: with CalcField1 absent, removing definition 0 moves the gap to 0, and the old
        // CalcField0 has to go.
        const bool ok = d.missing ? ini.deleteKey(section, definitionKey(i))
                                  : ini.writeString(section, definitionKey(i), text);
        if (!ok)
            return false;
    }
    return true;
}

TfrmGridField::TfrmGridField(const QString &section, DataSource *dataSource, QWidget *parent)
    : QDialog(parent), m_section(section), m_source(dataSource)
{
    setWindowTitle(QStringLiteral("自定义视图"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1);

    FieldList = new FieldCheckList(QStringLiteral("按显示顺序排列"), PageControl1);
    PageControl1->addTab(FieldList, QStringLiteral("字段列表"));

    auto *calcPage = new QWidget(PageControl1);
    auto *calcLayout = new QVBoxLayout(calcPage);
    auto *lists = new QHBoxLayout;
    ListBox1 = new QListWidget(calcPage);
    ListBox2 = new QListWidget(calcPage);
    lists->addWidget(ListBox1, 1);
    lists->addWidget(ListBox2, 2);
    calcLayout->addLayout(lists);
    GroupBox2 = new QGroupBox(QStringLiteral("字段定义"), calcPage);
    auto *form = new QFormLayout(GroupBox2);
    edtName = new QLineEdit(GroupBox2);
    edtExpression = new QLineEdit(GroupBox2);
    form->addRow(QStringLiteral("名称"), edtName);
    form->addRow(QStringLiteral("表达式"), edtExpression);
    GroupBox2->setVisible(false);
    calcLayout->addWidget(GroupBox2);
    auto *calcButtons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("添加"), calcPage);
    btnDelete = new QPushButton(QStringLiteral("删除"), calcPage);
    btnConfirm = new QPushButton(QStringLiteral("确认"), calcPage);
    btnConfirm->setEnabled(false);
    calcButtons->addWidget(btnAdd);
    calcButtons->addWidget(btnDelete);
    calcButtons->addWidget(btnConfirm);
    calcButtons->addStretch();
    calcLayout->addLayout(calcButtons);
    PageControl1->addTab(calcPage, QStringLiteral("计算字段"));
    // The grid's column set-up edits calculated fields; this tab only carries them through.
    PageControl1->setTabVisible(1, false);

    AddDialogButtons(layout, this, QStringLiteral("确定"), btnOK, btnCancel);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmGridField::AddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmGridField::DeleteClick);
    connect(btnConfirm, &QPushButton::clicked, this, &TfrmGridField::ConfirmClick);
    // Both lists lead to one handler, so selecting in either selects the matching row in the
    // other.
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TfrmGridField::DefinitionClick);
    connect(ListBox2, &QListWidget::currentRowChanged, this, &TfrmGridField::DefinitionClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmGridField::OKClick);
    resize(360, 420);
    // Comes last because it fills the widgets created above.
    FormActivate();
}

void TfrmGridField::FormActivate()
{
    const ProfileFile ini = ShopIni();
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    // Every offered field starts unchecked; the stored list then checks its names in its own
    // order.
    for (const OfferedField &f : OfferedFields(m_section, ds))
        FieldList->addField(f, false);
    // Names no longer among the fields are left out: the next "确定" drops them.
    const QString stored = ini.readString(m_section, QStringLiteral("FieldList"), QString());
    for (const QString &name : stored.split(u',', Qt::SkipEmptyParts))
        FieldList->checkField(name.trimmed());

    m_defs = ReadCalcDefinitions(ini, CurAppTitle);
    for (const CalcDefinition &d : std::as_const(m_defs)) {
        ListBox1->addItem(d.name);
        ListBox2->addItem(d.expression);
    }
}

void TfrmGridField::AddClick()
{
    edtName->clear();
    edtExpression->clear();
    GroupBox2->setVisible(true);
    btnConfirm->setEnabled(true);
    // The disabled button doubles as the mode flag: ConfirmClick takes it to mean that a new
    // definition is being entered.
    btnAdd->setEnabled(false);
    edtName->setFocus();
}

void TfrmGridField::DefinitionClick(int row)
{
    // Row -1 arrives when a list has no current item.
    if (row < 0 || row >= m_defs.size())
        return;
    // Moving the other list's row would emit currentRowChanged and enter this handler again.
    const QSignalBlocker b1(ListBox1), b2(ListBox2);
    ListBox1->setCurrentRow(row);
    ListBox2->setCurrentRow(row);
    edtName->setText(m_defs[row].name);
    edtExpression->setText(m_defs[row].expression);
    GroupBox2->setVisible(true);
    btnConfirm->setEnabled(true);
}

void TfrmGridField::ConfirmClick()
{
    const QString name = edtName->text().trimmed();
    const QString expression = edtExpression->text().trimmed();
    // An incomplete definition is not taken; the boxes stay open with what was typed.
    if (name.isEmpty() || expression.isEmpty())
        return;
    const bool adding = !btnAdd->isEnabled();
    if (adding) {
        for (const CalcDefinition &d : std::as_const(m_defs)) {
            if (d.name == name) {
                Msg::info(QStringLiteral("名字重复,请重新定义!"));
                edtName->setFocus();
                return;
            }
        }
        m_defs.append({name, expression, std::nullopt, false});
        ListBox1->addItem(name);
        ListBox2->addItem(expression);
    } else {
        const int row = ListBox1->currentRow();
        if (row >= 0 && row < m_defs.size()) {
            // Replacing the whole record drops the stored text and the missing mark, so
            // WriteGridView composes the new text and creates a key that was absent.
            m_defs[row] = {name, expression, std::nullopt, false};
            ListBox1->item(row)->setText(name);
            ListBox2->item(row)->setText(expression);
        }
    }
    GroupBox2->setVisible(false);
    btnConfirm->setEnabled(false);
    btnAdd->setEnabled(true);
}

void TfrmGridField::DeleteClick()
{
    const int row = ListBox1->currentRow();
    if (row >= 0 && row < m_defs.size()) {
        m_defs.removeAt(row);
        // takeItem can move the current row, which would run DefinitionClick and fill the boxes
        // with a neighbouring definition.
        const QSignalBlocker b1(ListBox1), b2(ListBox2);
        // takeItem hands over ownership, so the item has to be deleted here.
        delete ListBox1->takeItem(row);
        delete ListBox2->takeItem(row);
        // With the row at -1, clicking a remaining row counts as a change and reaches
        // DefinitionClick; a row that was still current would emit nothing.
        ListBox1->setCurrentRow(-1);
        ListBox2->setCurrentRow(-1);
    }
    GroupBox2->setVisible(false);
    // A definition begun with "添加" and deleted meanwhile is given up.
    btnConfirm->setEnabled(false);
    btnAdd->setEnabled(true);
}

void TfrmGridField::OKClick()
{
    ProfileFile ini = ShopIni();
    // A failed write is not worth a message here: the grid keeps showing what it showed.
    WriteGridView(ini, m_section, FieldList->checkedFieldNames(), m_defs);
    accept();
}

int ShowGridViewDialog(const QString &section, DataSource *dataSource, QWidget *parent)
{
    TfrmGridField dialog(section, dataSource, parent);
    // The view is written by OKClick, not here: a hook that answers Accepted without triggering it
    // yields 1 with nothing saved.
    const int result = viewHook ? viewHook(dialog) : dialog.exec();
    return result == QDialog::Accepted ? 1 : 0;
}

void SetGridViewHook(GridViewHook hook)
{
    viewHook = hook;
}
