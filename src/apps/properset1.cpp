/*
 * Builds a row with a field's name and two boxes that start unticked; callers set and read the
 * boxes directly through the public members.
 */
#include "apps/properset1.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

TFrame2::TFrame2(const QString &field, QWidget *parent) : QFrame(parent)
{
    setFixedHeight(22);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    lblField = new QLabel(field, this);
    lblField->setObjectName(QStringLiteral("lblField"));
    lblField->setToolTip(field);
    lblField->setMinimumWidth(160);
    layout->addWidget(lblField);
    chkRead = new QCheckBox(QStringLiteral("允许读"), this);
    chkRead->setObjectName(QStringLiteral("chkRead"));
    layout->addWidget(chkRead);
    chkWrite = new QCheckBox(QStringLiteral("允许写"), this);
    chkWrite->setObjectName(QStringLiteral("chkWrite"));
    layout->addWidget(chkWrite);
    layout->addStretch();
}

// The label is the only place the name is kept, so changing its text changes what this returns.
QString TFrame2::field() const
{
    return lblField->text();
}
