// Backup files whose only damage is one the authentication alone can see:
// a flipped bit in one block's tag (every block in turn) or in the closing
// record's, a changed letter of the description in the clear, a table whose
// heading says it ends a block earlier with that block taken out; and files
// cut at every block boundary, just before the closing record and inside
// it. Every one is refused with its reason, and the folder is left exactly
// as it was: the same files, byte for byte.
#include "platform/db/Backup.h"
#include "tests/db/DbTestUtil.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace dbtest;

namespace {

const QStringList Tables {"Pacientes", "Autorizacoes"};
const QString Description = QStringLiteral("Cópia Segurança Tramela");
constexpr int PageSize = 4096;

quint32 U32At(const QByteArray &b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

quint64 U64At(const QByteArray &b, qsizetype at)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

void SetU64At(QByteArray &b, qsizetype at, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

// Where things are in a backup file, read from its own bytes.
struct Layout
{
    qsizetype descriptionAt = 0; // its first byte
    QList<qsizetype> sizeAt;     // each table's size field
    QList<quint64> sizes;
    quint32 pagesPerBlock = 0;
    QList<qsizetype> blockAt; // each block record (its length field)
    QList<int> blockTable;    // the table each block belongs to
    qsizetype closingAt = 0;
};

Layout Parse(const QByteArray &b)
{
    Layout l;
    qsizetype at = 12 + 4; // magic, version
    const quint32 description = U32At(b, at);
    l.descriptionAt = at + 4;
    at += 4 + description + 8; // text, created
    const quint32 count = U32At(b, at);
    at += 4;
    for (quint32 i = 0; i < count; ++i) {
        at += 4 + U32At(b, at); // name
        l.sizeAt << at;
        l.sizes << U64At(b, at);
        at += 8 + 16; // size, salt
    }
    l.pagesPerBlock = U32At(b, at);
    at += 4 + 16 + 16; // pages per block, salt, key check
    const quint64 blockBytes = quint64(l.pagesPerBlock) * PageSize;
    for (int t = 0; t < l.sizes.size(); ++t)
        for (quint64 done = 0; done < l.sizes[t]; done += blockBytes) {
            l.blockAt << at;
            l.blockTable << t;
            at += 4 + U32At(b, at);
        }
    l.closingAt = at;
    return l;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file of the folder with a hash of its bytes.
QStringList Snapshot(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().endsWith(QLatin1String(".bkp")))
            continue;
        out << it.fileName() + QLatin1Char(' ')
                + QString::fromLatin1(
                    QCryptographicHash::hash(ReadAll(it.filePath()), QCryptographicHash::Sha256)
                        .toHex());
    }
    out.sort();
    return out;
}

struct BackupTags : ::testing::Test
{
    Folder f;
    QByteArray good;
    Layout layout;

    void SetUp() override
    {
        db::TTable *pac = f.Table("Pacientes", DefPacientes);
        db::TTable *aut = f.Table("Autorizacoes", DefAutorizacoes);
        // Patients with long notes make a table of several blocks.
        pac->Open();
        quint32 seed = 25;
        for (int i = 0; i < 300; ++i) {
            QString notes(8000, QLatin1Char(' '));
            for (QChar &c : notes) {
                seed = seed * 1103515245u + 12345u;
                c = QLatin1Char(char('A' + (seed >> 16) % 26));
            }
            pac->Append();
            pac->FieldByName("CPF")->SetAsString(QStringLiteral("%1").arg(i, 11, 10, QLatin1Char('0')));
            pac->FieldByName("Nome")->SetAsString(QStringLiteral("PACIENTE %1").arg(i));
            pac->FieldByName("Observacoes")->SetAsString(notes);
            pac->Post();
        }
        pac->Close();
        aut->Open();
        for (int i = 0; i < 200; ++i) {
            aut->Append();
            aut->FieldByName("Nro_Autorizacao")->SetAsString(QString::number(i));
            aut->Post();
        }
        aut->Close();
        f.database.Backup(f.Path("Tramela.bkp"), Description, 6, Tables);
        good = ReadAll(f.Path("Tramela.bkp"));
        layout = Parse(good);

        // The tables change after the backup, so a restore would show.
        pac->Open();
        AddPaciente(*pac, "99999999999", "DEPOIS DA COPIA");
        pac->Close();
        aut->EmptyTable();
    }

    // Restores `bytes`; the message of the refusal, or "" when it was taken.
    QString Refusal(const QByteArray &bytes)
    {
        const QString file = f.Path("danificada.bkp");
        QFile w(file);
        if (!w.open(QIODevice::WriteOnly) || w.write(bytes) != bytes.size())
            return QStringLiteral("(could not write the file)");
        w.close();
        try {
            f.database.Restore(file, Tables);
        } catch (const db::EDatabaseError &e) {
            return e.Message();
        }
        return QString();
    }
};

} // namespace

TEST_F(BackupTags, TheSoundFileIsReadAsLaidOutAndRestores)
{
    // The layout the cases below rely on.
    ASSERT_EQ(layout.sizes.size(), 2);
    EXPECT_GE(layout.blockAt.size(), 4) << "the patients' table must take several blocks";
    EXPECT_EQ(layout.blockTable.count(0), 3);
    EXPECT_EQ(good.mid(layout.descriptionAt, Description.toUtf8().size()), Description.toUtf8());
    EXPECT_EQ(U32At(good, layout.closingAt), 16u);
    EXPECT_EQ(layout.closingAt + 4 + 16, good.size());
    const QString message = Refusal(good);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    db::TTable *pac = f.tables[0].get();
    pac->Open();
    EXPECT_EQ(pac->RecordCount(), 300);
    pac->Close();
}

TEST_F(BackupTags, OnlyTheAuthenticationSeesTheseAndEachIsRefusedWithNothingTouched)
{
    struct Case
    {
        std::string name;
        QByteArray bytes;
        QString reason; // the part of the message that says why
    };
    QList<Case> cases;
    // A flipped bit in each block's tag: the data itself is intact.
    for (int b = 0; b < layout.blockAt.size(); ++b) {
        QByteArray x = good;
        const qsizetype next = b + 1 < layout.blockAt.size() ? layout.blockAt[b + 1] : layout.closingAt;
        const qsizetype at = next - 16 + (b * 5) % 16;
        x[at] = char(x[at] ^ (1 << (b % 8)));
        cases.append({"tag of block " + std::to_string(b), x,
            QStringLiteral("a tabela %1 não confere com a verificação").arg(Tables[layout.blockTable[b]])});
    }
    {
        QByteArray x = good;
        x[good.size() - 3] = char(x[good.size() - 3] ^ 0x10);
        cases.append({"tag of the closing record", x, QStringLiteral("a verificação do arquivo não confere")});
    }
    {
        // "Tramela" becomes "Tramelo": same length, every block as it was.
        QByteArray x = good;
        const qsizetype at = layout.descriptionAt + Description.toUtf8().size() - 1;
        ASSERT_EQ(x[at], 'a');
        x[at] = 'o';
        cases.append({"description", x, QStringLiteral("a tabela Pacientes não confere com a verificação")});
    }
    {
        // The patients' table one block shorter, its last block taken out:
        // every remaining block is sound, only the heading they are bound to
        // has changed.
        const int last = int(layout.blockTable.lastIndexOf(0));
        ASSERT_GT(last, 0);
        QByteArray x = good.left(layout.blockAt[last]) + good.mid(layout.blockAt[last + 1]);
        SetU64At(x, layout.sizeAt[0], quint64(last) * layout.pagesPerBlock * PageSize);
        cases.append({"patients' table a block shorter", x,
            QStringLiteral("a tabela Pacientes não confere com a verificação")});
    }
    // Cut at each block boundary (the first just after the heading, the last
    // just before the closing record) and inside the closing record.
    for (int b = 0; b < layout.blockAt.size(); ++b)
        cases.append({"cut before block " + std::to_string(b), good.left(layout.blockAt[b]),
            QStringLiteral("o arquivo termina antes do fim")});
    cases.append({"cut before the closing record", good.left(layout.closingAt),
        QStringLiteral("o arquivo termina antes do fim")});
    for (const int keep : {4, 19})
        cases.append({"cut inside the closing record", good.left(layout.closingAt + keep),
            QStringLiteral("o arquivo termina antes do fim")});

    const QStringList before = Snapshot(f.dir.path());
    ASSERT_EQ(before.size(), 2) << before.join(", ").toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = Refusal(c.bytes);
        EXPECT_FALSE(message.isEmpty()) << "restored";
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral(" Nenhuma tabela foi alterada.")))
            << message.toStdString();
        EXPECT_EQ(Snapshot(f.dir.path()), before);
    }
    // And the sound file still goes through.
    EXPECT_EQ(Refusal(good), QString());
    EXPECT_NE(Snapshot(f.dir.path()), before);
}
