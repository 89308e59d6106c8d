// Files that hold a patient's data: written for the user alone (0600)
// whatever the umask and whatever was there before, never through a
// symbolic link, and in the temporary folder only inside the program's own
// private folder, which must be a real folder of this user.
#include "platform/sys/DurableFile.h"
#include "platform/sys/Exception.h"
#include "tests/support/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::TestUserFolders;

QByteArray Le(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Escreve(const QString &path, const QByteArray &data, int mode = 0644)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The file's permission bits (lstat: a link is not followed).
int Modo(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return S_ISREG(st.st_mode) ? int(st.st_mode & 07777) : -2;
}

QString Mensagem(const std::function<void()> &acao)
{
    try {
        acao();
    } catch (const std::exception &e) {
        return sys::MessageOf(e);
    }
    return QString();
}

// The umask of the process for the length of a test.
struct Umask
{
    explicit Umask(mode_t mask)
        : antes(::umask(mask))
    { }
    ~Umask() { ::umask(antes); }
    mode_t antes;
};

class PrivateFiles : public ::testing::Test
{
protected:
    TestUserFolders usuario;
    QTemporaryDir dir;
    QString File(const QString &nome) const { return dir.filePath(nome); }
};

} // namespace

// Under the loosest umask and over whatever the name held before, the
// file written privately is the user's alone, with the new contents.
TEST_F(PrivateFiles, AreTheUsersAloneWhateverTheUmaskAndWhatWasThere)
{
    const Umask solta(0);
    struct Caso
    {
        const char *nome;
        std::function<void(const QString &)> prepara; // what the name held
        std::function<QString(const QString &)> grava; // returns the file written
    };
    const auto privado = [](const QString &p) {
        sys::WriteFileDurably(p, "novo", {}, sys::Access::Private);
        return p;
    };
    const Caso casos[] = {
        {"novo, substituível", [](const QString &) {}, privado},
        {"sobre um arquivo de todos", [](const QString &p) { Escreve(p, "velho", 0666); }, privado},
        {"com sobra de uma gravação interrompida",
            [](const QString &p) { Escreve(p + ".novo", "sobra", 0666); }, privado},
        {"arquivo novo", [](const QString &) {},
            [](const QString &p) { return sys::CreateFileDurably(p, "novo"); }},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString p = File(QStringLiteral("registro%1.txt").arg(++n));
        c.prepara(p);
        const QString escrito = c.grava(p);
        EXPECT_EQ(escrito, p);
        EXPECT_EQ(Modo(escrito), 0600);
        EXPECT_EQ(Le(escrito), QByteArray("novo"));
        EXPECT_FALSE(QFileInfo::exists(p + ".novo"));
    }
    // Shared files keep the usual permissions.
    sys::WriteFileDurably(File(QStringLiteral("comum.txt")), "x");
    EXPECT_EQ(Modo(File(QStringLiteral("comum.txt"))), 0644);
}

// A symbolic link planted where the file goes is never written through:
// the file it points to keeps its contents.
TEST_F(PrivateFiles, NeverWriteThroughASymbolicLink)
{
    const QString alvo = File(QStringLiteral("alvo.txt"));
    struct Caso
    {
        const char *nome;
        QString link; // where the link is planted, relative to the file
        std::function<QString(const QString &)> grava;
        QString erro; // the refusal's reason; empty: written beside the link
        QString escrito; // the file written, relative to the file's name
    };
    const auto privado = [](const QString &p) {
        sys::WriteFileDurably(p, "novo", {}, sys::Access::Private);
        return p;
    };
    const auto comum = [](const QString &p) {
        sys::WriteFileDurably(p, "novo");
        return p;
    };
    const auto novo = [](const QString &p) { return sys::CreateFileDurably(p, "novo"); };
    const Caso casos[] = {
        {"link na sobra da gravação", ".novo", privado, "o caminho é um link simbólico", {}},
        {"link na sobra de um arquivo comum", ".novo", comum, "o caminho é um link simbólico", {}},
        // The new file takes the name: the link goes, its target stays.
        {"link no próprio nome", "", privado, {}, ""},
        {"link no nome de um arquivo novo", "", novo, {}, "-2"},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Escreve(alvo, "do outro usuário");
        const QString base = File(QStringLiteral("registro%1").arg(++n));
        const QString p = base + QStringLiteral(".txt");
        ASSERT_TRUE(QFile::link(alvo, p + c.link));
        QString escrito;
        const QString erro = Mensagem([&] { escrito = c.grava(p); });
        EXPECT_EQ(Le(alvo), QByteArray("do outro usuário"));
        if (!c.erro.isEmpty()) {
            EXPECT_EQ(erro, "Não foi possível gravar o arquivo \"" + p + "\": " + c.erro + ".");
            continue;
        }
        EXPECT_EQ(erro, QString());
        EXPECT_EQ(escrito, base + c.escrito + QStringLiteral(".txt"));
        EXPECT_EQ(Modo(escrito), 0600);
        EXPECT_EQ(Le(escrito), QByteArray("novo"));
    }
}

