#pragma once

#include "platform/db/Connection.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

// Emptying the shop's data so that a shop can start afresh.
enum class InitScope {
    Business = 0,     // bills, payments, stock and journals; the master data stays
    Everything = 1,   // also the partners, the goods and the small base lists
};

// The tables each scope empties, in the order they are emptied.
const QStringList &InitBusinessTables();   // 26
const QStringList &InitPartnerTables();    // khxx, ghsxx, spxx
const QStringList &InitBaseTables();       // 7
// The progress bar's end: the business tables, the balances step and the two masters' steps.
inline constexpr int InitProgressSteps = 29;

// The deletes (and, for Business, the zeroed balances and goods stock) as one transaction on the
// connection; `progress` hears each step's position. Answers the error, empty on success: then
// either everything was emptied or nothing.
QString DeleteShopData(Db::Connection &c, InitScope scope,
                       const std::function<void(int)> &progress = {});

// The whole initialisation as the window's "确认(F5)" runs it: the question, the backup (a
// failed one stops it), the question again, the deletes, the log row and the notice. `progress`
// hears each step; after Everything the shop settings hub opens. True when the data was emptied.
bool InitialiseShop(InitScope scope, Db::Connection &c = Db::shared(),
                    const std::function<void(int)> &progress = {});

// "初始化".
class TfrmInit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInit(QWidget *parent = nullptr);

    InitScope scope() const;
    void setScope(InitScope scope);

private:
    void btnOkClick();

    QRadioButton *m_business = nullptr;
    QRadioButton *m_everything = nullptr;
    QCheckBox *m_backup = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

void ShowInitialise();
