#pragma once

#include "platform/text/Currency.h"

#include <QDialog>
#include <QList>

class DataGrid;
struct MemberOnBill;
struct PosLineResult;
class DataSet;
class DataSource;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTimer;

// The till ("岚拓商业销售POS端"): the cashier scans or types goods codes, each goods item in
// stock in the chosen warehouse becomes a line of the bill (the same item again raises its
// quantity), and function keys change a line's quantity, price or discount, delete lines, pick
// the warehouse and the salesperson and lock the screen. Lines are written at once through the
// till's line routines (posxs_lines.h); the window only gathers input and shows the bill.
// Widgets carry object names for tests.
class Tfrmposxs : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmposxs(QWidget *parent = nullptr);
    ~Tfrmposxs() override;

    void NewBillNo();
    void QueryGoods(const QString &filter);
    void LoadBillLines();
    void DeleteLines(const QString &billNo, const QString &spid);
    void FormActivate();
    // Adds the goods list's current row to the bill.
    void DBGridEh2DblClick();
    // The checkout command (F9, numeric-pad "/", "结算/或F9", Yes at the close question).
    void mnujsClick();

    // Insert, "选择会员Insert": the card prompt, then the member's rate on the bill.
    void mnuHyClick();
    // PageUp, "解挂单PageUp": holds a bill with lines, offers the held bills for an empty one.
    void mnuGdClick();
    int GetBillWarehouse(const QString &billNo);

    // The receipt of the bill just booked, from the lines on screen.
    void PrintReceipt(const QString &memberName, Currency memberPoints);

    bool hasLines() const;
    DataSet *lines() const { return m_lines; }
    DataSet *goods() const { return m_goods; }
    // How often checkout was asked for (tests).
    int checkoutRequests() const { return m_checkoutRequests; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Panel { Quantity, Price, Discount };

    // The bill on screen; the shop state learns its number too.
    void setBillNo(const QString &billNo);
    QString m_billNo;

    void buildTop();
    void buildGrids();
    void buildPanels();
    void buildEntry();
    void buildMenus();
    void FormCreate();
    bool FormKeyDown(QKeyEvent *key);
    bool FormKeyUp(QKeyEvent *key);
    void Edit1KeyUp();
    void openPanel(Panel panel, bool fill);
    void confirmPanel(Panel panel);
    void hidePanels();
    bool panelHasFocus() const;
    void linesChanged();
    void reloadKeeping(const QString &spid);
    void warehouseChosen();
    void lockScreen();
    void openMenuWindow(const QString &name, const QString &caption);
    void placeOverlays();
    // Puts the member on the window (panel, status, rate, state) or, with none, takes him off.
    void showMember(const MemberOnBill *member);
    // The member's rate on the lines, the previous member's rate taken off first.
    void applyMemberRate(Currency previousRate);
    // After a checkout, or when another till booked the bill on screen: a new, empty bill.
    void startNewBill();
    bool billBookedElsewhere() const;
    // A refused line change: says why, and starts a new bill when the bill was booked
    // elsewhere.
    void refused(const PosLineResult &r);
    void holdBill();
    void recallBill();
    QString currentSpid() const;

    DataSet *m_lines = nullptr;
    DataSource *m_linesSource = nullptr;
    DataSet *m_goods = nullptr;
    DataSource *m_goodsSource = nullptr;
    QList<int> m_handlerIds;
    int m_checkoutRequests = 0;
    bool m_creating = true;

    QMenuBar *menuBar = nullptr;
    QComboBox *ComboBox1 = nullptr;    // warehouse
    QComboBox *ComboBox2 = nullptr;    // salesperson
    QLineEdit *xsdh = nullptr;
    QLabel *clockLabel = nullptr;
    QTimer *Timer1 = nullptr;
    QWidget *gridArea = nullptr;
    DataGrid *DBGridEh1 = nullptr;     // the lines
    DataGrid *DBGridEh2 = nullptr;     // the goods list
    QFrame *panels[3] = {};
    QLabel *panelNames[3] = {};
    QLineEdit *panelBoxes[3] = {};
    QFrame *memberPanel = nullptr;
    QLabel *memberLabels[6] = {};
    QLineEdit *Edit1 = nullptr;
    QLabel *hjsl = nullptr;
    QLabel *hjje = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *statusPanels[3] = {};
};

void ShowPos();
