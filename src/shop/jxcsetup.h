#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class DataBinder;
class DataGrid;
class DataNavigator;
class DataSet;
class DataSource;
class QLineEdit;
class QPushButton;
class QTabWidget;

// "系统设置": the shop's value lists (brands, colours, units, payment methods), the company
// printed on every bill, and buttons to the other set-up windows.
class Tfrmjxcsetup : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmjxcsetup(QWidget *parent = nullptr);

    QTabWidget *pages() const { return m_pages; }
    // The list pages in order: ppcs, ys, dw, fkfs.
    DataSet *listSet(int index) const { return m_lists.value(index).table; }
    DataGrid *listGrid(int index) const { return m_lists.value(index).grid; }
    DataNavigator *listNavigator(int index) const { return m_lists.value(index).navigator; }
    DataSet *companySet() const { return m_company; }
    QLineEdit *companyBox(const QString &field) const;
    QPushButton *btnSave() const { return m_save; }
    QPushButton *btnCancel() const { return m_cancel; }

    // Opens gsxx when it is not open, creating the table when it is missing.
    void FormActivate();

    // Closing asks about typing not yet posted; Cancel keeps the window open.
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    struct List {
        DataSet *table = nullptr;
        DataSource *source = nullptr;
        DataGrid *grid = nullptr;
        DataNavigator *navigator = nullptr;
    };
    QWidget *buildButtonsPage();
    void addListPage(const QString &caption, const QString &table, const QString &field);
    QWidget *buildCompanyPage();
    void updateCompanyButtons();
    void saveCompany();
    void cancelCompany();
    QList<DataSet *> pendingSets() const;

    QTabWidget *m_pages = nullptr;
    QList<List> m_lists;
    DataSet *m_company = nullptr;
    DataSource *m_companySource = nullptr;
    DataBinder *m_binder = nullptr;
    QList<QLineEdit *> m_companyBoxes;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

void ShowShopSettings();
