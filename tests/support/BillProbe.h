/*
 * Gives tests typed access to the controls of the bill windows and their dialogs. A test passes a
 * window to ui(), overload resolution on the window's type picks the matching probe, and each
 * accessor of that probe runs NamedControl on the window with a fixed type and object name. The
 * probes store a reference and no control pointers, so the search is repeated on each call and the
 * window has to outlive the probe. Two free functions at the end read what lies outside those
 * windows: the notice widgets of the application and the variables of a print job.
 */
#pragma once

#include "platform/ui/DataGrid.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/BillWidgets.h"
#include "shop/cgjh.h"
#include "shop/cgth.h"
#include "shop/lssp.h"
#include "shop/spxs.h"
#include "shop/tsxx.h"
#include "shop/xssp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtGlobal>

// The bill windows as the tests see them: each control found by its component name. ui(window)
// gives the probe of that kind of window; a control that is not there ends the test run.
template <class T>
T *NamedControl(const QObject &window, const char *name)
{
    // The search goes through the whole object tree below the window, so a control nested in
    // panels or tab pages is found like a direct child. Both the exact object name and the type
    // must match: a QLabel named "yfje" does not satisfy a request for a MoneyEdit. The name is
    // compared with its case.
    T *control = window.findChild<T *>(QLatin1String(name));
    // A null here means either that no child bears the name or that the child bearing it is not a
    // T. qFatal ends the process, so accessors never hand null to a test, and callers use the
    // result without checking it.
    if (!control)
        qFatal("%s has no control %s", qPrintable(window.objectName()), name);
    // The window is const but the control is not, so a test can type into it or click it. The
    // window's object tree keeps ownership; callers must not delete the pointer.
    return control;
}

// The purchase bill window.
class PurchaseProbe
{
public:
    // Binding the reference looks up nothing, so a probe can be made before its controls are
    // needed, and a missing name shows up only when its accessor is called. Because a reference is
    // kept, a probe must not be built on a temporary window.
    explicit PurchaseProbe(const TFCgjh &w) : m_w(w) {}

    QTabWidget *PageControl1() const { return NamedControl<QTabWidget>(m_w, "PageControl1"); }
    // PurchaseReturnProbe inherits this accessor as well. For a window whose number box bears
    // another name the call ends the run, so tests of that window use thdh() instead.
    QLineEdit *cgdh() const { return NamedControl<QLineEdit>(m_w, "cgdh"); }
    QLineEdit *Edit1() const { return NamedControl<QLineEdit>(m_w, "Edit1"); }
    QToolButton *SpeedButton1() const { return NamedControl<QToolButton>(m_w, "SpeedButton1"); }
    PartnerDropDown *ghsgrid() const { return NamedControl<PartnerDropDown>(m_w, "ghsgrid"); }
    DataGrid *DBGridList() const { return NamedControl<DataGrid>(m_w, "DBGridList"); }
    QPushButton *btnOK() const { return NamedControl<QPushButton>(m_w, "btnOK"); }
    QPushButton *btnCancel() const { return NamedControl<QPushButton>(m_w, "btnCancel"); }
    QGroupBox *ghspanel() const { return NamedControl<QGroupBox>(m_w, "ghspanel"); }
    // The lower-case "l" here and the capital "L" in the two labels below are part of the object
    // names. Making them uniform would break the lookup unless the window's names change too.
    QLabel *label_yfje() const { return NamedControl<QLabel>(m_w, "label_yfje"); }
    QLabel *Label_sfje() const { return NamedControl<QLabel>(m_w, "Label_sfje"); }
    QLabel *Label_xcje() const { return NamedControl<QLabel>(m_w, "Label_xcje"); }
    QComboBox *ComboBox1() const { return NamedControl<QComboBox>(m_w, "ComboBox1"); }
    QDateEdit *DateTimePicker1() const { return NamedControl<QDateEdit>(m_w, "DateTimePicker1"); }
    QPushButton *btnAdd() const { return NamedControl<QPushButton>(m_w, "btnAdd"); }
    // Asked for as a plain QWidget, which matches a widget of any class with this name. The test
    // can check whether it is shown or enabled but gets no more specific interface.
    QWidget *btnPanel() const { return NamedControl<QWidget>(m_w, "btnPanel"); }
    QPushButton *btnModi() const { return NamedControl<QPushButton>(m_w, "btnModi"); }
    QPushButton *btnDel() const { return NamedControl<QPushButton>(m_w, "btnDel"); }
    QPushButton *btnPrint() const { return NamedControl<QPushButton>(m_w, "btnPrint"); }
    DataGrid *DBGridEh2() const { return NamedControl<DataGrid>(m_w, "DBGridEh2"); }
    // A different object from label_yfje(): this one is the MoneyEdit, that one a QLabel. The same
    // holds for sfje() and Label_sfje().
    MoneyEdit *yfje() const { return NamedControl<MoneyEdit>(m_w, "yfje"); }
    MoneyEdit *sfje() const { return NamedControl<MoneyEdit>(m_w, "sfje"); }
    QComboBox *ComboBoxjbr() const { return NamedControl<QComboBox>(m_w, "ComboBoxjbr"); }
    QLineEdit *ysdh() const { return NamedControl<QLineEdit>(m_w, "ysdh"); }
    QLineEdit *bz() const { return NamedControl<QLineEdit>(m_w, "bz"); }
    QCheckBox *CheckBox1() const { return NamedControl<QCheckBox>(m_w, "CheckBox1"); }
    QPushButton *btnSave() const { return NamedControl<QPushButton>(m_w, "btnSave"); }
    QPushButton *btnExit() const { return NamedControl<QPushButton>(m_w, "btnExit"); }

private:
    // Private, so PurchaseReturnProbe cannot reach it and keeps a reference of its own.
    const TFCgjh &m_w;
};

