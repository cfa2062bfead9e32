#pragma once

#include "platform/db/DataSet.h"

#include <QObject>
#include <QPointer>

// What data-aware views hang on: a data set that can be switched (the data form moves from
// the grid's set to its own), with the set's notices passed on. A disabled source passes
// nothing on.
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    explicit DataSource(DataSet *ds, QObject *parent = nullptr);

    DataSet *dataSet() const { return m_ds; }
    void setDataSet(DataSet *ds);

    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Typing into a bound control starts editing (the default).
    bool AutoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

Q_SIGNALS:
    void dataSetSwitched();             // another set (or none): rebuild everything
    void dataSetChanged();              // rows or layout changed
    void recordChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    void scrolled(int row);
    void stateChanged(DataSetState state);
    void dataChanged();                 // a post or delete reached the database
    void fieldsChanged();

private:
    QPointer<DataSet> m_ds;
    bool m_enabled = true;
    bool m_autoEdit = true;
};
