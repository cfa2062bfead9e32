#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class DataSet;
class DataSource;
class QButtonGroup;
class QComboBox;
class QWidget;

// A drop-down whose value is in none of its entries opens its list with nothing chosen, so that
// Enter there closes the list without choosing: the entry Qt puts the list's cursor on when it
// takes the focus is no choice of the user's. Arrow keys and clicks choose as always.
void OpenListWithoutChoice(QComboBox *box);

// Ties controls to fields of the current record: line edits (money boxes too), combo boxes,
// radio groups, check boxes, memo and rich edits, and picture labels. Typing starts editing;
// what a control holds is written to its field before a post. A read-only field gives a
// read-only cream control.
class DataBinder : public QObject
{
    Q_OBJECT
public:
    // A control with this property true stays read-only (and cream) whatever its field says:
    // its window decided so (rights, the dictionary).
    static constexpr char ReadOnlyProperty[] = "readOnlyControl";

    // Every control bound to a field carries the field's name here while it is bound (the form
    // printing prints it as a data-aware control).
    static constexpr char BoundFieldProperty[] = "boundField";
    static bool isBound(const QWidget *control);
    // Whether the control is bound and its data set is open.
    static bool boundSetOpen(const QWidget *control);
    // The caption of the label that names the control ("库存下限(&A)：" gives "库存下限"), or
    // empty: messages name a control as the user reads it.
    static QString buddyCaption(QWidget *control);

    explicit DataBinder(QObject *parent = nullptr);
    ~DataBinder() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }

    // QLineEdit, MoneyEdit, QComboBox, QCheckBox, QPlainTextEdit, QTextEdit or QLabel.
    void bind(QWidget *control, const QString &fieldName);
    // A radio group: the button with id i stands for values[i].
    void bind(QButtonGroup *group, const QString &fieldName, const QStringList &values);
    void unbindAll();

    // Shows the current record in every control (pending text is dropped).
    void load();
    // Writes pending control text to the fields; false (after a message, with the focus on
    // the control) when a value does not convert.
    bool writePending();

private:
    struct Binding {
        QPointer<QWidget> control;
        QPointer<QButtonGroup> group;
        QString field;
        QStringList values;
        bool dirty = false;
    };
    void loadOne(Binding &b);
    bool writeOne(Binding &b);
    void userChanged(Binding *b);
    void attachHook();
    Binding *findBinding(QObject *control);
    static void unmark(Binding &b);

    DataSource *m_source = nullptr;
    QPointer<DataSet> m_hooked;
    int m_hookId = 0;
    QList<Binding *> m_bindings;
    bool m_loading = false;
};
