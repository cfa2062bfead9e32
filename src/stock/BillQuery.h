#pragma once

#include "platform/text/Currency.h"

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <initializer_list>
#include <utility>

class DataGrid;
class DataSet;
class QButtonGroup;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QuickPeriodGroup;

// The frame the purchase and sales bill queries share: the tool bar, the period with its quick
// choices, the text box, the kind choice, the bill list with its sums and, under it, the goods
// lines of the current bill. It only reads. What differs (the statements, the kind choice's
// use, the reprint) comes from the window built on it.
class BillQueryWindow : public QDialog
{
    Q_OBJECT
public:
    QToolButton *btndjmx = nullptr;          // "查看单据"
    QToolButton *btnExport = nullptr;
    QToolButton *btnExit = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QLineEdit *dhorghs = nullptr;
    QPushButton *btnQuery = nullptr;
    QuickPeriodGroup *RadioGroup1 = nullptr;
    QGroupBox *RadioGroup2 = nullptr;        // the kind choice
    DataGrid *DBGridEh1 = nullptr;           // the bills
    DataSet *ADOQuery1 = nullptr;
    QLabel *LinesBar = nullptr;              // "单据详细信息(&4)："
    DataGrid *DBGridEh2 = nullptr;           // the current bill's lines
    DataSet *ADOQuery2 = nullptr;

    // The kind choice's index (0 to 2).
    int kindIndex() const;
    void btnQueryClick();
    void btndjmxClick();
    void btnExportClick();

    // Stands in for the export's save dialog in tests.
    std::function<QString(QWidget *, const QString &)> exportChooser;

protected:
    using ColumnList = std::initializer_list<std::pair<const char *, const char *>>;
    // The text box's label, the kind choice's three items, the columns of the list and lines.
    BillQueryWindow(const QString &caption, const QString &textLabel, const QStringList &kinds,
                    ColumnList listColumns, ColumnList lineColumns, QWidget *parent);

    // The opening list: today's bills of every kind, whatever the kind choice shows.
    void openList();
    // The list's statement for the period and text; opening: the first list's.
    virtual QString listStatement(bool opening, QVariantMap *params) const = 0;
    virtual QString linesStatement(const QString &billNo) const = 0;
    // The reprint of the current bill (the list is not empty).
    virtual void reprint() = 0;

    // A text, money or date cell of the current bill.
    QString text(const char *field) const;
    Currency money(const char *field) const;
    QDate date(const char *field) const;

    QButtonGroup *m_kinds = nullptr;

private:
    void runList(bool opening);
    void loadLines();
};
