#pragma once

#include "core/UserLogin.h"

#include <QFrame>

class QCheckBox;
class QLabel;
class QToolButton;

// One user's row of the access control: his six rights on the application and the button to
// his field rights. Ticking 删除, 打印 or 导出 ticks 浏览 too.
class TFrame1 : public QFrame
{
    Q_OBJECT
public:
    explicit TFrame1(QWidget *parent = nullptr);

    TAppRights rights() const;
    void setRights(const TAppRights &rights);
    // A system user or the owner: red, all ticked, unchangeable; such rows are never stored.
    void setPrivileged(bool privileged);
    bool privileged() const { return m_privileged; }
    QString user() const;

    QLabel *lblUser;
    QCheckBox *chkbrowse;
    QCheckBox *Chkadd;
    QCheckBox *chkupdate;
    QCheckBox *chkdel;
    QCheckBox *chkprint;
    QCheckBox *chkexport;
    QToolButton *btnField;
    QLabel *lblRole;

private:
    bool m_privileged = false;
};
