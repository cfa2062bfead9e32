#pragma once

#include <QDialog>
#include <QString>

class DataSet;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

// Where a mobile number was issued: the number table's range holding its first seven digits
// ("手机归属地": start, end, city, city1, url) and the postcode table's row of that province
// and city ("邮编大全": 省份, 城市, 邮编, 区号).
struct PhoneLocation {
    bool found = false;
    QString province, city, cardKind, postcode, areaCode;
};
// The first seven characters must be digits; texts reach the filters quoted.
PhoneLocation FindPhoneLocation(DataSet &numbers, DataSet &postcodes, const QString &number);

// "手机号码归属地V2.0"
class TfrmMod : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmMod(QWidget *parent = nullptr);

    void setNumberText(const QString &text);   // as typed: 7 characters look it up
    void Edit1Return();                        // Enter
    void N1Click();                            // 清除
    void N2Click();                            // 保存
    QTreeWidget *list() const { return ListView1; }
    QString memoText() const;

private:
    void lookUp();

    DataSet *ADOTable1 = nullptr;   // 手机归属地
    DataSet *ADOTable2 = nullptr;   // 邮编大全
    QLineEdit *Edit1 = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
};

void ShowPhoneLocation();
