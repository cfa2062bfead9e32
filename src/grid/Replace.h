#pragma once

#include "grid/Locate.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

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
    void fieldChosen();
    void setReplaceEnabled(bool on);
    QString fieldName() const;

    QPointer<DataSet> m_ds;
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

void ShowReplaceDialog(QObject &locateQuery, DataSet &ds);
TfrmReplace *CachedReplaceDialog(const QObject &locateQuery);
