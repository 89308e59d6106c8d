#pragma once
// The user's folders of a test: home, data, configuration and temporary
// folders made fresh inside a temporary folder and put in the environment
// for as long as the object lives, so that nothing the program writes "for
// the user" lands in a real user's files. Child processes started meanwhile
// inherit them.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace testing_support {

class TestUserFolders
{
public:
    TestUserFolders()
    {
        QDir raiz(m_dir.path());
        for (const char *pasta : {"home/.local/share", "home/.config", "tmp"})
            raiz.mkpath(QLatin1String(pasta));
        define("HOME", File(QStringLiteral("home")));
        define("XDG_DATA_HOME", File(QStringLiteral("home/.local/share")));
        define("XDG_CONFIG_HOME", File(QStringLiteral("home/.config")));
        define("TMPDIR", Temp());
    }
    ~TestUserFolders()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    TestUserFolders(const TestUserFolders &) = delete;
    TestUserFolders &operator=(const TestUserFolders &) = delete;

    QString Path() const { return m_dir.path(); }
    QString File(const QString &name) const { return m_dir.filePath(name); }
    // The temporary folder the program sees.
    QString Temp() const { return File(QStringLiteral("tmp")); }

private:
    void define(const char *name, const QString &value)
    {
        const std::optional<QByteArray> before = qEnvironmentVariableIsSet(name)
            ? std::optional<QByteArray>(qgetenv(name))
            : std::nullopt;
        m_saved.append({QByteArray(name), before});
        qputenv(name, QFile::encodeName(value));
    }

    QTemporaryDir m_dir;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

} // namespace testing_support
