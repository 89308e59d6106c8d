#pragma once
// The in-memory data set (the counter window's item list): the same API as
// the file table over storage that lives only while the data set does.
#include "platform/db/DataSet.h"

namespace db {

class TClientDataSet : public TDataSet
{
    Q_OBJECT
public:
    explicit TClientDataSet(QObject *owner = nullptr);
    ~TClientDataSet() override;

    QString DisplayName() const override;
    // Builds the (empty) storage from FieldDefs, or from the persistent
    // fields when FieldDefs is empty, plus IndexDefs, and opens the data
    // set. Any former rows are gone and the auto-increment counter starts
    // again at 1.
    void CreateDataSet();

protected:
    sqlite3 *OpenStorage() override;
    void CloseStorage(sqlite3 *handle) override;
    QString StorageTableName() const override { return QStringLiteral("Dados"); }

private:
    void buildStorage();
    sqlite3 *m_memory = nullptr; // lives until the next CreateDataSet
};

} // namespace db
