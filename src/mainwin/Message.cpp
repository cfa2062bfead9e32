/*
 * Shows a user's messages through one data set, which feeds the card, the grid and the title
 * trees. Switching between received and sent messages reopens that set with another query, so its
 * filter, sort and current row belong to the tab in view. A move of the row or a change of the
 * data leads to showCurrent, which refills the card and asks for the readers. Clicks in a tree
 * filter the loaded rows instead of querying again. The constructor loads nothing; LoadMessages
 * has to be called afterwards.
 */
#include "mainwin/Message.h"

#include "core/Globals.h"
#include "core/OutputGate.h"
#include "core/SessionWindows.h"
#include "mainwin/MessageLogic.h"
#include "mainwin/pubInform.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/report/PrintFormControl.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/Launcher.h"
#include "platform/ui/Msg.h"
#include "platform/ui/PlainTextBox.h"
#include "platform/ui/TiqApplication.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QLineEdit *readOnlyEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}
} // namespace

TfrmMessage::TfrmMessage(bool history, QWidget *parent)
    : QWidget(parent, Qt::Window), m_history(history)
{
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("系统信息"));
    // The user's messages are his session's: the window ends with it.
    SessionWindows::join(this);
    m_ds = new DataSet(Db::shared(), this);
    m_source = new DataSource(m_ds, this);

    // header
    auto *header = new QHBoxLayout;
    auto *headerText = new QLabel(QStringLiteral("系统信息查看与管理"), this);
    QFont hf = headerText->font();
    hf.setBold(true);
    hf.setPointSize(hf.pointSize() + 3);
    headerText->setFont(hf);
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSend = new QPushButton(QStringLiteral("发信息"), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    header->addWidget(headerText);
    header->addStretch();
    header->addWidget(btnPrint);
    header->addWidget(btnClose);
    header->addWidget(btnSend);

    // left: title trees
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::South);
    TreeView1 = new QTreeWidget(PageControl1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView2 = new QTreeWidget(PageControl1);
    TreeView2->setObjectName(QStringLiteral("TreeView2"));
    TreeView2->setHeaderHidden(true);
    PageControl1->addTab(TreeView1, QStringLiteral("接收信息"));
    PageControl1->addTab(TreeView2, QStringLiteral("发送信息"));

    // middle: card and grid
    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    CardPanel = new QWidget(PageControl2);
    CardPanel->setObjectName(QStringLiteral("CardPanel"));
    CardPanel->setAutoFillBackground(true);
    auto *card = new QFormLayout(CardPanel);
    Title = readOnlyEdit("Title", CardPanel);
    card->addRow(QStringLiteral("标题"), Title);
    Content = new PlainTextBox(CardPanel);
    Content->setObjectName(QStringLiteral("Content"));
    Content->setReadOnly(true);
    card->addRow(QStringLiteral("内  容"), Content);
    editor = readOnlyEdit("editor", CardPanel);
    card->addRow(QStringLiteral("发送人"), editor);
    InformDate = readOnlyEdit("InformDate", CardPanel);
    card->addRow(QStringLiteral("发送时间"), InformDate);
    ShareLabel = new QLabel(CardPanel);
    ShareLabel->setObjectName(QStringLiteral("ShareLabel"));
    ShareLabel->setWordWrap(true);
    card->addRow(QStringLiteral("发送到"), ShareLabel);
    ReadersCaption = new QLabel(QStringLiteral("已收到"), CardPanel);
    Readers = new QLabel(CardPanel);
    Readers->setObjectName(QStringLiteral("Readers"));
    Readers->setWordWrap(true);
    card->addRow(ReadersCaption, Readers);
    AttachCaption = new QLabel(QStringLiteral("附  件"), CardPanel);
    auto *attach = new QHBoxLayout;
    AttachName = readOnlyEdit("AttachName", CardPanel);
    // QLineEdit has no double-click signal, so eventFilter watches for the double click that opens
    // the attachment.
    AttachName->installEventFilter(this);
    btnAttach = new QPushButton(QStringLiteral("打开"), CardPanel);
    btnAttach->setObjectName(QStringLiteral("btnAttach"));
    btnAttach->setToolTip(QStringLiteral("打开附件"));
    attach->addWidget(AttachName);
    attach->addWidget(btnAttach);
    card->addRow(AttachCaption, attach);
    PageControl2->addTab(CardPanel, QStringLiteral("卡片"));

    DBGrid1 = new DataGrid(PageControl2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setSelectionKind(DataGrid::SelectionKind::Row);
    DBGrid1->setDataSource(m_source);
    DBGrid1->addColumn(QStringLiteral("Title"), QStringLiteral("标题"));
    DBGrid1->addColumn(QStringLiteral("Content"), QStringLiteral("内容"));
    DBGrid1->addColumn(QStringLiteral("InformDate"), QStringLiteral("发送日期"));
    DBGrid1->addColumn(QStringLiteral("Editor"), QStringLiteral("发送人"));
    DBGrid1->columnsChanged();
    PageControl2->addTab(DBGrid1, QStringLiteral("表格"));

    auto *split = new QSplitter(this);
    split->addWidget(PageControl1);
    split->addWidget(PageControl2);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 560});

    // bottom
    auto *bottom = new QHBoxLayout;
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    // The width is measured on a text with five digits, so going from 9 to 10 messages does not
    // push the navigator sideways.
    CountLabel->setMinimumWidth(
        CountLabel->fontMetrics().horizontalAdvance(QStringLiteral("共收到00000条信息")));
    Navigator = new DataNavigator(this);
    Navigator->setObjectName(QStringLiteral("Navigator"));
    Navigator->setDataSource(m_source);
    CheckBox1 = new QCheckBox(QStringLiteral("已收到用户"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("显示收到消息用户名"));
    CheckBox1->setChecked(true);
    bottom->addWidget(CountLabel);
    bottom->addWidget(Navigator);
    bottom->addStretch();
    bottom->addWidget(CheckBox1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    resize(800, 560);

    // The navigator's delete is the window's own: the recipient rows go with the message.
    QAction *del = Navigator->action(DataNavigator::Delete);
    // The null slot drops every connection from this signal to the navigator. Left in place, its
    // handler would run beside DeleteCurrent on the same click.
    disconnect(del, &QAction::triggered, Navigator, nullptr);
    connect(del, &QAction::triggered, this, &TfrmMessage::DeleteCurrent);

    // A row move and a change of the data both alter what the card must show. If a signal arrives
    // while the set is closed, showCurrent empties the card.
    connect(m_source, &DataSource::scrolled, this, [this] { showCurrent(); });
    connect(m_source, &DataSource::dataSetChanged, this, [this] { showCurrent(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeClick(item); });
    connect(TreeView2, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeClick(item); });
    // Connected after the tabs were added: addTab on an empty QTabWidget emits currentChanged,
    // which would start a load before the card exists.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmMessage::pageChanged);
    connect(DBGrid1, &DataGrid::titleClicked, this, [this](int column, Qt::KeyboardModifiers) {
        try {
            SortByTitleClick(*DBGrid1, column);
        } catch (const std::exception &e) {
            TiqApplication::reportError(Db::ErrorText(e));
        }
    });
    connect(btnAttach, &QPushButton::clicked, this, &TfrmMessage::OpenAttachment);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmMessage::PrintClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(btnSend, &QPushButton::clicked, this, [] { ShowSendMessage(); });
    // The box hides the row without stopping ShowReaders, so the label is current when it is
    // switched on again.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        Readers->setVisible(on);
        ReadersCaption->setVisible(on);
    });
    m_gridView = DBGrid1->view();
    m_gridView->installEventFilter(this);
}