// A copy in the private folder is made new at its name under the loosest
// umask: whatever the name held (an earlier copy, a link, another name of
// another file) goes, the file or folder it led to keeps its contents, and
// the copy is the user's alone.
TEST_F(PrivateFiles, PrivateCopyIsMadeNewAtItsName)
{
    const Umask solta(0);
    const QString alvo = File(QStringLiteral("alvo.txt"));
    struct Caso
    {
        const char *nome;
        std::function<void(const QString &)> prepara; // what the name held
    };
    const Caso casos[] = {
        {"nada", [](const QString &) {}},
        {"cópia anterior aberta a todos", [](const QString &p) { Escreve(p, "velha", 0666); }},
        {"link para um arquivo", [&](const QString &p) { ASSERT_TRUE(QFile::link(alvo, p)); }},
        {"link para lugar nenhum",
            [&](const QString &p) { ASSERT_TRUE(QFile::link(File(QStringLiteral("nada")), p)); }},
        {"outro nome do mesmo arquivo",
            [&](const QString &p) {
                ASSERT_EQ(
                    ::link(QFile::encodeName(alvo).constData(), QFile::encodeName(p).constData()),
                    0);
            }},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Escreve(alvo, "do outro usuário", 0666);
        const QString p = File(QStringLiteral("Receita_%1_1.jpg").arg(++n));
        c.prepara(p);
        EXPECT_EQ(Mensagem([&] { sys::WriteFileDurably(p, "nova", {}, sys::Access::Private); }), QString());
        EXPECT_EQ(Modo(p), 0600);
        EXPECT_EQ(Le(p), QByteArray("nova"));
        EXPECT_EQ(Le(alvo), QByteArray("do outro usuário"));
        EXPECT_FALSE(QFileInfo::exists(File(QStringLiteral("nada"))));
        EXPECT_FALSE(QFileInfo::exists(p + ".novo"));
    }
}

