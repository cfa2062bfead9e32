#pragma once

#include <QDialog>

class QLineEdit;

// The card-class dialog ("会员卡"): the class named by CurCardClassName, or a new one preset to
// rate 1 and the interval 0 to 0. "确认" checks and saves (SaveCardClass), "取消" drops it.
class Tfrmhyksz : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmhyksz(QWidget *parent = nullptr);

    void BitBtn1Click();
    void BitBtn2Click() { reject(); }

private:
    void FormCreate();

    int m_id = 0;
    QString m_originalName;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtRate = nullptr;
    QLineEdit *edtLow = nullptr;
    QLineEdit *edtHigh = nullptr;
};

void ShowCardClasses();
