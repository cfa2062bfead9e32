/*
 * Empties the shop's tables, either the business data alone or the master data as well, and
 * provides the dialog that starts it. The dialog passes its chosen scope and a progress callback
 * to InitialiseShop, which asks, backs up, asks again and only then calls DeleteShopData. The
 * three table lists decide what is deleted and in which order, and the length of the first one
 * also sets the progress positions.
 */
#include "shop/Init.h"

#include "platform/ui/TextContrast.h"
#include "core/AppCatalog.h"
#include "core/AppServices.h"
#include "core/DataModule.h"
#include "core/GridWindowApi.h"
#include "core/LibraryFiles.h"
#include "core/WindowNames.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/Msg.h"
#include "shop/Globalsjxc.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The length of this list is part of InitProgressSteps: 26 tables, one balances step and two
// master steps make 29. Adding or removing a table means changing that constant too.
const QStringList &InitBusinessTables()
{
    static const QStringList tables = {
        QStringLiteral("bsd"),      QStringLiteral("bssp"),    QStringLiteral("byd"),
        QStringLiteral("bysp"),     QStringLiteral("dbsp"),    QStringLiteral("ghsfk"),
        QStringLiteral("jhd"),      QStringLiteral("jhsp"),    QStringLiteral("kcpdnew"),
        QStringLiteral("kcpdmx"),   QStringLiteral("khfk"),    QStringLiteral("lsxsd"),
        QStringLiteral("lsxssp"),   QStringLiteral("thd"),     QStringLiteral("thsp"),
        QStringLiteral("xjyh"),     QStringLiteral("xsthd"),   QStringLiteral("xsthsp"),
        QStringLiteral("kc"),       QStringLiteral("tempspbd"), QStringLiteral("tempxsph"),
        QStringLiteral("kcjs"),     QStringLiteral("nj"),      QStringLiteral("tempkc"),
        QStringLiteral("shsp"),     QStringLiteral("tkc")};
    return tables;
}

// The Business scope keeps the rows of these three tables and only resets a figure in each;
// Everything deletes them.
const QStringList &InitPartnerTables()
{
    static const QStringList tables = {QStringLiteral("khxx"), QStringLiteral("ghsxx"),
                                       QStringLiteral("spxx")};
    return tables;
}

const QStringList &InitBaseTables()
{
    static const QStringList tables = {QStringLiteral("ygxx"), QStringLiteral("lb"),
                                       QStringLiteral("ppcs"), QStringLiteral("fkfs"),
                                       QStringLiteral("dw"),   QStringLiteral("ckxx"),
                                       QStringLiteral("ys")};
    return tables;
}

QString DeleteShopData(Db::Connection &c, InitScope scope, const std::function<void(int)> &progress)
{
    auto step = [&](int position) {
        // Calling an empty std::function throws, and progress is empty by default, so it is tested
        // first.
        if (progress)
            progress(position);
    };
    auto deleteAll = [&](const QString &table) {
        Db::run(c, QStringLiteral("delete from ") + c.dialect().quoteName(table));
    };
    return RunInTransaction(c, [&]() -> QString {
        int position = 0;
        for (const QString &table : InitBusinessTables()) {
            deleteAll(table);
            step(++position);
        }
        // The partners and goods stay, but the bills and stock rows behind their stored figures
        // are gone, so those figures go back to zero in the same transaction. This scope ends at
        // position 27.
        if (scope == InitScope::Business) {
            Db::run(c, QStringLiteral("update khxx set lwje=0"));
            Db::run(c, QStringLiteral("update ghsxx set lwje=0"));
            Db::run(c, QStringLiteral("update spxx set kc=0"));
            step(++position);
        } else {
            for (const QString &table : InitPartnerTables())
                deleteAll(table);
            for (const QString &table : InitBaseTables())
                deleteAll(table);
            // The ten deletes above are not reported one by one: the position goes from 26
            // straight to 29, the end of the bar.
            step(InitProgressSteps);
        }
        return QString();
    });
}

namespace {

// Either sign is enough: the global flag or a connection that is not a library file.
bool serverMode(const Db::Connection &c)
{
    return IsSQLServer || c.kind() != Db::Kind::Library;
}

// The backup before anything is deleted. A server has no library file to copy: it says so and
// lets the initialisation go on to its second question.
bool backUpFirst(const Db::Connection &c)
{
    if (serverMode(c)) {
        Msg::show(QStringLiteral("请使用PostgreSQL的管理工具进行数据备份!"), Msg::DefaultCaption,
                  Msg::Icon::Information, Msg::Ok);
        return true;
    }
    // A LibraryFileError becomes a message and a false answer, which stops InitialiseShop before
    // the deletes. Other exceptions pass through to the caller.
    try {
        // BackupToFolder shows its own outcome; without a backup nothing may be deleted.
        return BackupToFolder();
    } catch (const LibraryFileError &e) {
        Msg::error(e.message());
        return false;
    }
}

} // namespace

