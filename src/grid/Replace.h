#pragma once

#include "grid/Locate.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DataSet;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Prompt;

namespace FindRecord {

// The terms (trimmed, at most 100 characters each) and the operators "+-*/" of an expression,
// left to right. Without an operator the whole text is the one term.
void SplitExpression(const QString &text, QStringList &terms, QStringList &ops);
// The expression over the current record: terms naming a field (any case) take its text;
// evaluated left to right without precedence; "+" adds numbers or joins texts, "-" subtracts
// or removes the first occurrence, "*" and "/" need numbers. A failed product or division and
// a result that is no finite number give an empty value. Numbers are written with up to 15
// significant digits. An inactive set gives an empty value.
QString ComputeFieldExpression(const DataSet &ds, const QString &text);

// The new value of a partial replacement: the first occurrence of search replaced; none when
// the value does not contain it.
std::optional<QString> ReplaceFirst(const QString &value, const QString &search,
                                    const QString &replacement, bool caseSensitive);

} // namespace FindRecord

// The replace dialog "数据替换", made once per caller's query (ShowReplaceDialog).
class TfrmReplace : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmReplace(DataSet &ds, QWidget *parent = nullptr);
    void setDataSet(DataSet &ds) { m_ds = &ds; }
    // Whether posting a record of the set would run nothing but its write (the caller's
    // rules); where it says so, 全部替换 of a text may write the stored rows without walking
    // them. Unset: every record is walked.
    void setWritesStraight(std::function<bool()> allowed)
    {
        m_writesStraight = std::move(allowed);
    }

    bool FindMatch();
    void FirstClick();
    void NextClick();
    // 替换: false when nothing changed.
    bool btnReplaceClick();
    // 全部替换: the number of stored records (-1 when the question was answered No). A
    // refused record undoes the whole command: 0, the set as it was.
    int btnReplaceAllClick();
    void btnCancelClick();
    void chkFieldClick();

private:
    // Refused: the record could not take its value (the walk undoes every record).
    enum class Step { Changed, Skipped, Stop, Refused };
    // The current record's new value written into the field (not posted).
    Step replaceCurrent(Prompt &prompt);
    // The new value of a matched record outside field mode; none when it has no occurrence.
    std::optional<QString> replacedValue(const QString &current) const;
    // 全部替换 straight on the stored rows: the records replaced, none when the records must
    // be walked (nothing written then).
    std::optional<int> replaceAllStraight();
    void fieldChosen();
    void setReplaceEnabled(bool on);
    QString fieldName() const;

    QPointer<DataSet> m_ds;
    std::function<bool()> m_writesStraight;
    QList<FindRecord::SearchField> m_fields;
    QComboBox *m_field = nullptr;
    QLabel *m_searchLabel = nullptr;
    QLineEdit *m_search = nullptr;
    QLineEdit *m_replacement = nullptr;
    QCheckBox *m_fuzzy = nullptr;
    QCheckBox *m_case = nullptr;
    QCheckBox *m_whole = nullptr;
    QCheckBox *m_fieldMode = nullptr;
    QCheckBox *m_pinyin = nullptr;
    QPushButton *m_replace = nullptr;
    QPushButton *m_replaceAll = nullptr;
};

// `writesStraight`: see TfrmReplace::setWritesStraight.
void ShowReplaceDialog(QObject &locateQuery, DataSet &ds,
                       std::function<bool()> writesStraight = {});
TfrmReplace *CachedReplaceDialog(const QObject &locateQuery);
