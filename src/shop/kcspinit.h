#pragma once

#include "platform/text/Currency.h"

#include <QDialog>

#include <functional>

class DataGrid;
class DataSet;
class DataSource;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
struct BillLineTarget;

// "库存商品期初建帐": the warehouse's goods without business (left), and those of them that
// already have an opening stock there (right). Either opens the opening-stock entry.
class TfrmKcSpinit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmKcSpinit(QWidget *parent = nullptr);
    ~TfrmKcSpinit() override;

    DataSet *candidates() const { return m_candidates; }
    DataSet *booked() const { return m_booked; }
    DataGrid *candidatesGrid() const { return m_candidatesGrid; }
    DataGrid *bookedGrid() const { return m_bookedGrid; }
    QTreeWidget *tree() const { return m_tree; }
    QTabWidget *pages() const { return m_pages; }

    void warehouseChosen(const QString &name);
    void search(const QString &text);
    void categoryClick(QTreeWidgetItem *node);
    void pageShown(int page);
    // Enter or double-click on the candidates; "初始库存(&M)" or double-click on the right.
    void candidateEntry();
    void bookedEntry();

    // The entry dialog (tests replace it).
    void setEntryDialog(std::function<void(const BillLineTarget &)> dialog)
    {
        m_entry = std::move(dialog);
    }

private:
    void buildWindow();
    void loadCandidates();
    void loadBooked();
    void filterCandidates(const QString &filter);
    // The entry on the goods item with its figures offered, in the chosen warehouse.
    void runEntry(const QString &spid, const QString &name, double quantity, Currency cost);

    DataSet *m_candidates = nullptr;
    DataSet *m_booked = nullptr;
    DataGrid *m_candidatesGrid = nullptr;
    DataGrid *m_bookedGrid = nullptr;
    QComboBox *m_warehouse = nullptr;
    QLineEdit *m_search = nullptr;
    QTabWidget *m_pages = nullptr;
    QTreeWidget *m_tree = nullptr;
    QGroupBox *m_candidatesBox = nullptr;
    QVBoxLayout *m_listPage = nullptr;
    QVBoxLayout *m_treeSide = nullptr;
    QString m_categoryFilter;   // of the category last chosen on the tree page
    std::function<void(const BillLineTarget &)> m_entry;
};

void ShowOpeningStock();
