#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DataSource;
class FieldCheckList;
class ProfileFile;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

// One calculated field of a grid view, "<name>:<expression>" in [<title>] CalcField<n>.
struct CalcDefinition {
    QString name;
    QString expression;
    // The stored text, written back as it was while the definition is not edited; a text
    // without ":" keeps its form that way.
    std::optional<QString> stored;
    bool missing = false;   // the key was absent and stays so
};

// Definition n (from 0) as stored: the name is the part before the first ":" and the
// expression the rest; a text without ":" is an expression named "计算<n+1>".
CalcDefinition ParseCalcField(const QString &text, int n);
// The definitions of [section] CalcFieldCount / CalcField<n>.
QList<CalcDefinition> ReadCalcDefinitions(const ProfileFile &ini, const QString &section);
// Writes FieldList, CalcFieldCount and CalcField<i>; stops at the first failing write and
// answers false.
bool WriteGridView(ProfileFile &ini, const QString &section, const QStringList &fieldList,
                   const QList<CalcDefinition> &definitions);

// "自定义视图": which fields the grid shows and in which order. The tab "计算字段" is hidden
// but carries the calculated-field definitions, which are written back with the view.
class TfrmGridField : public QDialog
{
    Q_OBJECT
public:
    TfrmGridField(const QString &section, DataSource *dataSource, QWidget *parent = nullptr);

    QTabWidget *PageControl1;
    FieldCheckList *FieldList;        // "字段列表": "按显示顺序排列"
    // "计算字段"
    QListWidget *ListBox1;            // names
    QListWidget *ListBox2;            // expressions, parallel to the names
    QGroupBox *GroupBox2;             // "字段定义"
    QLineEdit *edtName;               // "名称"
    QLineEdit *edtExpression;         // "表达式"
    QPushButton *btnAdd;              // "添加"
    QPushButton *btnDelete;           // "删除"
    QPushButton *btnConfirm;          // "确认"
    QPushButton *btnOK;               // "确定"
    QPushButton *btnCancel;           // "取消"

    // Fills the lists from the settings (done on creation).
    void FormActivate();
    void AddClick();
    void DeleteClick();
    void ConfirmClick();
    void DefinitionClick(int row);
    // "确定": writes the view; the dialog then closes confirmed.
    void OKClick();

    const QList<CalcDefinition> &definitions() const { return m_defs; }

private:
    QString m_section;
    DataSource *m_source;
    QList<CalcDefinition> m_defs;
};

// Shows the dialog; 1 when confirmed (the caller rebuilds its columns), else 0.
int ShowGridViewDialog(const QString &section, DataSource *dataSource, QWidget *parent = nullptr);

// Tests answer the dialog without showing it: the hook gets it before it would be shown and
// returns QDialog::Accepted or Rejected.
using GridViewHook = int (*)(TfrmGridField &dialog);
void SetGridViewHook(GridViewHook hook);
