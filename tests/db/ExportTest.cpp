// Export to delimited text with the consultation window's parameters.
#include "platform/db/Export.h"
#include "tests/db/DbTestUtil.h"
#include "tests/support/FilhoDiscoCheio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace dbtest;

// Two rows go out with every field, no header line and a bar as the delimiter. The second row sets
// only its number, so its other 23 fields come out empty.
TEST(Export, AutorizacoesWithTheConsultationParameters)
{
    Folder f;
    db::TTable *t = f.Table("Autorizacoes", DefAutorizacoes);
    t->Open();
    t->Append();
    t->FieldByName("Nro_Autorizacao")->SetAsString("123456789012345");
    // The name holds the delimiter and quotes, so it must come out quoted, with each inner quote
    // doubled.
    t->FieldByName("Nome_Paciente")->SetAsString("ANA | \"ZEZA\"");
    t->FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 1, 5));
    t->FieldByName("Tipo")->SetAsString(QStringLiteral("Autorização"));
    t->FieldByName("Qtd_Autorizada")->SetAsInteger(30);
    // 12.3 comes out as 12.30 and 0.0025 as 0.0025: money gets at least two decimals and keeps any
    // further ones it holds.
    t->FieldByName("Valor_MS")->SetAsCurrency(Currency::FromString("12.3"));
    t->FieldByName("Valor_Paciente")->SetAsCurrency(Currency::FromString("0.0025"));
    t->Post();
    t->Append();
    t->FieldByName("Nro_Autorizacao")->SetAsString("2");
    t->Post();
    // Both rows pass this filter. Locate leaves the cursor on the second row, so the check after
    // the export can tell that the cursor was put back there.
    t->SetFilter("Nro_Autorizacao <> '999'");
    t->SetFiltered(true);
    t->Locate("Nro_Autorizacao", "2");

    db::TExportOptions o;
    o.Delimiter = '|';
    o.WithHeaders = false;
    // yyyymmdd turns 5 January 2024 into 20240105.
    o.DateFormat = "yyyymmdd";
    o.TimeFormat = "hh:mm:ss.zzz ampm";
    o.DecimalSeparator = '.';
    const QString out = f.Path("Autorizacoes.txt");
    t->ExportTable(out, o);
    EXPECT_EQ(t->FieldByName("Nro_Autorizacao")->AsString(), "2"); // cursor back

    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each line ends with CR LF, so splitting two lines on it gives three parts with an empty last
    // one. Without the final line break there would be only two parts.
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], "");
    // 24 fields need 23 bars, but the quoted name carries one more, hence the minus one.
    EXPECT_EQ(lines[0].count('|') - 1, 23); // 24 fields (a bar inside the quoted name)
    EXPECT_EQ(lines[0],
        QStringLiteral("123456789012345|||\"ANA | "
                       "\"\"ZEZA\"\"\"|20240105|Autorização|||30||12.30|0.0025||||||||||||"));
    EXPECT_EQ(lines[1], "2|||||||||||||||||||||||"); // 24 fields, empty ones empty
}

