#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;

// "班级调整处理": the class the checked students move to.
class TfrmPromotion : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPromotion(const QStringList &classes, QWidget *parent = nullptr);
    QString chosenClass() const;
    void choose(const QString &className);

private:
    QComboBox *ComboBox1 = nullptr;
};

// True with the chosen class on OK. Tests answer through the hook instead of the dialog (an
// empty answer is a cancel).
bool SelectTargetClass(const QStringList &classes, QString *chosen);
using ClassPickerHook = std::function<QString(const QStringList &classes)>;
void SetClassPickerHook(ClassPickerHook hook);