// False comes from four places: either question declined, a failed backup or an error from the
// deletes. Opening the settings window after Everything is done by btnOkClick, so a direct caller
// does not get it from here.
bool InitialiseShop(InitScope scope, Db::Connection &c, const std::function<void(int)> &progress)
{
    const QString question = scope == InitScope::Everything
        ? QStringLiteral("确定要删除系统中的所有的数据（包括基础数据）吗?")
        : QStringLiteral("确定要删除业务数据吗?");
    if (!Msg::confirm(question))
        return false;
    if (!backUpFirst(c))
        return false;
    // The same question is put again once the backup step is over; this is the last way out before
    // rows are deleted.
    if (!Msg::confirm(question))
        return false;
    const QString error = DeleteShopData(c, scope, progress);
    if (!error.isEmpty()) {
        Msg::show(error, Msg::DefaultCaption, Msg::Icon::None, Msg::Ok);
        return false;
    }
    // PromptText is shared state: it is filled before ShowPromptNotice and cleared afterwards so
    // that the text does not linger. The log row is written after DeleteShopData has returned,
    // outside the transaction of the deletes.
    PromptText = QStringLiteral("系统初始化完成!");
    WriteLog(scope == InitScope::Everything ? QStringLiteral("删除所有业务数据和基础数据")
                                            : QStringLiteral("删除所有业务数据"),
             QStringLiteral("系统初始化"), c);
    ShowPromptNotice();
    PromptText.clear();
    return true;
}

// ---- the window ---------------------------------------------------------------------------------

TfrmInit::TfrmInit(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInit"));
    setWindowTitle(QStringLiteral("初始化"));
    auto *layout = new QVBoxLayout(this);

    auto *group = new QGroupBox(QStringLiteral("初始化选项"), this);
    auto *groupLayout = new QVBoxLayout(group);
    m_business = new QRadioButton(
        QStringLiteral("删除所有的业务数据(包括库存),只保留基本信息"), group);
    m_everything = new QRadioButton(QStringLiteral("删除所有数据（系统初始化）"), group);
    // Both buttons sit in one group box, so Qt keeps exactly one of them checked. That is why
    // scope() needs to ask only m_everything. The choice that deletes less is preset.
    m_business->setChecked(true);
    groupLayout->addWidget(m_business);
    groupLayout->addWidget(m_everything);
    layout->addWidget(group);

    auto *warning = new QLabel(QStringLiteral("重要提醒：删除数据将不能恢复！"), this);
    SetAccentText(warning, Qt::red);
    layout->addWidget(warning);

    // The backup always runs: the box only says so.
    m_backup = new QCheckBox(QStringLiteral("开启备份功能"), this);
    m_backup->setChecked(true);
    m_backup->setEnabled(false);
    layout->addWidget(m_backup);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, InitProgressSteps);
    m_progress->setValue(0);
    // The bar stays hidden through the questions and the backup; the first progress step shows it.
    m_progress->setVisible(false);
    layout->addWidget(m_progress);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("确认(F5)"), this);
    m_cancel = new QPushButton(QStringLiteral("取消(F6)"), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &TfrmInit::btnOkClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    KeyPreview::install(this, [this](QKeyEvent *e) {
        switch (e->key()) {
        case Qt::Key_F5:
            btnOkClick();
            return true;
        case Qt::Key_F6:
        case Qt::Key_Escape:
            reject();
            return true;
        default:
            return false;
        }
    });
}

InitScope TfrmInit::scope() const
{
    return m_everything->isChecked() ? InitScope::Everything : InitScope::Business;
}

void TfrmInit::setScope(InitScope scope)
{
    (scope == InitScope::Everything ? m_everything : m_business)->setChecked(true);
}

void TfrmInit::btnOkClick()
{
    const InitScope chosen = scope();
    // The deletes run inside this click, so the event loop is not painting meanwhile. repaint()
    // draws the bar at once, where update() would only queue the drawing.
    auto showProgress = [this](int position) {
        if (!m_progress->isVisible()) {
            m_progress->setValue(0);
            m_progress->setVisible(true);
        }
        m_progress->setValue(position);
        m_progress->repaint();
    };
    const bool done = InitialiseShop(chosen, Db::shared(), showProgress);
    // The bar is hidden on success and failure alike. When the run was declined or failed, the
    // dialog stays open with the choice unchanged.
    m_progress->setVisible(false);
    if (!done)
        return;
    // accept() hides this modal dialog before other windows are refreshed or opened. The method
    // still runs to its end, as exec() returns only afterwards.
    accept();
    // An open grid window shows what is left, not the rows just deleted.
    if (frmDBGrid)
        frmDBGrid->refreshRecords();
    // With everything gone the base lists are entered again first.
    if (chosen == InitScope::Everything)
        AppServices::showWindow(WindowNames::ShowShopSettings, QStringLiteral("系统设置"));
}

// exec() blocks until the dialog closes, so the window can live on the stack.
void ShowInitialise()
{
    TfrmInit w;
    w.exec();
}
