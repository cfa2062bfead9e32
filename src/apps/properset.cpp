/*
 * Builds a row of six right boxes and converts between their ticks and a TAppRights value. The
 * boxes themselves are the store: setRights writes them and rights reads them back, so a user's
 * click shows in the next rights call. setPrivileged(true) ticks all six and locks them against
 * the user, not against code, so stored rights must be loaded before it: a later setRights would
 * still change the ticks.
 */
#include "apps/properset.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QToolButton>

TFrame1::TFrame1(QWidget *parent) : QFrame(parent)
{
    setFixedHeight(30);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    lblUser = new QLabel(this);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    lblUser->setMinimumWidth(90);
    layout->addWidget(lblUser);
    const auto box = [this, layout](const char *name, const QString &caption) {
        auto *b = new QCheckBox(caption, this);
        b->setObjectName(QLatin1String(name));
        layout->addWidget(b);
        return b;
    };
    chkbrowse = box("chkbrowse", QStringLiteral("浏览"));
    Chkadd = box("Chkadd", QStringLiteral("添加"));
    chkupdate = box("chkupdate", QStringLiteral("更新"));
    chkdel = box("chkdel", QStringLiteral("删除"));
    chkprint = box("chkprint", QStringLiteral("打印"));
    chkexport = box("chkexport", QStringLiteral("导出"));
    chkexport->setToolTip(QStringLiteral("数据导出"));
    btnField = new QToolButton(this);
    btnField->setObjectName(QStringLiteral("btnField"));
    btnField->setText(QStringLiteral("..."));
    layout->addWidget(btnField);
    lblRole = new QLabel(this);
    lblRole->setObjectName(QStringLiteral("lblRole"));
    lblRole->hide();
    layout->addWidget(lblRole);
    layout->addStretch();
    // clicked fires for the user's action but not for setChecked, so setRights shows delete
    // without browse just as it was given. The link runs one way: ticking chkdel ticks chkbrowse,
    // while unticking either leaves the other alone.
    for (QCheckBox *b : {chkdel, chkprint, chkexport}) {
        connect(b, &QCheckBox::clicked, this, [this](bool checked) {
            if (checked)
                chkbrowse->setChecked(true);
        });
    }
}

QString TFrame1::user() const
{
    return lblUser->text();
}

TAppRights TFrame1::rights() const
{
    TAppRights r;
    r.addRight = Chkadd->isChecked();
    r.deleteRight = chkdel->isChecked();
    r.browseRight = chkbrowse->isChecked();
    r.updateRight = chkupdate->isChecked();
    r.printRight = chkprint->isChecked();
    r.exportRight = chkexport->isChecked();
    return r;
}

void TFrame1::setRights(const TAppRights &r)
{
    Chkadd->setChecked(r.addRight);
    chkdel->setChecked(r.deleteRight);
    chkbrowse->setChecked(r.browseRight);
    chkupdate->setChecked(r.updateRight);
    chkprint->setChecked(r.printRight);
    chkexport->setChecked(r.exportRight);
}

void TFrame1::setPrivileged(bool privileged)
{
    m_privileged = privileged;
    // False only records the flag; the colour, ticks and locks from an earlier true stay.
    if (!privileged)
        return;
    setRights(TAppRights::all(true));
    QPalette p = palette();
    // The child widgets inherit this palette. Disabled is included because btnField is disabled
    // below and would otherwise keep its grey text.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::WindowText, QColor(255, 0, 0));
        p.setColor(g, QPalette::ButtonText, QColor(255, 0, 0));
        p.setColor(g, QPalette::Text, QColor(255, 0, 0));
    }
    setPalette(p);
    // Such a user has every right whatever is ticked: the boxes stay ticked and take no click,
    // but are drawn as the other rows' (a greyed row reads as one the dialog forgot to enable).
    for (QCheckBox *b : {chkbrowse, Chkadd, chkupdate, chkdel, chkprint, chkexport}) {
        b->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Ignoring the mouse is not enough: with focus, the space bar could still toggle the box.
        b->setFocusPolicy(Qt::NoFocus);
    }
    // His field rights do not apply to him either.
    btnField->setEnabled(false);
}
