#pragma once

#include <QWidget>

class DataGrid;
class DataNavigator;
class DataSet;
class DataSource;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

// The message window "系统信息": the messages addressed to the user (his history, or the new
// ones, marked read as they load) and those he sent, as a card and as a grid.
class TfrmMessage : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMessage(bool history, QWidget *parent = nullptr);

    bool isHistory() const { return m_history; }
    // The received messages of the mode, the count and the title tree.
    void LoadMessages();
    // The messages the user sent ("发送信息").
    void LoadSentMessages();
    // Readers of the current message into "已收到".
    void ShowReaders();
    void FillTitleTree(QTreeWidget *tree, const QString &rootText);
    // A click on a title node filters the list; the root shows every message.
    void TreeClick(QTreeWidgetItem *item);
    // The attachment written into temp/ and opened with the desktop's program.
    void OpenAttachment();
    // The navigator's delete (level 0): the message and its recipient rows.
    void DeleteCurrent();
    // "打印": the grid's preview on "表格", the card on "卡片".
    void PrintClick();

    DataSet *dataSet() const { return m_ds; }
    QString countText() const;

    QTabWidget *PageControl1;   // 接收信息 / 发送信息
    QTreeWidget *TreeView1;
    QTreeWidget *TreeView2;
    QTabWidget *PageControl2;   // 卡片 / 表格
    QWidget *CardPanel;
    QLineEdit *Title;
    QPlainTextEdit *Content;
    QLineEdit *editor;
    QLineEdit *InformDate;
    QLabel *ShareLabel;         // 发送到
    QLabel *ReadersCaption;
    QLabel *Readers;            // 已收到
    QLabel *AttachCaption;
    QLineEdit *AttachName;
    QPushButton *btnAttach;
    DataGrid *DBGrid1;
    QLabel *CountLabel;
    DataNavigator *Navigator;
    QCheckBox *CheckBox1;
    QPushButton *btnPrint;
    QPushButton *btnClose;
    QPushButton *btnSend;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openQuery(const QString &sql, const QVariantMap &params);
    void showCurrent();
    void pageChanged(int index);

    bool m_history;
    DataSet *m_ds;
    DataSource *m_source;
    QTableView *m_gridView = nullptr;
};

// A new message window in the mode, modeless, freed when closed.
TfrmMessage *ShowMessageInbox(bool history);
