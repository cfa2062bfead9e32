/*
 * Relays a DataSet's signals under its own, so views stay connected to one object while the set
 * behind it changes. setDataSet() moves the connections and then announces the switch.
 */
#include "platform/ui/DataSource.h"

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::DataSource(DataSet *ds, QObject *parent) : QObject(parent)
{
    setDataSet(ds);
}

void DataSource::setDataSet(DataSet *ds)
{
    if (m_ds == ds)
        return;
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    if (ds) {
        auto pass = [this](auto signal, auto ours) {
            connect(m_ds, signal, this, [this, ours](auto... args) {
                // Tested at each signal, so enabling or disabling needs no reconnecting.
                if (m_enabled)
                    Q_EMIT(this->*ours)(args...);
            });
        };
        pass(&DataSet::dataSetChanged, &DataSource::dataSetChanged);
        pass(&DataSet::recordChanged, &DataSource::recordChanged);
        pass(&DataSet::rowInserted, &DataSource::rowInserted);
        pass(&DataSet::rowRemoved, &DataSource::rowRemoved);
        pass(&DataSet::scrolled, &DataSource::scrolled);
        pass(&DataSet::stateChanged, &DataSource::stateChanged);
        pass(&DataSet::dataChanged, &DataSource::dataChanged);
        pass(&DataSet::fieldsChanged, &DataSource::fieldsChanged);
        // The QPointer is already null when destroyed arrives, so listeners find no set.
        connect(m_ds, &QObject::destroyed, this, [this] { Q_EMIT dataSetSwitched(); });
    }
    Q_EMIT dataSetSwitched();
}

void DataSource::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Makes views catch up on notices dropped while disabled.
    if (enabled)
        Q_EMIT dataSetChanged();
}
