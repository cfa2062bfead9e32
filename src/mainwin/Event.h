#pragma once

#include "mainwin/EventLogic.h"

#include <QDialog>
#include <QList>

class DataGrid;
class DataSet;
class DataSource;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

// "系统提醒": one page per reminder field with the records that fall due in the chosen period,
// today's date with its weekday and its lunar date in the header. Stays on top.
class TfrmEvent : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEvent(QWidget *parent = nullptr);

    // The pages, each opened on the records of today.
    void LoadReminders();
    // Re-queries the active page for the chosen period (not a "列表" page).
    void RadioGroup1Click();
    // "Excel": the active page's records into a spreadsheet, after a question.
    void ExcelClick();

    // The periods in the order of their buttons.
    static const QStringList PeriodNames;
    void choosePeriod(const QString &name);

    int pageCount() const { return int(m_pages.size()); }
    DataSet *pageSet(int page) const { return m_pages.at(page).ds; }
    DataGrid *pageGrid(int page) const { return m_pages.at(page).grid; }
    const ReminderField &pageField(int page) const { return m_pages.at(page).field; }
    // Whether any page lists a record (as its caption counts them).
    bool hasRecords() const;

    QLabel *Label1;
    QLabel *Label2;
    QButtonGroup *RadioGroup1;
    QTabWidget *PageControl1;
    QLabel *Panel1;             // "系统未定义事件提醒！"
    QCheckBox *CheckBox1;
    QPushButton *btnExcel;
    QPushButton *btnClose;

private:
    struct Page {
        ReminderField field;
        DataSet *ds = nullptr;
        DataSource *source = nullptr;
        DataGrid *grid = nullptr;
        bool byDepartment = false;   // narrowed to the user's department
    };
    void FormCreate();
    bool openPage(Page &page, ReminderQuery q);
    // Shows the page's records of the chosen period and counts them in its caption.
    void queryPeriod(int index);
    void SetupColumns(Page &page);
    // Widens the page's date columns to the dates it shows.
    void fitDateColumns(Page &page);
    void setCaption(int index);

    QList<Page> m_pages;
};

// The reminders window, modal.
void ShowReminders();
// The reminders window after a login: only when one of its pages lists a record.
void ShowDueReminders();