// The purchase goods picker.
class PurchasePickerProbe
{
public:
    // Edit1, PageControl1, DBGridEh2, btnModi and btnDel are names the purchase bill window uses
    // too. Which control comes back depends on the window the probe was built on, so pass the
    // picker itself here, not the bill window that opened it.
    explicit PurchasePickerProbe(const TFzjsp &w) : m_w(w) {}

    QLineEdit *Edit1() const { return NamedControl<QLineEdit>(m_w, "Edit1"); }
    QPushButton *btnAddGoods() const { return NamedControl<QPushButton>(m_w, "btnAddGoods"); }
    QTabWidget *PageControl1() const { return NamedControl<QTabWidget>(m_w, "PageControl1"); }
    // This and TabCategory() return pages as plain widgets, which suits calls that take a page
    // pointer, such as QTabWidget::indexOf or setCurrentWidget on PageControl1(). A test then need
    // not rely on the order of the tabs.
    QWidget *TabGoods() const { return NamedControl<QWidget>(m_w, "TabGoods"); }
    QWidget *TabCategory() const { return NamedControl<QWidget>(m_w, "TabCategory"); }
    DataGrid *DBGridEh2() const { return NamedControl<DataGrid>(m_w, "DBGridEh2"); }
    QPushButton *btnNewGoods() const { return NamedControl<QPushButton>(m_w, "btnNewGoods"); }
    QTreeWidget *TreeView1() const { return NamedControl<QTreeWidget>(m_w, "TreeView1"); }
    DataGrid *DBGridEh1() const { return NamedControl<DataGrid>(m_w, "DBGridEh1"); }
    QPushButton *btnModi() const { return NamedControl<QPushButton>(m_w, "btnModi"); }
    QPushButton *btnDel() const { return NamedControl<QPushButton>(m_w, "btnDel"); }
    // Spelled "btnOk" in this window, while the purchase bill, the sales picker and the difference
    // dialog use "btnOK". The lookup tells the two apart.
    QPushButton *btnOk() const { return NamedControl<QPushButton>(m_w, "btnOk"); }
    QPushButton *btnExit() const { return NamedControl<QPushButton>(m_w, "btnExit"); }

private:
    const TFzjsp &m_w;
};

// The purchase line dialog.
class PurchaseLineProbe
{
public:
    // The accessors below cover two edit boxes, the labels around them and the two buttons. Since
    // the search is recursive, it makes no difference whether a label sits in the dialog itself or
    // inside the details panel.
    explicit PurchaseLineProbe(const TFjthsp &w) : m_w(w) {}

