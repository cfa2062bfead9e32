#pragma once

#include "pos/posth_booking.h"

#include <QDialog>

#include <memory>

class DataGrid;
class DataSet;
class DataSource;
class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class MoneyEdit;

// The till's return window "零售退货": the cashier types a till sale's number, the goods still
// to be returned of it appear, he removes or lowers lines and books the return after the refund
// dialog. The lines live in the window (an in-memory table the grid shows), so that two tills,
// or two such windows, never see each other's. Loading a sale sets the shop state to the sale's
// customer, warehouse, handler and member. Widgets carry object names for tests.
class Tfrmposth : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmposth(QWidget *parent = nullptr);
    ~Tfrmposth() override;

    void SpeedButton1Click();   // "查询": loads the sale typed in the box
    void btnslClick();          // "数量": shows the quantity panel
    void btndelClick();         // "删除"
    void btnthClick();          // "退货"

    void ClearReturnLines();
    void DeleteReturnLine(const QString &spid);
    // What may still be returned of the goods on the sale, before this window's lines.
    int GetSoldQuantity(const QString &saleNo, const QString &spid);
    void NewReturnNo();

    const QList<PosReturnLine> &lines() const { return m_lines; }
    QString returnNo() const;
    QString saleNo() const { return m_saleNo; }
    // The current line (0-based); -1 without lines.
    int currentLine() const;
    void setCurrentLine(int index);

private:
    void buildGrid();
    void refreshLines(int keepRow = 0);
    void linePosition();
    void quantityEntered();
    // Reads the sale (what is left of it to return) into the lines; false when it is not
    // there. tellAllReturned: says so when nothing is left.
    bool loadSale(const QString &no, bool tellAllReturned);
    // Another till returned goods of the loaded sale meanwhile: names them with the refusal
    // and reads the sale again.
    void saleReturnedMeanwhile(const QString &refusal);
    void printReturn(const QString &billNo, Currency due, Currency refunded);
    bool keyUp(QKeyEvent *k);

    QString m_saleNo;
    std::optional<PosReturnSale> m_sale;
    QList<PosReturnLine> m_lines;
    QString m_connectionName;
    std::unique_ptr<Db::Connection> m_scratch;   // the window's own line table

    DataSet *m_ds = nullptr;
    DataSource *m_source = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *SpeedButton1 = nullptr;
    QLineEdit *edtReturnNo = nullptr;
    DataGrid *DBGridEh1 = nullptr;
    QFrame *PanelQuantity = nullptr;
    QLineEdit *Editsl = nullptr;
    QPushButton *btnsl = nullptr;
    QPushButton *btndel = nullptr;
    QPushButton *btnth = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLabel *statusPanels[2] = {};
};

// The refund dialog "顾客退款": the amount due, the amount refunded and the refund kind
// ("储值卡" only with a member card). Reads PayDueText and CurMemberCardNo; "确认" leaves
// RefundPaidText, RefundKindText, PayKind and PayAmounts. It refuses an amount that is not a
// number or below 0, and a refund to the card above the amount due; any other refund above it
// is asked about first (否 by default).
class Tfrmposthje : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmposthje(QWidget *parent = nullptr);

    void BitBtn1Click();        // "确认"
    bool printReceipt() const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLineEdit *edtDue = nullptr;
    MoneyEdit *edtPaid = nullptr;
    QComboBox *cbKind = nullptr;
    QCheckBox *chkPrint = nullptr;
};

void ShowPosReturn();
// True when the refund dialog closed with "确认"; *printReceipt tells whether "打印小票" was
// ticked.
bool ExecutePosRefund(bool *printReceipt = nullptr);
