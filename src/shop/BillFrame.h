#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class DataGrid;
class DataSet;
class QCloseEvent;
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

// How a kind of bill dresses the frame's controls.
struct BillFrameLayout {
    QString objectName;            // "frmbsby"
    QString windowTitle;
    QString title;                 // the large caption above the header
    bool dateOnly = false;         // the date box shows a day (a QDateEdit), not a moment
    QString saveCaption = QStringLiteral("确认(F5)");
    const char *modifyName = "btnModi";
    int remarkLength = 0;          // the remark's longest text; 0: no limit
    bool doubleClickModifies = false;   // a double click on a line is "修改商品"
    // The line grid over the bill's lines.
    std::function<DataGrid *(DataSet *lines, QWidget *parent)> linesGrid;
};

// The frame as the windows of a bill with a supplier or a customer dress it: a date without
// time, "保存(F5)", the remark's common length, a double click that modifies the line.
BillFrameLayout PartnerBillLayout(const QString &objectName, const QString &title,
                                  const std::function<DataGrid *(DataSet *lines)> &linesGrid);

// The frame every bill window shares: the title, the date, the line grid with "添加商品(F2)"
// and, while the bill has lines, "修改商品(F3)" and "删除商品(F4)" (with the kind's own line
// buttons beside them), the handler box and the remark, the save button and "退出(F6)" (Esc
// too), their keys working wherever the focus stands. The frame keeps the bill's number and
// runs the line buttons; a kind places the controls among its own header fields and gives its
// lines, its dialogs, its save and what leaving means for it.
class BillFrame : public QDialog
{
    Q_OBJECT
public:
    ~BillFrame() override;

    void btnAddClick();
    void btnModiClick();
    void btnDelClick();
    bool btnSaveClick() { return save(); }   // true when the bill was booked
    void reject() override;            // exit button, F6, Esc and the close box
    virtual bool hasLines() const;
    bool lineButtonsShown() const;
    DataSet *lines() const { return m_lines; }
    // The number of the bill on screen.
    QString billNo() const { return m_billNo; }
    // The lines read again; the kind's header follows whether there are any.
    void reloadLines();

protected:
    BillFrame(const BillFrameLayout &layout, QWidget *parent);

    void closeEvent(QCloseEvent *event) override;

    // A button beside modify and delete, shown while the bill has lines, with its key.
    void addLineButton(QPushButton *button, const char *name, int key,
                       const std::function<void()> &run);
    // The handler box filled and its first handler chosen; called once the kind is set up.
    void fillHandlers();
    // The number kept (and learnt by the shop state, for the dialogs that still read it).
    void setBillNo(const QString &billNo);
    // Sets the date without the date's change handler.
    void showDate(const QDateTime &moment);
    // True while the lines are being read again.
    bool reloading() const { return m_reloading; }

    QLabel *titleLabel() const { return m_title; }
    QDateTimeEdit *dateBox() const { return DateTimePicker1; }
    QPushButton *addButton() const { return btnAdd; }
    QWidget *lineButtons() const { return btnPanel; }
    QPushButton *modifyButton() const { return btnModi; }
    QPushButton *deleteButton() const { return btnDel; }
    DataGrid *linesGrid() const { return DBGridEh2; }
    QComboBox *handlerBox() const { return ComboBoxjbr; }
    QLineEdit *remarkBox() const { return bz; }
    QPushButton *saveButton() const { return btnSave; }
    QPushButton *exitButton() const { return btnExit; }
    int handlerId() const;

    // ---- what a kind gives ----
    // Shows the number set.
    virtual void numberShown(const QString &billNo) = 0;
    // The bill's lines (spid, spmc, sl, ...) under the number :dh.
    virtual QString linesSql() const = 0;
    // The number whose lines the grid shows; empty shows none (a number not yet claimed by
    // the bill's first line may carry another window's lines).
    virtual QString linesNumber() const { return m_billNo; }
    // The header after the lines were read: what may change while the bill has lines.
    virtual void linesShown(bool hasLines) = 0;
    virtual void dateChanged() = 0;
    // Add: false when the header is not ready (the kind has said why or asked).
    virtual bool readyToAdd() { return true; }
    virtual void runPicker() = 0;
    // The line dialog on the line under the grid's cursor.
    virtual void runLineInput() = 0;
    // Deletes the line under the grid's cursor; false when nothing changed.
    virtual bool deleteLine() = 0;
    // The save button and F5; true when the bill was booked.
    virtual bool save() = 0;
    // Leaving (exit button, F6, Esc, the close box): true when the window may close.
    virtual bool mayLeave() = 0;
    // A key the kind takes before the frame's keys; true when used.
    virtual bool kindKey(QKeyEvent *) { return false; }

private:
    bool keyPressed(QKeyEvent *event);

    QString m_billNo;
    QList<int> m_handlerIds;
    QList<std::pair<int, std::function<void()>>> m_keys;
    bool m_settingDate = false;
    bool m_reloading = false;
    bool m_leaving = false;

    QLabel *m_title = nullptr;
    QDateTimeEdit *DateTimePicker1 = nullptr;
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
