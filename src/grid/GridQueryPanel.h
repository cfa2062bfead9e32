#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class DataSet;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// The query panel above a grid: one editor per query field (a from/to pair for numbers and
// dates, a "选择" button for texts), combined into one condition with which the host reads its
// records again. The host hands in its parts, so the grid window and the data form share it.
class GridQueryPanel : public QWidget
{
    Q_OBJECT
public:
    struct Host {
        // The set whose fields the panel offers.
        std::function<DataSet *()> dataSet;
        // The section whose titles caption the editors.
        std::function<QString()> section;
        // Reads the records again narrowed by the condition (empty: all); false on failure.
        std::function<bool(const QString &condition)> requery;
        // "选择": a value of the field for its editor; false when none was picked.
        std::function<bool(const QString &field, const QString &caption, QString &value)>
            pickValue;
        // The caption of the picker buttons.
        QString browseCaption = QStringLiteral("选择");
        // The name of the date picker of the date editors (the host may have another).
        QString pickerName = QStringLiteral("DateTimePicker1");
    };

    static constexpr int MaxEditors = 50;

    explicit GridQueryPanel(Host host, QWidget *parent = nullptr);

    bool isBuilt() const { return QueryEditorCount > 0; }
    // Makes the editors of the query fields (the comma list; empty: every searchable field)
    // on first use.
    void BuildQueryPanel(const QString &queryFieldList);

    // "查询", "清除", "取消"
    void btnRetiveClick();
    void btnRetiveClearClick();
    void btnRetiveCancelClick();
    // "选择" of the editor at the index.
    void BrowseClick(int index);

    const QList<QLineEdit *> &editors() const { return QueryEditors; }
    QDateEdit *datePicker();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addEditorRow(const QString &field, int kind);
    QLineEdit *makeEditor(const QString &field, int tag, int left, int top);
    QLabel *makeLabel(const QString &text, QLineEdit *editor);
    void NumericChange(QLineEdit *editor);
    void DateEnter(QLineEdit *editor);
    void DateExit(QLineEdit *editor);
    void DateTimePicker1Change();

    Host m_host;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QList<QLineEdit *> QueryEditors;
    QList<QLabel *> QueryLabels;
    QList<QPushButton *> QueryButtons;   // parallel to the editors; null where none
    int QueryEditorCount = 0;
    int QueryRow = 0;
    bool m_textAtLeft = false;   // the previous field was a text field placed at the left
    QString DateEditName;
    int m_bottom = 0;
};
