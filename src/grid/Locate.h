#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class DataSet;
class QCheckBox;
class QComboBox;
class QLineEdit;

// Find and replace walk the caller's set in its own filter and order.
namespace FindRecord {

struct SearchField {
    QString name;
    QString caption;
};
// The fields that can be searched, captioned for the current application.
QList<SearchField> SearchFields(const DataSet &ds);

// The find dialog's match: equal; with fuzzy the search text within the value, case ignored;
// else with prefix the value begins with it (case counts); else the value (not empty) within
// the search text.
bool LocateMatches(const QString &value, const QString &search, bool fuzzy, bool prefix);
// The replace dialog's match: equal, or (fuzzy) the search text within the value, or (not
// fuzzy) the value within the search text; without case sensitivity both upper-cased.
bool ReplaceMatches(const QString &value, const QString &search, bool caseSensitive, bool fuzzy);

// From the current record on, the first whose field's text matches: the cursor stays there
// (true), or ends on the last record (false). The set's controls are detached meanwhile.
bool FindMatch(DataSet &ds, const QString &field,
               const std::function<bool(const QString &value)> &match);

// 第一条: the first record, then the find step; nothing found is said.
void FirstStep(DataSet &ds, const std::function<bool()> &find);
// 下一条: the next record and the find step; at the end the question whether to start again
// from the first record.
void NextStep(DataSet &ds, const std::function<bool()> &find, const QString &question);

// Detaches the set's data-aware controls for a walk and attaches them again on every way out.
class ControlsOff
{
public:
    explicit ControlsOff(DataSet &ds);
    ~ControlsOff();
    ControlsOff(const ControlsOff &) = delete;
    ControlsOff &operator=(const ControlsOff &) = delete;

private:
    QPointer<DataSet> m_ds;
};

} // namespace FindRecord

// The find dialog "记录查找", made once per caller's query (ShowLocateDialog).
class TfrmLocate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLocate(DataSet &ds, QWidget *parent = nullptr);
    void setDataSet(DataSet &ds) { m_ds = &ds; }

    bool FindMatch();
    void FirstClick();    // 第一条
    void NextClick();     // 下一条

private:
    QPointer<DataSet> m_ds;
    QList<FindRecord::SearchField> m_fields;
    QComboBox *m_field = nullptr;
    QLineEdit *m_text = nullptr;
    QCheckBox *m_fuzzy = nullptr;
    QCheckBox *m_prefix = nullptr;
};

// The find dialog over the set; one per `locateQuery`, shown again with its settings.
void ShowLocateDialog(QObject &locateQuery, DataSet &ds);
TfrmLocate *CachedLocateDialog(const QObject &locateQuery);