    MoneyEdit *Editdj() const { return NamedControl<MoneyEdit>(m_w, "Editdj"); }
    QLineEdit *Editsl() const { return NamedControl<QLineEdit>(m_w, "Editsl"); }
    QLabel *totalje() const { return NamedControl<QLabel>(m_w, "totalje"); }
    // Returns the panel as one object of its own class; the label accessors that follow start from
    // the dialog again and do not go through this pointer.
    GoodsDetailsPanel *details() const { return NamedControl<GoodsDetailsPanel>(m_w, "details"); }
    QLabel *spbh() const { return NamedControl<QLabel>(m_w, "spbh"); }
    QLabel *spmc() const { return NamedControl<QLabel>(m_w, "spmc"); }
    QLabel *ggxh() const { return NamedControl<QLabel>(m_w, "ggxh"); }
    QLabel *dw() const { return NamedControl<QLabel>(m_w, "dw"); }
    QLabel *ys() const { return NamedControl<QLabel>(m_w, "ys"); }
    QLabel *spbz() const { return NamedControl<QLabel>(m_w, "spbz"); }
    QLabel *zkc() const { return NamedControl<QLabel>(m_w, "zkc"); }
    QLabel *dqkc() const { return NamedControl<QLabel>(m_w, "dqkc"); }
    // A QLabel despite its name, so a test looks at the label's pixmap or text to see what is
    // displayed.
    QLabel *Image1() const { return NamedControl<QLabel>(m_w, "Image1"); }
    QLabel *LabelGgxh() const { return NamedControl<QLabel>(m_w, "LabelGgxh"); }
    QLabel *LabelYs() const { return NamedControl<QLabel>(m_w, "LabelYs"); }
    QPushButton *btnSave() const { return NamedControl<QPushButton>(m_w, "btnSave"); }
    QPushButton *btnExit() const { return NamedControl<QPushButton>(m_w, "btnExit"); }

private:
    const TFjthsp &m_w;
};

// The sales bill window.
class SalesProbe
{
public:
    // Many names match those of PurchaseProbe, but the two classes are unrelated and some types
    // and spellings differ. Code written for one probe may therefore not compile, or not find its
    // control, with the other.
    explicit SalesProbe(const TfrmSPXS &w) : m_w(w) {}

    // The pages of this window are a QStackedWidget, which has no tab bar of its own. This button
    // and PageButton2() are separate controls that a test clicks where it would choose a tab in
    // the purchase window.
    QPushButton *PageButton1() const { return NamedControl<QPushButton>(m_w, "PageButton1"); }
    QPushButton *PageButton2() const { return NamedControl<QPushButton>(m_w, "PageButton2"); }
    // The purchase window has a QTabWidget under this same name. Asking for that type here would
    // find nothing and end the run.
    QStackedWidget *PageControl1() const { return NamedControl<QStackedWidget>(m_w, "PageControl1"); }
    QLabel *LabelNo() const { return NamedControl<QLabel>(m_w, "LabelNo"); }
    QLineEdit *xsdh() const { return NamedControl<QLineEdit>(m_w, "xsdh"); }
    QLineEdit *Edit1() const { return NamedControl<QLineEdit>(m_w, "Edit1"); }
    QToolButton *SpeedButton1() const { return NamedControl<QToolButton>(m_w, "SpeedButton1"); }
    PartnerDropDown *ghsgrid() const { return NamedControl<PartnerDropDown>(m_w, "ghsgrid"); }
    QGroupBox *ghspanel() const { return NamedControl<QGroupBox>(m_w, "ghspanel"); }
    QLabel *label_yfje() const { return NamedControl<QLabel>(m_w, "label_yfje"); }
    QLabel *Label_sfje() const { return NamedControl<QLabel>(m_w, "Label_sfje"); }
    QLabel *Label_xcje() const { return NamedControl<QLabel>(m_w, "Label_xcje"); }
    QComboBox *ComboBox1() const { return NamedControl<QComboBox>(m_w, "ComboBox1"); }
    QDateEdit *DateTimePicker1() const { return NamedControl<QDateEdit>(m_w, "DateTimePicker1"); }
    QPushButton *btnAdd() const { return NamedControl<QPushButton>(m_w, "btnAdd"); }
    QWidget *btnPanel() const { return NamedControl<QWidget>(m_w, "btnPanel"); }
    // All lower case in this window, unlike "btnModi" in the purchase window and in both pickers.
    // The accessor follows the object name, so the two have to be changed together.
    QPushButton *btnmodi() const { return NamedControl<QPushButton>(m_w, "btnmodi"); }
    QPushButton *btnDel() const { return NamedControl<QPushButton>(m_w, "btnDel"); }
    QPushButton *btnPreview() const { return NamedControl<QPushButton>(m_w, "btnPreview"); }
    DataGrid *DBGridEh2() const { return NamedControl<DataGrid>(m_w, "DBGridEh2"); }
    MoneyEdit *yfje() const { return NamedControl<MoneyEdit>(m_w, "yfje"); }
    MoneyEdit *sfje() const { return NamedControl<MoneyEdit>(m_w, "sfje"); }
    QLineEdit *ysdh() const { return NamedControl<QLineEdit>(m_w, "ysdh"); }
    QComboBox *ComboBoxjbr() const { return NamedControl<QComboBox>(m_w, "ComboBoxjbr"); }
    QLineEdit *bz() const { return NamedControl<QLineEdit>(m_w, "bz"); }
    QPushButton *btnSave() const { return NamedControl<QPushButton>(m_w, "btnSave"); }
    QPushButton *btnExit() const { return NamedControl<QPushButton>(m_w, "btnExit"); }
    QWidget *PanelNew() const { return NamedControl<QWidget>(m_w, "PanelNew"); }
    // Three separate buttons have similar names here: btnPreview(), this one and btnPrint1(). A
    // wrong pick still compiles and finds a control, so check the name when a print test presses
    // the wrong one.
    QPushButton *btnPrint() const { return NamedControl<QPushButton>(m_w, "btnPrint"); }
    QPushButton *btnNew() const { return NamedControl<QPushButton>(m_w, "btnNew"); }
    // This window has three grids: DBGridEh2(), this one and DBGridDetail(). All share the type
    // DataGrid, so only the name string keeps them apart.
    DataGrid *DBGridList() const { return NamedControl<DataGrid>(m_w, "DBGridList"); }
    DataGrid *DBGridDetail() const { return NamedControl<DataGrid>(m_w, "DBGridDetail"); }
    QPushButton *btnPrint1() const { return NamedControl<QPushButton>(m_w, "btnPrint1"); }

private:
    const TfrmSPXS &m_w;
};

