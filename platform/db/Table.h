#pragma once
// The file table component: one encrypted table file in the database's
// folder, with create, restructure, repair, flush and export.
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"

#include <functional>

namespace db {

struct TExportOptions;

// Step text and percent done (0..100) of a repair.
using TRepairProgressEvent = std::function<void(const QString &step, int percent)>;

class TTable : public TDataSet
{
    Q_OBJECT
public:
    explicit TTable(QObject *owner = nullptr);
    ~TTable() override;

    TDatabase *Database() const { return m_database; }
    void SetDatabase(TDatabase *database);
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString &name);
    QString DisplayName() const override { return m_tableName; }
    QString FileName() const;

    // The table's file exists.
    bool Exists() const;
    // Creates the file from FieldDefs/IndexDefs, encrypted with the
    // database's password; throws when it exists already.
    void CreateTable();
    // Brings an existing file to the engine's current format (checks that
    // it opens and marks its format version).
    void UpgradeTable();
    // Restructures the file to FieldDefs/IndexDefs: fields that keep their
    // name keep their data (converted to the new type, texts cut to the new
    // size); new fields are empty; the stored order of rows is kept. All or
    // nothing: a key the data violates raises and changes nothing.
    void AlterTable();
    // Checks the file and rebuilds its indexes; a damaged file is rebuilt
    // with every row SQLite can still read (the damaged file is kept beside
    // it as "<table>.tdb.danificado"). Returns false when damage was found.
    bool RepairTable(bool forceIndexRebuild = true);
    TRepairProgressEvent OnRepairProgress;
    // Deletes every row (the table may be open or closed).
    void EmptyTable();
    // Removes the file (the table must be closed).
    void DeleteTable();
    // Puts every posted row on the disk now (rows are committed at each
    // post; this waits for the disk to hold them).
    void FlushBuffers();
    // Syncs to disk after every post and delete (as FlushBuffers).
    bool FlushOnPost() const { return m_flushOnPost; }
    void SetFlushOnPost(bool on) { m_flushOnPost = on; }

    // Writes the rows the table presents (order, filter) as delimited
    // text; see Export.h.
    void ExportTable(const QString &fileName, const TExportOptions &options);

protected:
    sqlite3 *OpenStorage() override;
    void CloseStorage(sqlite3 *handle) override;
    QString StorageTableName() const override { return m_tableName; }
    void AfterWrite() override;
    void AfterCommit() override;

private:
    friend class TDatabase;
    TDatabase *requireDatabase() const;
    // RepairTable's steps for a damaged file.
    void repairDefs(sqlite3 *damaged, TFieldDefs &fields, TIndexDefs &indexes) const;
    void replaceDamagedFile(const QString &path, const QString &repairedPath);
    TDatabase *m_database = nullptr;
    QString m_tableName;
    bool m_flushOnPost = false;
    bool m_flushHeld = false; // a flush asked for inside a transaction
    bool m_folderSynced = false; // the folder entry of the write-ahead log is on disk
};

} // namespace db
