#pragma once

#include <QDialog>

class QDateEdit;
class QGroupBox;
class QPushButton;
class QToolButton;
class QTreeWidget;

// The till's receipt reprint "补打小票": the booked sales of the chosen day with their goods;
// "打印" and a double click print the chosen bill's receipt again as the sales bill query
// reprints it. It only reads. Widgets carry object names for tests.
class Tfrmposxp : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmposxp(QWidget *parent = nullptr);

    // Fills the list for the picker's date; a failed read leaves it empty and says why.
    void LoadBills();
    // Prints the chosen bill; nothing without a choice or when the bill is gone.
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    QGroupBox *GroupBox1 = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;   // "查询"
    QPushButton *BitBtn1 = nullptr;        // "打印"
    QPushButton *BitBtn2 = nullptr;        // "退出"
    // Set when a read failed: the activation that follows its error message reads nothing,
    // so that a lost connection does not bring message after message.
    bool m_skipActivation = false;
};

// Opens the reprint window modally.
void ShowReceiptReprint();
