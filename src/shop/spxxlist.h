#pragma once

#include "shop/ShopMasters.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class CategoryTree;
class DataGrid;
class DataSet;
class DataSource;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

// "商品信息": the goods category tree beside the goods of the chosen category and state. The
// goods are edited in the goods editor; categories are made, renamed, deleted and moved in the
// tree, and goods are moved by dropping them onto a category.
class TfrmSpxxlist : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSpxxlist(QWidget *parent = nullptr);
    ~TfrmSpxxlist() override;

    DataSet *goods() const { return m_goods; }
    DataGrid *grid() const { return m_grid; }
    QTreeWidget *tree() const;
    GoodsState state() const { return m_state; }
    // The tree's node of the category; the root for 0.
    QTreeWidgetItem *categoryNode(int id) const;

    // Commands.
    void openingStockClick();
    void addClick();
    void copyAddClick();
    void modifyClick();
    void deleteClick();
    void exportClick();
    void selectAllClick();
    void disableClick();
    void enableClick();
    void setState(GoodsState state);
    void searchGoods(const QString &text);
    void searchCategory(const QString &text);
    void categoryClick(QTreeWidgetItem *node);
    void newCategoryClick();
    void renameCategoryClick();
    void deleteCategoryClick();
    // What a drop onto the tree does: goods dragged from the list (their codes), or the tree's
    // selected category, onto the node.
    void dropGoodsOn(QTreeWidgetItem *target, const QStringList &codes);
    void dropCategoryOn(QTreeWidgetItem *target);
    // The type of a drag of goods rows: their codes, one a line.
    static const QString GoodsCodesType;

    // Stand-ins for the windows and dialogs the commands open (tests replace them).
    // The goods editor gets the item's code, empty for a new item.
    void setGoodsEditor(std::function<void(const QString &)> editor)
    {
        m_goodsEditor = std::move(editor);
    }
    void setOpeningStockWindow(std::function<void()> window) { m_openingStock = std::move(window); }
    void setExportChooser(std::function<QString(QWidget *, const QString &)> chooser)
    {
        m_exportChooser = std::move(chooser);
    }

private:
    void buildWindow();
    void buildMenus();
    void reopen(const QString &sql, const QVariantMap &params = {});
    void reopenKeeping(const QString &spid);
    // The category's filter (none when empty) on the list's statement.
    void applyFilter(const QString &filter);
    void setMoneyFormats();
    void rowChanged();
    void showStateChoice();
    void runGoodsEditor(const QString &spid);
    void categoryRenamed(QTreeWidgetItem *node);
    QStringList selectedCodes() const;
    QString currentCode() const;
    // Shows a database error of a command; the list stays as it was.
    void failed(const QString &message);

    DataSet *m_goods = nullptr;
    DataSource *m_source = nullptr;
    DataGrid *m_grid = nullptr;
    CategoryTree *m_tree = nullptr;
    QTreeWidgetItem *m_root = nullptr;
    QRadioButton *m_stateButtons[3] = {};
    QLineEdit *m_search = nullptr;
    QLineEdit *m_categorySearch = nullptr;
    QStatusBar *m_status = nullptr;
    QLabel *m_panels[3] = {};
    QMenu *m_gridMenu = nullptr;
    QMenu *m_treeMenu = nullptr;
    QAction *m_disable = nullptr;
    QAction *m_enable = nullptr;
    QAction *m_stateActions[6] = {};
    GoodsState m_state = GoodsState::Normal;
    bool m_searching = false;
    QTreeWidgetItem *m_renaming = nullptr;
    std::function<void(const QString &)> m_goodsEditor;
    std::function<void()> m_openingStock;
    std::function<QString(QWidget *, const QString &)> m_exportChooser;
};

void ShowGoodsList();
