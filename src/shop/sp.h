#pragma once

#include "platform/text/Currency.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class DataBinder;
class DataGrid;
class DataSet;
class DataSource;
class MoneyEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// One goods item as the goods list hands it to the editor for a copy-add. Null columns of the
// goods row stay empty (0 for the numbers).
struct TSpxx {
    QString spmc;
    QString dw;
    QString ggxh;
    QString ys;
    QString sccs;
    QString lbmc;       // the category's name (lb.name)
    Currency jj;
    Currency sj;
    int lbid = 0;
};

// Set by the goods list's copy-add so that every new item the editor makes starts as a copy of
// CopiedGoods; the editor's exit button clears it.
extern bool CopyGoodsPending;
extern std::optional<TSpxx> CopiedGoods;

// The goods editor: a new item when the code is empty (and then one new item after another
// until the user leaves), else that item. Callers set the copy state first and refresh their
// own lists afterwards.
void ShowGoodsEditor(const QString &spid = QString());

// The goods editor window. Tests construct it directly and drive its handlers.
class TFsp : public QDialog
{
    Q_OBJECT
public:
    explicit TFsp(const QString &spid = QString(), QWidget *parent = nullptr);
    ~TFsp() override;

    bool editMode() const { return m_editMode; }
    DataSet *record() const { return ADOQuery1; }
    DataSet *addedGoods() const { return m_tempsp; }

    // Handlers.
    void SpeedButton1Click();
    void TreeView1Click(QTreeWidgetItem *node);
    bool btnSaveClick();
    void btnExitClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void CopyRecord();

    // The picture step of "添加" after the file was chosen; false when nothing was stored.
    bool addPictureFile(const QString &path);
    // Chooses the picture file for "添加" (a file dialog unless replaced, as tests do).
    void setPictureChooser(std::function<QString()> chooser) { m_chooser = std::move(chooser); }

public Q_SLOTS:
    void reject() override;
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Controls, named by their component names for the tests and the screenshots.
    QLineEdit *Edit1 = nullptr;          // category name
    QToolButton *SpeedButton1 = nullptr;
    QWidget *Panel1 = nullptr;           // holds the category tree
    QTreeWidget *TreeView1 = nullptr;
    QLineEdit *DBEdit1 = nullptr;        // code
    QLineEdit *DBEdit2 = nullptr;        // name
    QComboBox *DBComboBox2 = nullptr;    // unit
    MoneyEdit *Edit2 = nullptr;          // preset purchase price
    MoneyEdit *Edit3 = nullptr;          // retail price
    QLineEdit *DBEdit6 = nullptr;        // size and model (ggxh)
    QComboBox *DBComboBox3 = nullptr;    // colour
    QComboBox *DBComboBox1 = nullptr;    // brand or maker
    QLineEdit *DBEdit5 = nullptr;        // minimum stock
    QLineEdit *DBEdit8 = nullptr;        // note
    QLabel *Image1 = nullptr;
    QPushButton *BitBtn2 = nullptr;      // 添加 (picture)
    QPushButton *BitBtn3 = nullptr;      // 删除 (picture)
    QGroupBox *GroupBox1 = nullptr;      // 新建商品信息
    QGroupBox *GroupBox2 = nullptr;      // 新增商品列表
    DataGrid *DBGridEh1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnExit = nullptr;
    QPushButton *BitBtn1 = nullptr;      // 删除(&E)
    QStatusBar *StatusBar1 = nullptr;
    QLabel *TitleLabel = nullptr;

    void buildWindow();
    void FormCreate();
    void FormClose();
    void DataSource1DataChange();
    void prepareNewRecord(bool copy);
    void showCategory(const QString &name);
    void showPicture(const QByteArray &bytes);
    void showBlankPicture();
    void setCode(const QString &code);
    QString code() const;

    DataSet *ADOQuery1 = nullptr;        // the goods record
    DataSource *DataSource1 = nullptr;
    DataBinder *m_binder = nullptr;
    DataSet *m_tempsp = nullptr;         // goods added in new mode
    DataSource *m_tempspSource = nullptr;
    bool m_editMode = false;
    QString m_spid;
    bool m_treeLoaded = false;
    bool m_closed = false;
    QSet<QString> m_pictureCodes;        // codes this editor wrote pictures for
    std::function<QString()> m_chooser;
    // Carried from one saved item to the next.
    QString m_lastName;
    QString m_lastUnit;
    int m_lastMinStock = 0;
};
