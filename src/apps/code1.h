#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// A dictionary field of an application that offers a value list: its name, the caption of its
// page and the list as stored (one value per line).
struct ListField {
    QString field;
    QString caption;
    QString range;
};

// The list fields of the application in the order the database returns them: rows whose
// trimmed list is not empty, or whose type is empty. Raises DbError.
QList<ListField> ReadListFields(const QString &title);
// Writes the lists (field and text) of the application in one transaction. The error text,
// empty on success; on failure nothing is stored.
QString SaveListFields(const QString &title, const QList<ListField> &lists);

// One flat tab page per list field with its memo; the pages can be as many as the fields.
QTabWidget *MakeListPageControl(QWidget *parent);
// Adds the field's page (caption, hint = the field) with a memo holding the list; answers the
// memo.
QPlainTextEdit *AddListPage(QTabWidget *pages, const ListField &field);
// The lists as the pages hold them (field from the page's hint, text from its memo).
QList<ListField> ListsOfPages(const QTabWidget *pages);

// "-下拉列表维护": the value lists of one application, one memo page per list field.
class TfrmCode1 : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCode1(const QString &title, QWidget *parent = nullptr);

    void BuildListPages();
    // 确认: every list in one transaction; closes with OK only when it was stored.
    void BitBtn1Click();

    QTabWidget *PageControl1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_title;
    bool m_built = false;
};

// Keeps the title in CodeTableName and shows the window modally: its result (OK after 确认).
int ShowListMaintenance(const QString &title);
