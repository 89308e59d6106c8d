/*
 * Wires a data set to its controls in two stages: TDataSource listens to one data set and passes
 * its signals on only while it is enabled and the data set's controls are not disabled, and
 * TFieldDataLink listens to one data source and turns every relevant signal into a single
 * callback. Each setter breaks its old connections before making new ones, so a listener never
 * hears from two senders at once. Each setter ends with one notification, so a control re-reads
 * after any rewiring.
 */
#include "platform/ui/DbDataSource.h"

namespace ui {

TDataSource::TDataSource(QObject *owner)
    : QObject(owner)
{ }

TDataSource::TDataSource(db::TDataSet *dataSet, QObject *owner)
    : QObject(owner)
{
    SetDataSet(dataSet);
}

void TDataSource::SetDataSet(db::TDataSet *dataSet)
{
    // Setting the same data set again neither reconnects nor emits.
    if (m_dataSet == dataSet)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        // While the data set's controls are disabled the engine holds its
        // signals back and sends one DataSetChanged when they are enabled.
        m_connections << connect(dataSet, &db::TDataSet::DataSetChanged, this, [this] {
            relay(&TDataSource::DataChanged);
        }) << connect(dataSet, &db::TDataSet::Scrolled, this, [this] {
            relay(&TDataSource::Scrolled);
        }) << connect(dataSet, &db::TDataSet::StateChanged, this, [this] {
            relay(&TDataSource::StateChanged);
        }) << connect(dataSet, &db::TDataSet::RecordChanged, this, [this](db::TField *field) {
            // This signal carries a field, so it cannot go through relay and checks the same
            // conditions inline.
            if (m_enabled && !m_dataSet->ControlsDisabled())
                emit RecordChanged(field);
        }) << connect(dataSet, &QObject::destroyed, this, [this] {
            // The sender is going away, so the connections are only forgotten; DataChanged tells
            // controls to re-read, and they now find no data set.
            m_connections.clear();
            emit DataChanged();
        });
    }
    // Emitted for a null data set too, so linked controls blank.
    emit DataChanged();
}

void TDataSource::relay(void (TDataSource::*signal)())
{
    // A missing data set, whether never set or already destroyed, sends nothing.
    if (m_enabled && m_dataSet && !m_dataSet->ControlsDisabled())
        emit(this->*signal)();
}

void TDataSource::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Enabling or disabling flips what State reports, so every control must re-read.
    emit DataChanged();
}

db::TDataSetState TDataSource::State() const
{
    // Example: a disabled source over an open data set reports dsInactive, so IsActive is false
    // and every link's Field() returns nullptr.
    if (!m_enabled || !m_dataSet)
        return db::dsInactive;
    return m_dataSet->State();
}

TFieldDataLink::TFieldDataLink(std::function<void()> changed, QObject *owner)
    : QObject(owner)
    , m_changed(std::move(changed))
{ }

void TFieldDataLink::SetDataSource(TDataSource *dataSource)
{
    if (m_dataSource == dataSource)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataSource = dataSource;
    if (dataSource) {
        m_connections << connect(
            dataSource, &TDataSource::DataChanged, this, &TFieldDataLink::notify)
                      << connect(dataSource, &TDataSource::Scrolled, this, &TFieldDataLink::notify)
                      << connect(
                             dataSource, &TDataSource::StateChanged, this, &TFieldDataLink::notify)
                      << connect(dataSource, &TDataSource::RecordChanged, this,
                             [this](db::TField *field) {
                                 // A null field means several fields changed, so every link
                                 // refreshes; otherwise only the link whose field changed does.
                                 if (!field || field == Field())
                                     notify();
                             })
                      << connect(dataSource, &QObject::destroyed, this, [this] {
                             m_connections.clear();
                             notify();
                         });
    }
    notify();
}

void TFieldDataLink::SetFieldName(const QString &fieldName)
{
    m_fieldName = fieldName;
    // Notifies even when the name is unchanged.
    notify();
}

db::TField *TFieldDataLink::Field() const
{
    // Even past these checks FindField may return nullptr for a name the data set lacks.
    if (!m_dataSource || !m_dataSource->IsActive() || m_fieldName.isEmpty())
        return nullptr;
    return m_dataSource->DataSet()->FindField(m_fieldName);
}

void TFieldDataLink::notify()
{
    // A link built with an empty callback notifies nothing.
    if (m_changed)
        m_changed();
}

} // namespace ui
