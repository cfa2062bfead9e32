#pragma once

#include "platform/text/Currency.h"

#include <QDateTime>
#include <QDialog>
#include <QFrame>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <initializer_list>
#include <utility>

class DataGrid;
class DataSet;
class DataSource;
class MoneyEdit;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Pieces the shop's document windows share (purchase, sales and their returns): the look of
// their grids, the partner drop-down, the amount boxes' rule, the handler box, the goods
// details of the line dialogs and the difference dialog.

// The bill a goods picker or line dialog works for and the line it offers, handed over by the
// window that opens it; the dialog hands it back with the number its lines went to. Only the
// windows read and set the shop state; the dialogs work on this alone.
struct BillLineTarget {
    QString billNo;
    // No line of the bill written by this program yet: the next write is the first line, which
    // checks that the number is still free.
    bool firstLine = true;
    QDateTime billDate;              // the bill's date: a first line's new number is of that day
    int warehouseId = 0;
    QString warehouseName;
    QString spid;                    // the goods offered
    QString goodsName;
    Currency price;                  // offered price
    double quantity = 0;             // offered quantity
    Currency discountRate = Currency(1);   // offered rate (sales lines)
};

// Shows the field as "￥##,##,##,###0.00" (the family's money columns); a missing field is
// left alone.
void SetMoneyFormat(DataSet *dataSet, const QString &field);

// (Re)opens the set on the shared connection with the statement and its parameters (names
// without ":"). Throws DataSetError.
void OpenDataSet(DataSet *dataSet, const QString &sql, const QVariantMap &params = {});

// The widest texts the number columns of the bill windows must show whole.
inline const QString WideAmount = QStringLiteral("￥9,999,999.99");
inline const QString WidePrice = QStringLiteral("￥99,999.99");
inline const QString WideBillNo = QStringLiteral("XS070105010001");

// Widens the grid's column of the field so that the sample text and the column's title show
// whole in the grid's fonts; a column that is already wide enough is left alone.
void FitColumnToText(DataGrid &grid, const QString &field, const QString &sample);

// The least width at which the grid shows every visible column without scrolling sideways.
int WidthForAllColumns(const DataGrid &grid);

// Up, Down, Page Up and Page Down typed in a search box move the cursor of the grid it
// searches, so that goods are picked by keys alone while the box keeps the focus for typing.
// True when the key was one of them.
bool MoveGridByKey(DataGrid &grid, const QKeyEvent *event);

// The text a goods picker's list was last read for. The search runs at Enter only, so F2 and the
// add button go through addShown: typed text not yet searched is searched first, and the add
// then acts on what that search shows (nothing when it finds nothing), never on the row the old
// list had under the cursor.
class PickerSearch
{
public:
    // Called by the picker's search with the text it read the list for.
    void readFor(const QString &text) { m_text = text; }
    void addShown(const QLineEdit &box, const std::function<void()> &search,
                  const std::function<void()> &add) const;

private:
    QString m_text;
};

// Exact sum of a money column over the set's rows as they stand; 0 for an inactive set.
Currency ColumnTotal(const DataSet &dataSet, const QString &field);

// Fills the handler box with every employee name in table order and answers their ids in the
// same order (an employee without a name is left out). Failures leave the box empty.
QList<int> FillHandlerBox(QComboBox *box);

// The amount due and the amount paid of a bill window: whenever the lines change the due box
// shows their total and the paid box follows it, unless the paid amount was typed by hand
// (which is forgotten when the last line goes).
class BillAmounts
{
public:
    BillAmounts(MoneyEdit *due, MoneyEdit *paid);

    void linesChanged(bool hasLines, Currency total);
    bool paidTypedByHand() const { return m_typed; }
    // Both boxes back to "￥0.00" and the mark cleared.
    void clear();

private:
    MoneyEdit *m_due;
    MoneyEdit *m_paid;
    bool m_typed = false;
};

// Gives each control its component name as its object name: stored rights and tests find the
// controls of a window by these names.
void NameControls(std::initializer_list<std::pair<QObject *, const char *>> controls);

// The partner list that drops down under the partner box: a grid and the buttons "确认" and
// "退出". Enter in the grid and a double click pick too.
class PartnerDropDown : public QFrame
{
    Q_OBJECT
public:
    explicit PartnerDropDown(QWidget *parent = nullptr);
    ~PartnerDropDown() override;

    DataGrid *grid() const { return m_grid; }
    DataSet *dataSet() const { return m_set; }
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // Shows the rows of the statement (parameters bound by name); errors leave the list empty.
    void load(const QString &sql, const QVariantMap &params = {});
    bool isEmpty() const;

Q_SIGNALS:
    void picked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // As wide as its columns (fitted to the rows found), so that no phone or address is cut.
    void fitWidth();

    DataGrid *m_grid = nullptr;
    DataSet *m_set = nullptr;
    DataSource *m_source = nullptr;
};

// The goods details of a line dialog: code, name, size and model (ggxh), unit, colour, note, total
// stock and stock in the warehouse, and the picture. Unreadable details stay empty.
class GoodsDetailsPanel : public QFrame
{
    Q_OBJECT
public:
    explicit GoodsDetailsPanel(QWidget *parent = nullptr);
    void load(const QString &spid, const QString &name, int warehouseId);

    QLabel *code = nullptr;
    QLabel *goodsName = nullptr;
    QLabel *ggxh = nullptr;
    QLabel *dw = nullptr;
    QLabel *ys = nullptr;
    QLabel *note = nullptr;
    QLabel *totalStock = nullptr;     // "总 库 存"
    QLabel *currentStock = nullptr;   // "当前库存"
    QLabel *picture = nullptr;
    QLabel *ggxhCaption = nullptr;    // "规格型号:"
    QLabel *ysCaption = nullptr;      // "颜    色:"
};

// The difference dialog ("差额处理"): the bill's prompt and two choices, the debt (checked at
// first) and the discount, each followed by the amount and "元".
class DifferenceDialog : public QDialog
{
    Q_OBJECT
public:
    DifferenceDialog(const QString &prompt, const QString &debtCaption,
                     const QString &discountCaption, const QString &amountText,
                     QWidget *parent = nullptr);

    bool isDebt() const;

private:
    QLabel *Label1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;   // debt
    QRadioButton *RadioButton2 = nullptr;   // discount
    QPushButton *btnOK = nullptr;           // "确认(F5)"
    QPushButton *btnExit = nullptr;         // "退出(F6)"
};
