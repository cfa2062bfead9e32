#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class DataGrid;
class DataSet;
class DataSource;
class QLineEdit;
class QPushButton;

// The record picker "选择": the rows of a lookup over the caller's statement, searched by one
// typed value over all its fields; 选中 (or a double click) leaves the chosen row current.
class TfrmDisplayRecord : public QDialog
{
    Q_OBJECT
public:
    TfrmDisplayRecord(const QString &table, DataSet &query, QWidget *parent = nullptr);

    // 查询(&Q): narrows the caller's rows to those where any kept field holds the text.
    void SearchClick();
    // 全部(&A): the caller's rows again.
    void AllClick();
    void TitleClick(int column);
    DataGrid *grid() const { return m_grid; }
    // The caller's rows as they came (its own filter).
    void restoreFilter();

    // The filter over the kept fields for the text (empty for no text).
    static QString SearchFilter(const DataSet &query, const QString &text);

private:
    void updateChoose();

    QPointer<DataSet> m_query;
    DataSource *m_source = nullptr;
    DataGrid *m_grid = nullptr;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_choose = nullptr;
    QString m_callerFilter;
};

// True when the user chose a row, which is then the query's current row. The query arrives
// with the caller's statement; `filter` is accepted and not used.
bool ShowRecordPicker(const QString &table, const QString &filter, DataSet &query);
