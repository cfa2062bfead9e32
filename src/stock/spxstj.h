#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>

class DataGrid;
class DataSet;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QToolButton;
class QuickPeriodGroup;

// The frame of the goods sales statistics and ranking: the tool bar, the period with its quick
// choices, the goods text and one grid over the journal, today's figures at opening.
class GoodsSalesWindow : public QDialog
{
    Q_OBJECT
public:
    QToolButton *btndjmx = nullptr;     // "查看单据", without action
    QToolButton *btnExport = nullptr;
    QToolButton *btnExit = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QLineEdit *dhorghs = nullptr;
    QPushButton *btnQuery = nullptr;
    QuickPeriodGroup *RadioGroup1 = nullptr;
    DataGrid *DBGridEh1 = nullptr;
    DataSet *ADOQuery1 = nullptr;

    void btnQueryClick();
    void btnExportClick();
    void setVisible(bool visible) override;
    // Stands in for the export's save dialog in tests.
    std::function<QString(QWidget *, const QString &)> exportChooser;

protected:
    using ColumnList = std::initializer_list<std::pair<const char *, const char *>>;
    GoodsSalesWindow(const QString &caption, ColumnList columns, bool striped, QWidget *parent);
    // The statement for the pickers' period and the text; its values into *params.
    virtual QString statement(QVariantMap *params) const = 0;
    // Sum and average footers; the money columns and the rates (a margin in per cent, shown
    // as a plain figure, its average too); the columns of names and free text, the only ones
    // that give way when the columns do not fit.
    void setFooters(std::initializer_list<const char *> sums,
                    std::initializer_list<const char *> averages);
    void setMoneyColumns(std::initializer_list<const char *> fields,
                         std::initializer_list<const char *> rates);
    void setTextColumns(std::initializer_list<const char *> fields);

private:
    QStringList m_sums, m_averages, m_textFields;
    bool m_fitted = false;
};

// "商品销售统计": the sales and return lines of a period with their profit and margin.
class Tfrmspxstj : public GoodsSalesWindow
{
    Q_OBJECT
public:
    explicit Tfrmspxstj(QWidget *parent = nullptr);

protected:
    QString statement(QVariantMap *params) const override;
};

void ShowGoodsSalesStats();
