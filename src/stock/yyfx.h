#pragma once

#include "platform/report/PreparedReport.h"
#include "stock/ShopStats.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QToolButton;
class QuickPeriodGroup;
class TPrintFormControl;

// "营业分析": one printable sheet of a period's business for the shop or one warehouse.
class Tfrmyyfx : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmyyfx(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *btnQuery1 = nullptr;      // "查询(&Q)"
    QuickPeriodGroup *RadioGroup1 = nullptr;
    QToolButton *btnExport = nullptr;      // "打印"
    QToolButton *btnExit = nullptr;
    QWidget *Panel1 = nullptr;             // the sheet

    // The analysis for the pickers' period and the chosen warehouse.
    void btnQuery1Click();
    // The print preview of the sheet, from which the user prints.
    void btnExportClick();
    // The pages the print lays out, without the preview (tests, screenshots).
    Report::PreparedReport printPages();

    // The text the sheet shows for a figure: "purchaseAmount", "stockQty", ..., "from", "to",
    // "runAt", "warehouse", "madeOn".
    QString sheetText(const QString &key) const;
    const BusinessFigures &figures() const { return m_figures; }

private:
    void ComboBox1Change(int index);
    void showFigures();
    void setupPrint(TPrintFormControl &print);

    BusinessFigures m_figures;
    int m_warehouseId = 0;
    QHash<QString, QLabel *> m_values;
};

void ShowBusinessAnalysis();