// With Fields set, only the named columns go out, in that order, under a header line of their
// names. The comma separator gives 1234,50 and dd/mm/yyyy gives 25/12/2024.
TEST(Export, HeadersFieldsAndFormats)
{
    Folder f;
    db::TTable *t = f.Table("Autorizacoes", DefAutorizacoes);
    t->Open();
    t->Append();
    t->FieldByName("Nro_Autorizacao")->SetAsString("1");
    t->FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 12, 25));
    t->FieldByName("Valor_MS")->SetAsCurrency(Currency::FromString("1234.5"));
    t->Post();
    db::TExportOptions o;
    o.Delimiter = ';';
    o.WithHeaders = true;
    o.Fields = QStringList {"Nro_Autorizacao", "Data_Autorizacao", "Valor_MS"};
    o.DateFormat = "dd/mm/yyyy";
    o.DecimalSeparator = ',';
    const QString out = f.Path("x.csv");
    db::ExportDataSet(*t, out, o);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
        "Nro_Autorizacao;Data_Autorizacao;Valor_MS\r\n1;25/12/2024;1234,50\r\n");

    // The formatter is checked on its own here: 13:05:09.007 with ampm becomes 01:05:09.007 PM.
    // The hour is taken on a twelve-hour clock and zzz gives three-digit milliseconds.
    EXPECT_EQ(db::FormatDelphiDateTime(
                  "hh:mm:ss.zzz ampm", QDateTime(QDate(2024, 1, 1), QTime(13, 5, 9, 7))),
        "01:05:09.007 PM");
    // nn gives the minutes, and hh keeps two digits at midnight, so half past midnight stays
    // 00:30.
    EXPECT_EQ(
        db::FormatDelphiDateTime("yyyymmdd hh:nn", QDateTime(QDate(2024, 3, 9), QTime(0, 30))),
        "20240309 00:30");
    // Single letters drop leading zeros and yy keeps the last two digits of the year, so 9 March
    // 2024 becomes 9/3/24.
    EXPECT_EQ(db::FormatDelphiDateTime("d/m/yy", QDateTime(QDate(2024, 3, 9), QTime())), "9/3/24");

    // A folder that cannot be written: a clear error, no file.
    EXPECT_THROW(db::ExportDataSet(*t, f.Path("nao/existe/x.txt"), o), sys::EInOutError);
}

// Texts that need quotes (the delimiter, a quote, a line break) and money
// below zero, with a one-byte delimiter and with one that takes two bytes
// in UTF-8.
TEST(Export, QuotedTextsAndNegativeMoneyWithEitherKindOfDelimiter)
{
    Folder f;
    db::TTable *t = f.Table("Autorizacoes", DefAutorizacoes);
    t->Open();
    const struct
    {
        const char *nome;
        const char *valor;
    } linhas[] = {
        {"JOSÉ | DA § SILVA", "-12.3"},
        {"LINHA\r\nQUEBRADA", "-0.0025"},
        {"ASPAS \"DUPLAS\"", "1000000"},
        {"SIMPLES", "0"},
    };
    // Numbers 1 to 4 follow the order of the list, which is also the order of the expected lines.
    int n = 0;
    for (const auto &l : linhas) {
        t->Append();
        t->FieldByName("Nro_Autorizacao")->SetAsString(QString::number(++n));
        // fromUtf8 is needed because É and § take two bytes each in the source text.
        t->FieldByName("Nome_Paciente")->SetAsString(QString::fromUtf8(l.nome));
        t->FieldByName("Valor_MS")
            ->SetAsCurrency(Currency::FromString(QString::fromLatin1(l.valor)));
        t->Post();
    }
    // § is U+00A7, one QChar but two bytes in UTF-8, so the delimiter must be written as encoded
    // text and not as one byte. The first name holds both a bar and §, so it is quoted under
    // either delimiter. The quoted CR LF stays inside its field.
    const struct
    {
        QChar delimitador;
        QString esperado;
    } casos[] = {
        {QLatin1Char('|'),
            QStringLiteral("1|\"JOSÉ | DA § SILVA\"|-12.30\r\n2|\"LINHA\r\nQUEBRADA\"|-0.0025\r\n"
                           "3|\"ASPAS \"\"DUPLAS\"\"\"|1000000.00\r\n4|SIMPLES|0.00\r\n")},
        {QChar(0x00A7),
            QStringLiteral("1§\"JOSÉ | DA § SILVA\"§-12.30\r\n2§\"LINHA\r\nQUEBRADA\"§-0.0025\r\n"
                           "3§\"ASPAS \"\"DUPLAS\"\"\"§1000000.00\r\n4§SIMPLES§0.00\r\n")},
    };
    // Both cases write the same file and each expects exactly its own text, so an export replaces
    // an existing file rather than appending to it.
    for (const auto &c : casos) {
        SCOPED_TRACE(QString(c.delimitador).toStdString());
        db::TExportOptions o;
        o.Delimiter = c.delimitador;
        o.WithHeaders = false;
        o.Fields = QStringList {"Nro_Autorizacao", "Nome_Paciente", "Valor_MS"};
        o.DecimalSeparator = '.';
        const QString out = f.Path("x.txt");
        db::ExportDataSet(*t, out, o);
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), c.esperado);
    }
}