// The program's folder inside the temporary folder: made for the user
// alone, tightened when it is the user's own but open to others, and
// refused when it is a link, a file, or someone else's.
TEST_F(PrivateFiles, PrivateTemporaryFolderIsARealFolderOfTheUserAlone)
{
    const QString privada
        = QDir(usuario.Temp()).filePath(QStringLiteral("tramela-%1").arg(geteuid()));
    const QString outra = File(QStringLiteral("outra"));
    ASSERT_TRUE(QDir().mkpath(outra));
    struct Caso
    {
        const char *nome;
        std::function<void()> prepara;
        QString erro; // empty: the folder is used
    };
    const Caso casos[] = {
        {"não existe", [] {}, {}},
        {"aberta a todos",
            [&] {
                ASSERT_TRUE(QDir().mkpath(privada));
                ASSERT_EQ(::chmod(QFile::encodeName(privada).constData(), 0777), 0);
            },
            {}},
        {"link para outra pasta", [&] { ASSERT_TRUE(QFile::link(outra, privada)); },
            "ela é um link simbólico"},
        {"arquivo no lugar", [&] { Escreve(privada, "x"); }, "um arquivo ocupa o lugar da pasta"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QFile::remove(privada);
        QDir(privada).removeRecursively();
        c.prepara();
        QString pasta;
        const QString erro = Mensagem([&] { pasta = sys::PrivateTempFolder(); });
        if (!c.erro.isEmpty()) {
            EXPECT_EQ(erro,
                "A pasta temporária \"" + privada
                    + "\" não pode guardar dados do "
                      "programa: "
                    + c.erro + ".");
            continue;
        }
        EXPECT_EQ(erro, QString());
        EXPECT_EQ(pasta, privada);
        struct stat st = {};
        ASSERT_EQ(::lstat(QFile::encodeName(privada).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    // A record meant for it then goes nowhere near the link's target.
    QFile::remove(privada);
    QDir(privada).removeRecursively();
    ASSERT_TRUE(QFile::link(outra, privada));
    QStringList erros;
    const QString lugar = sys::WriteToFirstPlace(
        {QDir(privada).filePath(QStringLiteral("VendasNaoGravadas/venda.txt"))},
        [](const QString &p) { sys::CreateFileDurably(p, "venda"); }, &erros);
    EXPECT_EQ(lugar, QString());
    EXPECT_EQ(erros,
        QStringList {"A pasta temporária \"" + privada
            + "\" não pode guardar dados do programa: ela é um link simbólico."});
    EXPECT_EQ(QDir(outra).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Another user made the folder first (for instance to read what the
// program leaves there): it is not used.
TEST_F(PrivateFiles, PrivateTemporaryFolderOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QString privada
        = QDir(usuario.Temp()).filePath(QStringLiteral("tramela-%1").arg(geteuid()));
    ASSERT_TRUE(QDir().mkpath(privada));
    ASSERT_EQ(::chmod(QFile::encodeName(privada).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(privada).constData(), 54321, 54321), 0);
    EXPECT_EQ(Mensagem([] { sys::PrivateTempFolder(); }),
        "A pasta temporária \"" + privada
            + "\" não pode guardar dados do programa: ela pertence a outro usuário.");
    QStringList erros;
    EXPECT_EQ(sys::WriteToFirstPlace(
                  {QDir(privada).filePath(QStringLiteral("venda.txt"))},
                  [](const QString &p) { sys::CreateFileDurably(p, "venda"); }, &erros),
        QString());
    EXPECT_FALSE(QFileInfo::exists(QDir(privada).filePath(QStringLiteral("venda.txt"))));
}

// The places of a record that must not be lost: its own, the user's data
// folder, and the private folder inside the temporary folder (never the
// temporary folder itself); the folders made for the last two are the
// user's alone.
TEST_F(PrivateFiles, PlacesToKeepEndInsideThePrivateFolder)
{
    const Umask solta(0);
    const QStringList lugares = sys::PlacesToKeep(File(QStringLiteral("proprio/venda.txt")),
        QStringLiteral("Vendas/venda.txt"), QStringLiteral("Vendas/venda.txt"));
    const QString privada
        = QDir(usuario.Temp()).filePath(QStringLiteral("tramela-%1").arg(geteuid()));
    ASSERT_EQ(lugares.size(), 3);
    EXPECT_EQ(lugares[0], File(QStringLiteral("proprio/venda.txt")));
    EXPECT_TRUE(lugares[1].startsWith(usuario.Path() + QStringLiteral("/home/.local/share/")))
        << lugares[1].toStdString();
    EXPECT_TRUE(lugares[1].endsWith(QStringLiteral("/Vendas/venda.txt")));
    EXPECT_EQ(lugares[2], privada + QStringLiteral("/Vendas/venda.txt"));
    // The first two refuse (a file holds their folder's name): the record
    // goes to the private folder, made for the user alone.
    Escreve(File(QStringLiteral("proprio")), "x");
    QDir().mkpath(QFileInfo(QFileInfo(lugares[1]).absolutePath()).absolutePath());
    Escreve(QFileInfo(lugares[1]).absolutePath(), "x");
    QStringList erros;
    const QString lugar = sys::WriteToFirstPlace(
        lugares, [](const QString &p) { sys::CreateFileDurably(p, "venda"); }, &erros);
    EXPECT_EQ(lugar, lugares[2]);
    EXPECT_EQ(erros.size(), 2);
    EXPECT_EQ(Modo(lugar), 0600);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(privada + QStringLiteral("/Vendas")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}