// The sales goods picker.
class SalesPickerProbe
{
public:
    // Close to PurchasePickerProbe but not interchangeable with it: the add button is "btnAdd"
    // here and "btnAddGoods" there, and this probe offers no accessors for the tab pages.
    explicit SalesPickerProbe(const TfrmLssp &w) : m_w(w) {}

    QLabel *Label2() const { return NamedControl<QLabel>(m_w, "Label2"); }
    QLabel *Label1() const { return NamedControl<QLabel>(m_w, "Label1"); }
    QLineEdit *Edit1() const { return NamedControl<QLineEdit>(m_w, "Edit1"); }
    QPushButton *btnAdd() const { return NamedControl<QPushButton>(m_w, "btnAdd"); }
    QTabWidget *PageControl1() const { return NamedControl<QTabWidget>(m_w, "PageControl1"); }
    DataGrid *DBGridEh2() const { return NamedControl<DataGrid>(m_w, "DBGridEh2"); }
    QTreeWidget *TreeView1() const { return NamedControl<QTreeWidget>(m_w, "TreeView1"); }
    DataGrid *DBGridEh1() const { return NamedControl<DataGrid>(m_w, "DBGridEh1"); }
    QPushButton *btnModi() const { return NamedControl<QPushButton>(m_w, "btnModi"); }
    QPushButton *btnDel() const { return NamedControl<QPushButton>(m_w, "btnDel"); }
    QPushButton *btnOK() const { return NamedControl<QPushButton>(m_w, "btnOK"); }
    QPushButton *btnExit() const { return NamedControl<QPushButton>(m_w, "btnExit"); }

private:
    const TfrmLssp &m_w;
};

// The sales line dialog.
class SalesLineProbe
{
public:
    // Has Editdj(), Editsl() and totalje() in common with the purchase line probe; Editdzl() and
    // StatusBar1() exist only here.
    explicit SalesLineProbe(const Tfrmxssp &w) : m_w(w) {}

