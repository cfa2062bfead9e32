#pragma once

#include "shop/ShopMasters.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class DataBinder;
class DataGrid;
class DataSet;
class DataSource;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;

// A master-data list of the shop (warehouses, suppliers, employees): a tool bar, a read-only
// grid over the list's query, and a record editor that edits the list's current record in place.
class ShopListWindow : public QDialog
{
    Q_OBJECT
public:
    ~ShopListWindow() override;

    // The list's rows as the grid shows them; the editor edits the current one.
    DataSet *query() const { return ADOQuery1; }
    DataSource *dataSource() const { return DataSource1; }
    DataGrid *grid() const { return DBGridEh1; }

    void btnAddClick();
    void btnModiClick();
    void btnDelClick();

    // Runs the record editor on the current record (the editor's show routine unless
    // replaced, as tests do).
    void setEditorRunner(std::function<void()> runner) { m_runEditor = std::move(runner); }

protected:
    ShopListWindow(const QString &caption, const QString &sql,
                   std::function<void()> runEditor, QWidget *parent);

    // Opens the query; a failure is shown.
    void openQuery();
    void showEvent(QShowEvent *event) override;

    // Hooks of the three lists.
    virtual void FormActivate() {}
    virtual void newRecordDefaults() {}
    virtual void beforeModify() {}
    virtual void afterEditor(bool added) { Q_UNUSED(added); }
    virtual QString deleteQuestion() const = 0;
    virtual QString inUseMessage() const = 0;
    virtual MasterDelete deleteRecord(int id) = 0;

    DataSet *ADOQuery1 = nullptr;
    DataSource *DataSource1 = nullptr;
    DataGrid *DBGridEh1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;

private:
    void runEditorAndReread(bool added);
    int currentId() const;
    void fitToColumns();

    std::function<void()> m_runEditor;
    bool m_fitted = false;
    QToolButton *btnAdd = nullptr;
    QToolButton *btnModi = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnQuery = nullptr;   // no action
    QToolButton *btnPrint = nullptr;   // no action
    QToolButton *btnClose = nullptr;
};

// The record editor of a list: bound boxes in a form, save and exit. Exit (and Esc) discards
// the edits; save posts the list's record.
class MoneyEdit;
class QCheckBox;

class ShopRecordEditor : public QDialog
{
    Q_OBJECT
public:
    DataSet *record() const;
    QLineEdit *box(const QString &field) const;

    virtual bool btnSaveClick() = 0;
    void btnExitClick();

public Q_SLOTS:
    void reject() override;

protected:
    // Rows (label, field) of bound boxes; F5 and F6 save and leave when functionKeys.
    ShopRecordEditor(DataSource *source, const QString &caption,
                     const QList<QPair<QString, QString>> &rows, const QString &saveText,
                     const QString &exitText, bool functionKeys, QWidget *parent);

    // Puts the control in the next row of the form (with its label when given).
    void addFormRow(QLabel *label, QWidget *control);
    // The opening amount's rows (label, money box, note, then the default box); while the
    // amount may no longer change they are hidden and the default box takes their place.
    void placeOpeningRows(QLabel *label, QWidget *money, QLabel *note, QWidget *defaultBox,
                          bool shown);
    // Fills the default box from flagField and the money box with the stored opening amount
    // (lwje1) of the record being edited; answers whether the amount may still be given: a new
    // record, or one without business yet (hasBusiness asked with its id; when it cannot be
    // told, the amount is not offered rather than overwritten).
    bool loadOpening(const QString &flagField, const std::function<bool(int)> &hasBusiness,
                     MoneyEdit *amount, QCheckBox *defaultBox);
    // The record's id; 0 for a new record.
    int recordId() const;
    // Leaves without posting.
    void discard();

    DataSource *m_source = nullptr;
    DataBinder *m_binder = nullptr;
    QGridLayout *m_form = nullptr;
    int m_nextRow = 0;

private:
    QList<QPair<QString, QLineEdit *>> m_boxes;
    QWidget *m_lastInForm = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnExit = nullptr;
};
