#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;

// One field's row of a user's field rights: may he read it, may he write it.
class TFrame2 : public QFrame
{
    Q_OBJECT
public:
    explicit TFrame2(const QString &field, QWidget *parent = nullptr);

    QString field() const;

    QLabel *lblField;
    QCheckBox *chkRead;
    QCheckBox *chkWrite;
};
