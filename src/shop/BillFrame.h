#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class DataGrid;
class DataSet;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// A caption and its control in the grid layout at (row, column), the caption the buddy.
void AddBillField(QGridLayout *layout, int row, int column, const QString &caption,
                  QWidget *field);

// How a kind of bill dresses the frame.
struct BillFrameLayout {
    QString objectName;            // "frmbsby"
    QString windowTitle;
    QString title;                 // the large caption above the header
    bool namedTitle = false;       // the caption is the control "Label_title"
    QString firstCaption, secondCaption, dateCaption;   // the header's two boxes and its date
    QString numberCaption;         // before the bill's number: "单    号："
    int remarkLength = 0;          // the remark's longest text; 0: no limit
    bool doubleClickModifies = false;   // a double click on a line is "修改商品"
    // The line grid over the bill's lines.
    std::function<DataGrid *(DataSet *lines, QWidget *parent)> linesGrid;
};

// The frame every bill window of the stock shares: the title, a header of two boxes and the
// date with the bill's number, the line grid with "添加商品(F2)" and, while the bill has lines,
// "修改商品(F3)" and "删除商品(F4)", the handler and remark footer, "确认(F5)" and
// "退出(F6)" (Esc too). A kind gives its header's meaning, its lines, its dialogs and its
// booking; the frame asks the common questions and keeps the bill's number.
class BillFrame : public QDialog
{
    Q_OBJECT
public:
    ~BillFrame() override;

    void btnAddClick();
    void btnModiClick();
    void btnDelClick();
    bool btnSaveClick();               // true when the bill was booked
    void reject() override;            // exit button, F6, Esc and the close box
    bool hasLines() const;
    DataSet *lines() const { return m_lines; }
    // The number of the bill on screen.
    QString billNo() const { return m_billNo; }

protected:
    BillFrame(const BillFrameLayout &layout, QWidget *parent);

    // A button beside modify and delete, shown while the bill has lines, with its key.
    void addLineButton(QPushButton *button, const char *name, int key,
                       const std::function<void()> &run);
    // The handler box filled and its first handler chosen; called once the kind is set up.
    void fillHandlers();
    // The number shown (and learnt by the shop state, for the dialogs that still read it).
    void setBillNo(const QString &billNo);
    // The lines read again; the kind's header follows whether there are any.
    void reloadLines();
    // Sets the date without the date's change handler.
    void showDate(const QDateTime &moment);

    QLabel *titleLabel() const { return m_title; }
    QComboBox *firstBox() const { return ComboBox1; }
    QComboBox *secondBox() const { return ComboBox2; }
    QDateTimeEdit *dateBox() const { return DateTimePicker1; }
    QComboBox *handlerBox() const { return ComboBoxjbr; }
    QLineEdit *remarkBox() const { return bz; }
    int handlerId() const;

    // ---- what a kind gives ----
    // The bill's lines (spid, spmc, sl, ...) under the number :dh.
    virtual QString linesSql() const = 0;
    // The number whose lines the grid shows; empty shows none (a number not yet claimed by
    // the bill's first line may carry another window's lines).
    virtual QString linesNumber() const { return m_billNo; }
    // The header after the lines were read: what may change while the bill has lines.
    virtual void linesShown(bool hasLines) = 0;
    // The header's boxes changed by the user.
    virtual void firstBoxChanged() {}
    virtual void secondBoxChanged() {}
    virtual void dateChanged() = 0;
    // Add: false when the header is not ready (the kind has said why).
    virtual bool readyToAdd() { return true; }
    virtual void runPicker() = 0;
    virtual void runLineInput(const QString &spid, const QString &name, double quantity) = 0;
    virtual void deleteLine(const QString &spid) = 0;
    // Books the bill once the common checks passed and the user said yes; true when booked.
    virtual bool book() = 0;
    // Leaving without a save: the bill's draft goes.
    virtual void dropBill() = 0;

private:
    bool keyPressed(QKeyEvent *event);

    QString m_billNo;
    QString m_numberCaption;
    QList<int> m_handlerIds;
    QList<std::pair<int, std::function<void()>>> m_keys;
    bool m_settingDate = false;

    QLabel *m_title = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QDateTimeEdit *DateTimePicker1 = nullptr;
    QLabel *Label_dh = nullptr;
    QPushButton *btnAdd = nullptr;
    QWidget *btnPanel = nullptr;
    QHBoxLayout *m_panel = nullptr;
    QPushButton *btnModi = nullptr;
    QPushButton *btnDel = nullptr;
    DataGrid *DBGridEh2 = nullptr;
    DataSet *m_lines = nullptr;
    QComboBox *ComboBoxjbr = nullptr;
    QLineEdit *bz = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnExit = nullptr;
};
