/*
 * Lets a test reach the controls of a TFsp window by component name. ui() wraps the window in a
 * small object that holds nothing but a reference to it, and each accessor hands that window, a
 * component name and the expected widget type to NamedControl. No control is remembered between
 * calls, so every call asks for it again and the probe has no state that could grow stale.
 */
#pragma once

#include "platform/ui/DataGrid.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/sp.h"
#include "support/BillProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

// The goods editor as the tests see it: each control found by its component name.
class GoodsEditorProbe
{
public:
    // Keeps a reference, not a copy, so the window must outlive the probe.
    explicit GoodsEditorProbe(const TFsp &w) : m_w(w) {}

    // The text must match the component name in the window letter for letter: the compiler cannot
    // check it, so a control renamed there still compiles here and the mismatch shows only when a
    // test runs.
    QLineEdit *Edit1() const { return NamedControl<QLineEdit>(m_w, "Edit1"); }
    QToolButton *SpeedButton1() const { return NamedControl<QToolButton>(m_w, "SpeedButton1"); }
    QWidget *Panel1() const { return NamedControl<QWidget>(m_w, "Panel1"); }
    QTreeWidget *TreeView1() const { return NamedControl<QTreeWidget>(m_w, "TreeView1"); }
    QLineEdit *DBEdit1() const { return NamedControl<QLineEdit>(m_w, "DBEdit1"); }
    QLineEdit *DBEdit2() const { return NamedControl<QLineEdit>(m_w, "DBEdit2"); }
    QComboBox *DBComboBox2() const { return NamedControl<QComboBox>(m_w, "DBComboBox2"); }
    MoneyEdit *Edit2() const { return NamedControl<MoneyEdit>(m_w, "Edit2"); }
    MoneyEdit *Edit3() const { return NamedControl<MoneyEdit>(m_w, "Edit3"); }
    QLineEdit *DBEdit6() const { return NamedControl<QLineEdit>(m_w, "DBEdit6"); }
    QComboBox *DBComboBox3() const { return NamedControl<QComboBox>(m_w, "DBComboBox3"); }
    QComboBox *DBComboBox1() const { return NamedControl<QComboBox>(m_w, "DBComboBox1"); }
    QLineEdit *DBEdit5() const { return NamedControl<QLineEdit>(m_w, "DBEdit5"); }
    QLineEdit *DBEdit8() const { return NamedControl<QLineEdit>(m_w, "DBEdit8"); }
    QLabel *Image1() const { return NamedControl<QLabel>(m_w, "Image1"); }
    QPushButton *BitBtn2() const { return NamedControl<QPushButton>(m_w, "BitBtn2"); }
    QPushButton *BitBtn3() const { return NamedControl<QPushButton>(m_w, "BitBtn3"); }
    QGroupBox *GroupBox1() const { return NamedControl<QGroupBox>(m_w, "GroupBox1"); }
    QGroupBox *GroupBox2() const { return NamedControl<QGroupBox>(m_w, "GroupBox2"); }
    DataGrid *DBGridEh1() const { return NamedControl<DataGrid>(m_w, "DBGridEh1"); }
    QCheckBox *CheckBox1() const { return NamedControl<QCheckBox>(m_w, "CheckBox1"); }
    QPushButton *btnSave() const { return NamedControl<QPushButton>(m_w, "btnSave"); }
    QPushButton *btnExit() const { return NamedControl<QPushButton>(m_w, "btnExit"); }
    QPushButton *BitBtn1() const { return NamedControl<QPushButton>(m_w, "BitBtn1"); }
    QStatusBar *StatusBar1() const { return NamedControl<QStatusBar>(m_w, "StatusBar1"); }
    QLabel *TitleLabel() const { return NamedControl<QLabel>(m_w, "TitleLabel"); }

private:
    const TFsp &m_w;
};

// Cheap enough to call in each statement, as in ui(w).btnSave()->click(); the probe made there is
// gone at the end of the statement, while the control belongs to the window.
inline GoodsEditorProbe ui(const TFsp &w) { return GoodsEditorProbe(w); }
