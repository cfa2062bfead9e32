#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class DataSet;
class QCheckBox;
class QListWidget;
class QPushButton;

// A field the view and query-field dialogs offer: its caption (what the list shows) and its name.
struct OfferedField {
    QString caption;
    QString fieldName;
};

// The fields of the set a user may choose, in the set's order: no auto-increment or calculated
// fields, no ShareMemo or UserID, and of fields with one caption only the first. Captions come
// from the dictionary of the section.
QList<OfferedField> OfferedFields(const QString &section, const DataSet *dataSet);

// The check list of captions with "全部", "↑" and "↓". Each item keeps its field name beside
// the caption, so that checked captions turn back into field names.
class FieldCheckList : public QWidget
{
    Q_OBJECT
public:
    explicit FieldCheckList(const QString &title, QWidget *parent = nullptr);

    QListWidget *CheckListBox1;
    QCheckBox *chkAll;         // "全部"
    QPushButton *btnUp;        // "↑"
    QPushButton *btnDown;      // "↓"

    // false: the arrows stay enabled and, without a selection, say "请先选中字段!".
    void setArrowsFollowSelection(bool follow);

    void addField(const OfferedField &field, bool checked);
    bool hasCaption(const QString &caption) const;
    // Checks the item of the field name (without regard to case); false when it is not listed.
    bool checkField(const QString &fieldName);
    QStringList captions() const;
    QStringList checkedCaptions() const;
    // The field names of the checked captions in list order.
    QStringList checkedFieldNames() const;

    void moveUp();
    void moveDown();
    void setAllChecked(bool checked);
    void updateArrows();

private:
    void exchange(int row, int other);
    bool m_follow = true;
};
