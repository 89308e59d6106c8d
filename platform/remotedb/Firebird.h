#pragma once
// Queries of a remote Firebird server through the Firebird client library:
// a connection that attaches on demand and a parameterised query whose rows
// are held as a read-only data set.
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Exception.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace remotedb {

// Failure reported by the Firebird client or server. Message() is the
// Portuguese text shown to the user; ServerText() keeps the server's words.
class EDatabaseError : public sys::Exception
{
public:
    EDatabaseError(QString message, QString serverText = {}, long gdsCode = 0)
        : sys::Exception(std::move(message))
        , m_serverText(std::move(serverText))
        , m_gdsCode(gdsCode)
    { }
    const QString &ServerText() const noexcept { return m_serverText; }
    long GdsCode() const noexcept { return m_gdsCode; }

private:
    QString m_serverText;
    long m_gdsCode;
};

// Where the connection's settings come from when none were set in code:
// section "BancoRemoto" of the installation settings file.
struct ConnectionSettings
{
    QString host; // "Servidor": empty opens the database path locally
    int port = 0; // "Porta": 0 is the protocol's default (3050)
    QString database; // "Banco": path or alias of the database on the server
    QString user; // "Usuario"
    QString password; // "Senha"
};
ConnectionSettings InstallationConnectionSettings();

class TStatement;

class TConnection : public QObject
{
    Q_OBJECT
public:
    explicit TConnection(QObject *parent = nullptr);
    ~TConnection() override;

    // Any setter fixes the settings in code; otherwise Connect() reads them
    // from the installation settings every time it attaches.
    QString HostName() const { return m_settings.host; }
    void SetHostName(const QString &host);
    int Port() const { return m_settings.port; }
    void SetPort(int port);
    QString Database() const { return m_settings.database; }
    void SetDatabase(const QString &database);
    QString User() const { return m_settings.user; }
    void SetUser(const QString &user);
    QString Password() const { return m_settings.password; }
    void SetPassword(const QString &password);
    void SetSettings(const ConnectionSettings &settings);
    // Back to the installation settings.
    void UseInstallationSettings();

    // Seconds the client waits for the server to answer the attach.
    int ConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(int seconds) { m_connectTimeout = seconds; }

    // Kept for callers that switch the metadata lookup off before
    // connecting; this layer never looks metadata up on its own.
    bool UseMetadata() const { return m_useMetadata; }
    void SetUseMetadata(bool on) { m_useMetadata = on; }

    bool Connected() const;
    void Connect();
    void Disconnect();

    // Runs one statement in a transaction of its own and commits it
    // (schema changes, inserts); no parameters, no rows.
    void ExecuteDirect(const QString &sql);

    // Creates an empty database file (UTF8 by default) and leaves nothing
    // attached; used to set up local databases, tests among them.
    static void CreateDatabase(const QString &path, const QString &user = QStringLiteral("SYSDBA"),
        const QString &password = {});

    // The text the client builds to reach the database ("host/port:path").
    QString ConnectionString() const;

    struct Private;
    Private *d() const { return m_d.get(); }

private:
    friend class TStatement;
    void attachStatement(TStatement *statement);
    void detachStatement(TStatement *statement);

    ConnectionSettings m_settings;
    bool m_explicit = false;
    bool m_useMetadata = true;
    int m_connectTimeout = 15;
    std::unique_ptr<Private> m_d;
    std::vector<TStatement *> m_statements;
};

// A column of a statement's result.
struct TColumn
{
    QString name; // alias as the statement names it
    int type = 0; // QMetaType id of the values
    int size = 0; // characters for texts, 0 otherwise
    bool required = false;
    db::TFieldType fieldType = db::ftString; // the table engine's type for it
};

// A prepared statement with named parameters (":NAME") whose Execute keeps
// every row of the result.
class TStatement
{
public:
    TStatement();
    ~TStatement();
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    TConnection *Connection() const { return m_connection; }
    void SetConnection(TConnection *connection);

    // Setting the statement forgets the prepared one, the parameter values
    // and the rows.
    QString SQL() const { return m_sql; }
    void SetSQL(const QString &sql);
    // Parameter names in order of first appearance.
    QStringList ParamNames() const { return m_paramNames; }
    // Unknown names raise an error naming the parameter.
    void SetParam(const QString &name, const QVariant &value);
    QVariant Param(const QString &name) const;

    // Prepares the statement on the server (connecting first when needed).
    void Prepare();
    bool Prepared() const;
    void Unprepare();

    // Runs the statement in a read-only transaction and keeps every row.
    void Execute();
    void ClearRows() { m_rows.clear(); }
    const std::vector<TColumn> &Columns() const { return m_columns; }
    const std::vector<std::vector<QVariant>> &Rows() const { return m_rows; }
    int ColumnIndex(const QString &name) const; // -1 when unknown

private:
    friend class TConnection;
    struct Handle;

    TConnection *m_connection = nullptr;
    QString m_sql;
    QString m_serverSql; // the statement with "?" for each parameter
    QStringList m_paramNames;
    std::vector<int> m_paramOrder; // position -> index in m_paramNames
    std::vector<QVariant> m_paramValues;
    std::unique_ptr<Handle> m_handle;
    std::vector<TColumn> m_columns;
    std::vector<std::vector<QVariant>> m_rows;
};

// The query component: a statement whose rows are a read-only data set of
// the table engine (grids, Locate, FieldByName, navigation). Fields made
// with AddField before the first Open are persistent: they take the
// result's column of the same name and keep their display settings; the
// other columns are then left out. Without them every column is a field.
class TQuery : public db::TClientDataSet
{
public:
    explicit TQuery(QObject *owner = nullptr);
    ~TQuery() override;

    QString DisplayName() const override;

    TConnection *Connection() const { return m_statement.Connection(); }
    void SetConnection(TConnection *connection);

    // Setting the statement closes the query.
    QString SQL() const { return m_statement.SQL(); }
    void SetSQL(const QString &sql);
    QStringList ParamNames() const { return m_statement.ParamNames(); }
    void SetParam(const QString &name, const QVariant &value);
    QVariant Param(const QString &name) const { return m_statement.Param(name); }

    void Prepare() { m_statement.Prepare(); }
    bool Prepared() const { return m_statement.Prepared(); }
    void Unprepare() { m_statement.Unprepare(); }

    // Runs the statement and presents its rows, the first one current.
    // (Close is the data set's.)
    void Open();

private:
    void load();
    void refuseChange(db::TDataSet *);

    TStatement m_statement;
    bool m_loading = false;
};

// Replaces each ":NAME" outside quotes and comments by "?"; `order`
// receives the name of every placeholder in order.
QString TranslateNamedParams(const QString &sql, QStringList *order);

} // namespace remotedb