// Acts on the event and then passes it on: the base class answers false, so the edit still gets
// its double click and the view its resize.
bool TfrmMessage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == AttachName && event->type() == QEvent::MouseButtonDblClick)
        OpenAttachment();
    // Compared, never followed: children may be gone while the window is being destroyed.
    if (watched == m_gridView && event->type() == QEvent::Resize)
        FitGridColumns(m_gridView);
    return QWidget::eventFilter(watched, event);
}

// Puts another query into the shared set. A title filter from TreeClick or a sort from a grid
// title belongs to the old list and would hide or reorder rows of the new one. Old parameters go
// too: HistoryQuery may have left grp, which SentQuery does not use. Keys come without the colon.
// Errors are left to the caller.
void TfrmMessage::openQuery(const QString &sql, const QVariantMap &params)
{
    m_ds->close();
    m_ds->setFilter(QString());
    m_ds->setFiltered(false);
    m_ds->setSort(QString());
    m_ds->setSql(sql);
    m_ds->clearParams();
    for (auto it = params.begin(); it != params.end(); ++it)
        m_ds->setParam(it.key(), it.value());
    m_ds->open();
}

// Opens the history or the unread list by the window's mode. If the open fails and the set is
// inactive, the rest still runs: the count is 0, the navigator hides, the tree has just its root
// and the card is empty.
void TfrmMessage::LoadMessages()
{
    try {
        const MessageQuery q =
            m_history ? HistoryQuery(CurUserName, CurUserGroup) : UnreadQuery(CurUserName);
        openQuery(q.sql, q.params);
        if (!m_history) {
            // Shown as new is read: the next look for new messages finds them no more.
            const int idField = m_ds->fieldIndex(QStringLiteral("ID"));
            // fetchedRows counts what has been read so far, so the rest is fetched before the
            // loop; otherwise later messages would stay unread.
            m_ds->fetchAll();
            // The flags change in the database while the open set keeps its rows, so the messages
            // remain on screen. If one update fails, the loop ends and the messages after it stay
            // unread.
            for (int row = 0; row < m_ds->fetchedRows(); ++row)
                MarkMessageRead(m_ds->cellValue(row, idField).toInt(), CurUserName);
        }
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    const int count = m_ds->active() ? m_ds->recordCount() : 0;
    const bool shown = count > 0;
    Navigator->setVisible(shown);
    if (CurUserLevel == 0)
        Navigator->setVisibleButtons({DataNavigator::First, DataNavigator::Prior,
                                      DataNavigator::Next, DataNavigator::Last,
                                      DataNavigator::Delete});
    else
        Navigator->setVisibleButtons({DataNavigator::First, DataNavigator::Prior,
                                      DataNavigator::Next, DataNavigator::Last});
    CountLabel->setText(m_history ? QStringLiteral("历史信息%1条").arg(count)
                                  : QStringLiteral("共收到%1条信息").arg(count));
    FillTitleTree(TreeView1, QStringLiteral("消息列表"));
    FitGridColumns(DBGrid1->view());
    showCurrent();
}

// Fills the same set with the user's own messages. The navigator is hidden, which also takes the
// delete button away: DeleteCurrent rebuilds the received tree and its count, not those of this
// tab.
void TfrmMessage::LoadSentMessages()
{
    try {
        const MessageQuery q = SentQuery(CurUserName);
        openQuery(q.sql, q.params);
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    const int count = m_ds->active() ? m_ds->recordCount() : 0;
    Navigator->setVisible(false);
    CountLabel->setText(QStringLiteral("发送信息%1条").arg(count));
    FillTitleTree(TreeView2, QStringLiteral("本人发送"));
    FitGridColumns(DBGrid1->view());
    showCurrent();
}

// Both tabs share m_ds, so a change of tab has to query again. In the unread mode, coming back
// runs UnreadQuery anew, and messages marked read by the first load are no longer in it.
void TfrmMessage::pageChanged(int index)
{
    if (index == 1)
        LoadSentMessages();
    else
        LoadMessages();
}

// Builds one node per row under a root, which TreeClick recognises by its missing parent. Two
// messages with the same title give two nodes that filter to the same rows.
void TfrmMessage::FillTitleTree(QTreeWidget *tree, const QString &rootText)
{
    tree->clear();
    auto *root = new QTreeWidgetItem(tree, {rootText});
    if (m_ds->active()) {
        const int titleField = m_ds->fieldIndex(QStringLiteral("Title"));
        const int editorField = m_ds->fieldIndex(QStringLiteral("Editor"));
        m_ds->fetchAll();
        for (int row = 0; row < m_ds->fetchedRows(); ++row) {
            auto *item = new QTreeWidgetItem(root,
                                             {m_ds->cellText(row, titleField).trimmed()});
            // Messages the user wrote himself get the file icon, others the information icon;
            // "Ann" and "ann" count as one user.
            const bool own = m_ds->cellText(row, editorField).trimmed().compare(
                                 CurUserName, Qt::CaseInsensitive)
                == 0;
            item->setIcon(0, style()->standardIcon(own ? QStyle::SP_FileIcon
                                                       : QStyle::SP_MessageBoxInformation));
        }
    }
    tree->expandAll();
}

// A node carries no message ID, just the title, so a click shows the rows that share that title.
// The count label keeps the number of the whole list. The root switches the filter off but leaves
// its text, which the next title replaces.
void TfrmMessage::TreeClick(QTreeWidgetItem *item)
{
    if (!item || !m_ds->active())
        return;
    try {
        if (!item->parent()) {
            m_ds->setFiltered(false);
        } else {
            // The title stands between single quotes, so an apostrophe in it would end the text
            // early; QuoteSqlText is applied for that reason.
            m_ds->setFilter(QStringLiteral("Title='") + QuoteSqlText(item->text(0))
                            + QLatin1Char('\''));
            m_ds->setFiltered(true);
        }
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    showCurrent();
}

// The helper gives an empty text for an empty set and for a missing field, so the same lines that
// fill the card also clear it. With a current row, a call costs one query for the readers.
void TfrmMessage::showCurrent()
{
    const bool any = m_ds->active() && !m_ds->isEmpty();
    auto text = [this, any](const char *field) {
        if (!any)
            return QString();
        const Field *f = m_ds->findField(QString::fromLatin1(field));
        return f ? f->asString() : QString();
    };
    Title->setText(text("Title"));
    Content->setPlainText(text("Content"));
    editor->setText(text("Editor"));
    InformDate->setText(text("InformDate"));
    // RecipientsCaption turns an empty memo into "全部用户", so without this test an empty list would
    // claim a message to everybody.
    const QString recipients = any ? RecipientsCaption(text("ShareMemo")) : QString();
    ShareLabel->setText(recipients);
    ShareLabel->setToolTip(recipients);
    ShowReaders();
    const bool hasAttachment = !text("attatchFilename").trimmed().isEmpty();
    AttachName->setText(text("attatchFilename"));
    AttachCaption->setVisible(hasAttachment);
    AttachName->setVisible(hasAttachment);
    btnAttach->setVisible(hasAttachment);
}

// Catches its own errors because showCurrent runs it from signal handlers; after a failure the
// label is empty rather than showing the previous message's readers.
void TfrmMessage::ShowReaders()
{
    QString readers;
    if (m_ds->active() && !m_ds->isEmpty()) {
        try {
            readers = MessageReaders(int(m_ds->fieldByName(QStringLiteral("ID"))->asInteger()));
        } catch (const std::exception &e) {
            TiqApplication::reportError(Db::ErrorText(e));
        }
    }
    Readers->setText(readers);
    Readers->setToolTip(readers);
}

void TfrmMessage::OpenAttachment()
{
    if (!m_ds->active() || m_ds->isEmpty())
        return;
    const QByteArray data = m_ds->fieldByName(QStringLiteral("attatch"))->value().toByteArray();
    if (data.isEmpty()) {
        Msg::show(QStringLiteral("无附件"), Msg::DefaultCaption, Msg::Icon::Question, Msg::Ok);
        return;
    }
    QString path;
    // path is set even when writing fails, so the message can name the file. A likely cause is an
    // earlier copy still open in another program, as attachments with the same extension share one
    // file name.
    if (!WriteAttachmentCopy(data, m_ds->fieldByName(QStringLiteral("attatchFilename"))
                                       ->asString(),
                             &path)) {
        Msg::info(QStringLiteral("先关闭") + path + QStringLiteral("文件"));
        return;
    }
    Launcher::openUrl(QUrl::fromLocalFile(path));
}

// Checks the level and the current row again, then asks, then deletes. An error text from
// DeleteMessage stops here with the list unchanged; an empty one means success.
void TfrmMessage::DeleteCurrent()
{
    if (CurUserLevel != 0 || !m_ds->active() || m_ds->isEmpty())
        return;
    if (Msg::show(QStringLiteral("确定要删除这条数据吗?"), QStringLiteral("系统信息"),
                  Msg::Icon::Question, Msg::Yes | Msg::No)
        != Msg::Yes)
        return;
    const QString error =
        DeleteMessage(int(m_ds->fieldByName(QStringLiteral("ID"))->asInteger()));
    if (!error.isEmpty()) {
        TiqApplication::reportError(error);
        return;
    }
    try {
        // The rows were deleted by separate statements, so the set has to be queried again to lose
        // the message. The tree holds copies of the titles and is rebuilt after it.
        m_ds->requery();
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    CountLabel->setText(QStringLiteral("历史信息%1条").arg(m_ds->recordCount()));
    FillTitleTree(TreeView1, QStringLiteral("消息列表"));
    showCurrent();
}

void TfrmMessage::PrintClick()
{
    // The preview needs no printer, as the data forms' does; its print button says what is
    // missing.
    if (PageControl2->currentWidget() == DBGrid1) {
        GridPrinter printer(*DBGrid1);
        printer.preview(OutputGate::printOutsideApplications(), this);
    } else {
        // Made for one print and freed at once, which keeps the margins nudged in its preview.
        TPrintFormControl cardPrint(this, OutputGate::printOutsideApplications());
        cardPrint.SetControl(CardPanel);
        cardPrint.Preview();
    }
}

QString TfrmMessage::countText() const { return CountLabel->text(); }

// The window has no parent and deletes itself on close, so a caller that keeps the pointer must
// watch for that, for example with QPointer. Showing comes before loading, so an error from
// LoadMessages appears with the window already on screen.
TfrmMessage *ShowMessageInbox(bool history)
{
    auto *w = new TfrmMessage(history);
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (!history)
        w->setWindowTitle(QStringLiteral("最新消息"));
    w->show();
    w->LoadMessages();
    return w;
}