// A failed export says why in Portuguese, from the system's error: a
// missing folder, a folder where the file should be, a disk that fills up
// while the rows go out or as the last of them reach the file. Run as a
// child of the test below, over a file layer that refuses every write into
// files whose path holds TRAMELA_DISCO_CHEIO_EM, as a full disk does.
TEST(Export, ChildAFailedExportSaysItsCauseInPortuguese)
{
    // Without TRAMELA_FILHO_DISCO_CHEIO the test skips, so a plain run never does these writes
    // without the file layer under it.
    if (qEnvironmentVariableIsEmpty("TRAMELA_FILHO_DISCO_CHEIO"))
        GTEST_SKIP() << "run as a child by Export.AFailedExportSaysItsCauseInPortuguese";
    Folder f;
    db::TTable *t = f.Table("Pacientes", DefPacientes);
    t->Open();
    // Twelve rows of 100 kB: more than the export holds before it writes.
    for (int i = 0; i < 12; ++i) {
        t->Append();
        t->FieldByName("CPF")->SetAsString(QString::number(i));
        t->FieldByName("Nome")->SetAsString(QStringLiteral("PACIENTE"));
        // Twelve rows of 100000 characters each come to about 1.2 MB of text.
        t->FieldByName("Observacoes")->SetAsString(QString(100000, QLatin1Char('x')));
        t->Post();
    }
    const QString cheia = f.Path("cheia");
    ASSERT_TRUE(QDir().mkpath(cheia));
    // A folder named pasta.txt stands where one case wants to create its file.
    ASSERT_TRUE(QDir().mkpath(f.Path("pasta.txt")));
    // The last case exports CPF alone, whose values 0 to 11 take a few bytes a row. The third
    // exports every field, 100 kB a row.
    const struct
    {
        const char *caso;
        QString arquivo;
        QStringList campos; // all of them when empty
        bool discoCheio;
        QString causa;
    } casos[] = {
        {"missing folder", f.Path("nao/existe/x.txt"), {}, false,
            QStringLiteral("a pasta não existe")},
        {"a folder in the file's place", f.Path("pasta.txt"), {}, false,
            QStringLiteral("uma pasta ocupa o lugar do arquivo")},
        {"disk full while writing", cheia + QStringLiteral("/x.txt"), {}, true,
            QStringLiteral("disco cheio")},
        {"disk full at the end", cheia + QStringLiteral("/y.txt"), {QStringLiteral("CPF")}, true,
            QStringLiteral("disco cheio")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        db::TExportOptions o;
        o.Fields = c.campos;
        // The variable names the folder with a trailing slash, so only files inside cheia are
        // refused. It is cleared after each case so the next case writes normally.
        if (c.discoCheio)
            qputenv("TRAMELA_DISCO_CHEIO_EM", QFile::encodeName(cheia + QLatin1Char('/')));
        QString mensagem;
        try {
            db::ExportDataSet(*t, c.arquivo, o);
        } catch (const sys::EInOutError &e) {
            mensagem = e.Message();
        }
        qunsetenv("TRAMELA_DISCO_CHEIO_EM");
        // The path in the message uses native separators, so on Windows the forward slashes from
        // f.Path appear as backslashes.
        EXPECT_EQ(mensagem,
            QStringLiteral("Não foi possível gravar o arquivo de exportação \"%1\": %2.")
                .arg(QDir::toNativeSeparators(c.arquivo), c.causa));
        // No file may be left at the path. For the folder case the path is a folder, so isFile is
        // false there as well.
        EXPECT_FALSE(QFileInfo(c.arquivo).isFile());
    }
    // The two disk-full exports leave nothing at all in cheia, not even a partial file.
    EXPECT_TRUE(QDir(cheia).isEmpty());
}

TEST(Export, AFailedExportSaysItsCauseInPortuguese)
{
    testing_support::RodaFilhoComDiscoCheio(
        DISCO_CHEIO_SHIM, QStringLiteral("Export.ChildAFailedExportSaysItsCauseInPortuguese"));
}
