// The case-insensitive order of the engine's indexes: Portuguese letters
// with accents fold like the others, and the order reads like a dictionary.
#include "platform/db/Sql.h"
#include "tests/db/DbTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Passes UTF-8 bytes with their byte lengths to CompareCi and reduces its answer to -1, 0 or 1, so
// each case can state only the sign.
int Cmp(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const int c = db::detail::CompareCi(x.constData(), int(x.size()), y.constData(), int(y.size()));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

TEST(Collation, CasesAndAccents)
{
    struct Case
    {
        const char *a;
        const char *b;
        int expected;
    };
    // Each case is checked in both directions, so the order must also be antisymmetric.
    const Case cases[] = {
        {"ÁGUA", "água", 0},
        {"AÇÃO", "ação", 0},
        {"JOSÉ", "josé", 0},
        {"ÂNGELA", "ângela", 0},
        {"Ñ", "ñ", 0},
        {"AGUA", "ÁGUA", -1}, // equal letters: the plain one first
        {"ÁGUA", "AGUAS", -1}, // letters decide before accents
        {"ação", "acao", 1},
        {"ÇARLA", "CARLOS", -1},
        {"ZÉ", "zeca", -1},
        {"", "A", -1},
        {"ABC", "AB", 1},
        {"a", "B", -1}, // letters, not code units: "a" < "B"
        {"Zebra", "ábaco", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Cmp(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
            << c.a << " / " << c.b;
        EXPECT_EQ(Cmp(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.expected)
            << c.b << " / " << c.a;
    }
}

TEST(Collation, UniqueCaseInsensitiveIndexRefusesAccentedCaseTwins)
{
    dbtest::Folder f;
    db::TTable *t = f.Table("Medicamentos", [](db::TDataSet &d) {
        d.FieldDefs().Clear();
        d.FieldDefs().Add("Nome", db::ftString, 65, true);
        d.IndexDefs().Clear();
        // A unique case-insensitive index is the constraint that the second Post runs into.
        d.IndexDefs().Add("IndNome", "Nome", db::ixCaseInsensitive | db::ixUnique);
    });
    t->Open();
    t->Append();
    t->FieldByName("Nome")->SetAsString(QStringLiteral("ÁGUA OXIGENADA"));
    t->Post();
    t->Append();
    t->FieldByName("Nome")->SetAsString(QStringLiteral("água oxigenada"));
    // "água oxigenada" folds to the same key as "ÁGUA OXIGENADA", so Post raises EKeyViolation.
    // Cancel drops the refused row so the next Append starts clean.
    EXPECT_THROW(t->Post(), db::EKeyViolation);
    t->Cancel();
    t->Append();
    t->FieldByName("Nome")->SetAsString(QStringLiteral("AGUA OXIGENADA")); // no accent: another key
    t->Post();
    // Two rows: the accented one and the plain "AGUA" one, which is a separate key.
    EXPECT_EQ(t->RecordCount(), 2);
    EXPECT_TRUE(t->Locate("Nome", QStringLiteral("água oxigenada"), db::loCaseInsensitive));
    // The case-insensitive Locate lands on the accented uppercase row.
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), QStringLiteral("ÁGUA OXIGENADA"));
}