    MoneyEdit *Editdj() const { return NamedControl<MoneyEdit>(m_w, "Editdj"); }
    QLineEdit *Editdzl() const { return NamedControl<QLineEdit>(m_w, "Editdzl"); }
    QLineEdit *Editsl() const { return NamedControl<QLineEdit>(m_w, "Editsl"); }
    QLabel *totalje() const { return NamedControl<QLabel>(m_w, "totalje"); }
    // A QLabel, not a QStatusBar: read it with text(), not currentMessage().
    QLabel *StatusBar1() const { return NamedControl<QLabel>(m_w, "StatusBar1"); }
    GoodsDetailsPanel *details() const { return NamedControl<GoodsDetailsPanel>(m_w, "details"); }
    QPushButton *btnSave() const { return NamedControl<QPushButton>(m_w, "btnSave"); }
    QPushButton *btnExit() const { return NamedControl<QPushButton>(m_w, "btnExit"); }

private:
    const Tfrmxssp &m_w;
};

// The difference dialog.
class DifferenceProbe
{
public:
    // The two radio buttons are reached separately and the probe does not say which is chosen; a
    // test asks isChecked() on each.
    explicit DifferenceProbe(const DifferenceDialog &w) : m_w(w) {}

    QLabel *Label1() const { return NamedControl<QLabel>(m_w, "Label1"); }
    QRadioButton *RadioButton1() const { return NamedControl<QRadioButton>(m_w, "RadioButton1"); }
    QRadioButton *RadioButton2() const { return NamedControl<QRadioButton>(m_w, "RadioButton2"); }
    QPushButton *btnOK() const { return NamedControl<QPushButton>(m_w, "btnOK"); }
    QPushButton *btnExit() const { return NamedControl<QPushButton>(m_w, "btnExit"); }

private:
    const DifferenceDialog &m_w;
};

// Returns a small temporary, so a call such as ui(window).btnSave()->click() works in one
// expression. The control pointer stays usable after the temporary is gone, because it belongs to
// the window.
inline PurchaseProbe ui(const TFCgjh &w) { return PurchaseProbe(w); }

// The purchase-return window: the purchase window's controls, its number box named "thdh".
class PurchaseReturnProbe : public PurchaseProbe
{
public:
    // The same window is passed to the base, so the inherited accessors and thdh() search one and
    // the same object tree.
    explicit PurchaseReturnProbe(const Tfrmcgth &w) : PurchaseProbe(w), m_w(w) {}

    QLineEdit *thdh() const { return NamedControl<QLineEdit>(m_w, "thdh"); }

private:
    const Tfrmcgth &m_w;
};

// A Tfrmcgth also fits the TFCgjh overload, but the exact match wins. The choice follows the
// static type: the same window held through a TFCgjh reference yields a PurchaseProbe, which has
// no thdh().
inline PurchaseReturnProbe ui(const Tfrmcgth &w) { return PurchaseReturnProbe(w); }
inline PurchasePickerProbe ui(const TFzjsp &w) { return PurchasePickerProbe(w); }
inline PurchaseLineProbe ui(const TFjthsp &w) { return PurchaseLineProbe(w); }
inline SalesProbe ui(const TfrmSPXS &w) { return SalesProbe(w); }
inline SalesPickerProbe ui(const TfrmLssp &w) { return SalesPickerProbe(w); }
inline SalesLineProbe ui(const Tfrmxssp &w) { return SalesLineProbe(w); }
inline DifferenceProbe ui(const DifferenceDialog &w) { return DifferenceProbe(w); }

// The save notices on screen.
inline QList<Tfrmtsxx *> notices()
{
    // The list does not own the widgets. A pointer in it is good only until that notice is
    // deleted, so call again after processing events that may close one.
    QList<Tfrmtsxx *> r;
    // Looks at top-level widgets only and does not test whether they are visible. Qt promises no
    // order for them, so a test should not take the first entry for the oldest notice.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *n = qobject_cast<Tfrmtsxx *>(w))
            r << n;
    return r;
}

// A variable of a bill's print by name; "<unset>" when the print has none.
inline QString variable(const BillPrintJob &job, const QString &name)
{
    // Names are compared exactly, case included, and the first match wins: with the pairs ("a",
    // "1") and ("a", "2"), asking for "a" gives "1".
    for (const auto &v : job.variables)
        if (v.first == name)
            return v.second;
    // The marker keeps a variable that is absent apart from one that is present with an empty
    // value, which comes back as an empty string.
    return QStringLiteral("<unset>");
}
