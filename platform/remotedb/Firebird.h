#pragma once
// Queries of a remote Firebird server through the Firebird client library:
// a connection that attaches on demand and a parameterised query whose rows
// are held as a read-only data set.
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

class TQuery;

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
    friend class TQuery;
    void attachQuery(TQuery *query);
    void detachQuery(TQuery *query);

    ConnectionSettings m_settings;
    bool m_explicit = false;
    bool m_useMetadata = true;
    int m_connectTimeout = 15;
    std::unique_ptr<Private> m_d;
    std::vector<TQuery *> m_queries;
};

// A column of a query's result.
struct TColumn
{
    QString name; // alias as the statement names it
    int type = 0; // QMetaType id of the values
    int size = 0; // characters for texts, 0 otherwise
    bool required = false;
};

class TQuery : public QObject
{
    Q_OBJECT
public:
    explicit TQuery(QObject *parent = nullptr);
    ~TQuery() override;

    TConnection *Connection() const { return m_connection; }
    void SetConnection(TConnection *connection);

    // Statement with named parameters (":NAME"); setting it closes the
    // query and forgets the prepared statement and the parameter values.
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

    // Runs the statement and keeps every row; the first row is current.
    void Open();
    void Close();
    bool Active() const { return m_active; }

    // Navigation over the rows held.
    int RecordCount() const { return int(m_rows.size()); }
    int RecNo() const { return m_active && !m_rows.empty() ? m_current + 1 : 0; }
    void SetRecNo(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return m_rows.empty(); }

    const std::vector<TColumn> &Columns() const { return m_columns; }
    int ColumnIndex(const QString &name) const; // -1 when unknown
    // Value of a column in the current row (null QVariant when none).
    QVariant Value(int column) const;
    QVariant Value(const QString &name) const;
    QString AsString(const QString &name) const;
    // Value of any row (for grids).
    QVariant Value(int row, int column) const;

signals:
    // The rows were replaced (open, close).
    void DataChanged();
    // The current row moved.
    void CurrentChanged();

private:
    friend class TConnection;
    struct Statement;
    void requireActive() const;
    void moveTo(int row);

    TConnection *m_connection = nullptr;
    QString m_sql;
    QString m_serverSql; // the statement with "?" for each parameter
    QStringList m_paramNames;
    std::vector<int> m_paramOrder; // position -> index in m_paramNames
    std::vector<QVariant> m_paramValues;
    std::unique_ptr<Statement> m_statement;
    bool m_active = false;
    std::vector<TColumn> m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    int m_current = 0;
    bool m_eof = true;
    bool m_bof = true;
};

// Replaces each ":NAME" outside quotes and comments by "?"; `order`
// receives the name of every placeholder in order.
QString TranslateNamedParams(const QString &sql, QStringList *order);

} // namespace remotedb
