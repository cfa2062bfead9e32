#pragma once

#include "platform/ui/GridExport.h"
#include "stock/dqkc.h"
#include "stock/spmxb_queries.h"

#include <QDialog>

class DataGrid;
class DataSet;
class QComboBox;
class QDateTimeEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QuickPeriodGroup;

// "商品明细信息-<goods name>": one goods item's journal rows of a period as in and out
// quantities, narrowed to a warehouse or a kind of bill, with the bill behind a row ready to
// print again, and the item's stock per warehouse below. It only reads.
class Tfrmspmxb : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmspmxb(const MovementDetailRequest &request, QWidget *parent = nullptr);

    QToolButton *btnAll = nullptr;       // "全部"
    QToolButton *btnDetail = nullptr;    // "库存明细": the bill of the row
    QToolButton *btnFilter = nullptr;    // "单据筛选"
    QMenu *PopupMenu1 = nullptr;
    QToolButton *btnExport = nullptr;
    QToolButton *closewindow = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QDateTimeEdit *DateTimePicker1 = nullptr;
    QDateTimeEdit *DateTimePicker2 = nullptr;
    QPushButton *btnQuery = nullptr;
    QuickPeriodGroup *RadioGroup1 = nullptr;
    DataSet *ADOQuery1 = nullptr;        // the movements
    DataGrid *DBGridEh1 = nullptr;
    DataSet *ADOQuery2 = nullptr;        // the stock per warehouse
    DataGrid *DBGridEh2 = nullptr;

    void btnQueryClick();
    void btnAllClick();
    void ComboBox1Change();
    // A menu item's listing; All is "所有单据".
    void listKind(MovementKind kind);
    void DBGridEh1DblClick();
    void btnExportClick();

    // Stands in for the export's save dialog in tests.
    void setFileChooser(SaveFileChooser chooser) { m_chooser = std::move(chooser); }

private:
    void runListing(MovementKind kind);
    // The warehouse name the journal keeps, empty for "全部仓库".
    QString warehouseFilter() const;

    QString m_goodsId;
    SaveFileChooser m_chooser;
};

// Opens the movement detail of the goods item and period modally.
void ShowGoodsMovement(const MovementDetailRequest &request);
