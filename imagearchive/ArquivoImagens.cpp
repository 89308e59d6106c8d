/*
 * Implements the archive's naming rules. It defines two fixed families, converts between
 * punctuated keys and digit strings, and builds the backslash-separated relative paths stored in
 * the table. CaminhoRelativo combines PastaRelativa and DigitosChave. LeCaminho reads digits and
 * sequence back by counting positions from the end of the path. CaminhoLocal turns a stored ".\"
 * path into a file under the program folder. The clock behind Agora can be replaced through
 * SetRelogio.
 */
#include "imagearchive/ArquivoImagens.h"

#include "datastore/Funcoes.h"
#include "platform/db/Table.h"
#include "platform/sys/DurableFile.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace imagens {

const Familia &Receitas()
{
    // The 19 characters are 15 digits plus four dots, matching ChaveDosDigitos' five groups of
    // three.
    static const Familia f {false, QStringLiteral("000\\.000\\.000\\.000\\.000;0;_"), 19, 15,
        QStringLiteral("Receita_"), QStringLiteral("Imagens_Receitas")};
    return f;
}

const Familia &Documentos()
{
    // The 14 characters are 11 digits plus two dots and a dash.
    static const Familia f {true, QStringLiteral("000\\.000\\.000\\-00;0;_"), 14, 11,
        QStringLiteral("Documento_"), QStringLiteral("Imagens_Documentos")};
    return f;
}

QString DigitosChave(const Familia &f, const QString &chave)
{
    // SubstituiTextos with an empty novo removes every "." and "-". Prescription keys lose only
    // their dots.
    if (f.Documento)
        return SubstituiTextos(chave, {QStringLiteral("."), QStringLiteral("-")}, QString());
    return QString(chave).remove(QLatin1Char('.'));
}

QString ChaveDosDigitos(const Familia &f, const QString &d)
{
    // Example: 12345678901 gives 123.456.789-01.
    if (f.Documento)
        return d.mid(0, 3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6, 3)
            + QLatin1Char('-') + d.mid(9, 2);
    return d.mid(0, 3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6, 3)
        + QLatin1Char('.') + d.mid(9, 3) + QLatin1Char('.') + d.mid(12, 3);
}

QString PastaRelativa(const Familia &f, const QDate &dia)
{
    const QString base = QStringLiteral(".\\") + f.Pasta;
    if (f.Documento)
        return base;
    // Prescriptions are filed in a folder per month, named year_month, so every scan of one month
    // shares a folder.
    return base + QLatin1Char('\\') + dia.toString(QStringLiteral("yyyy_MM"));
}

QString CaminhoRelativo(const Familia &f, const QDate &dia, const QString &chave, int sequencia)
{
    // Example: key 123.456.789.012.345 with sequence 2 gives the month folder followed by
    // \Receita_123456789012345_2.jpg.
    return PastaRelativa(f, dia) + QLatin1Char('\\') + f.Prefixo + DigitosChave(f, chave)
        + QLatin1Char('_') + QString::number(sequencia) + QStringLiteral(".jpg");
}

QString CaminhoLocal(const QString &armazenado)
{
    QString t = armazenado;
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (t.startsWith(QLatin1String("./")))
        return QDir(sys::ProgramFolder()).filePath(t.mid(2));
    if (t.isEmpty() || QDir::isAbsolutePath(t))
        return t;
    return QDir(sys::ProgramFolder()).filePath(t);
}

void CriaPasta(const QString &pastaArmazenada)
{
    const QString local = CaminhoLocal(pastaArmazenada);
    if (!QFileInfo::exists(local))
        QDir().mkdir(local);
}

QString CaminhoTemporario(const Familia &f, const QString &digitos)
{
    return QDir(sys::PrivateTempFolder()).filePath(f.Prefixo + digitos + QStringLiteral("_1.jpg"));
}

bool LeCaminho(const Familia &f, const QString &caminho, QString &digitos, QString &sequencia)
{
    // Positions counted from 1 as in the stored text: L-5 is the "_" before
    // a one-digit sequence, L-6 before a two-digit one.
    const int L = int(caminho.size());
    // A position outside the text gives a null QChar, so a short path fails the "_" test without
    // out-of-range access.
    auto at = [&](int pos) { return pos >= 1 && pos <= L ? caminho.at(pos - 1) : QChar(); };
    const int n = f.Digitos;
    // Example: a path ending "_2.jpg" has "_" at L-5. The n characters just before it are the
    // digits, and the single character at L-4 is the sequence, "2".
    if (at(L - 5) == QLatin1Char('_')) {
        if (L - 5 - n < 1)
            return false;
        digitos = caminho.mid(L - 5 - n - 1, n);
        sequencia = caminho.mid(L - 4 - 1, 1);
        return true;
    }
    if (at(L - 6) == QLatin1Char('_')) {
        if (L - 6 - n < 1)
            return false;
        digitos = caminho.mid(L - 6 - n - 1, n);
        sequencia = caminho.mid(L - 5 - 1, 2);
        return true;
    }
    return false;
}

QString FiltroChave(const QString &chave)
{
    return QStringLiteral("(Nro_Autorizacao_Img = '") + chave + QStringLiteral("')");
}

QString FiltroLista(const QString &chave)
{
    return QStringLiteral("(Nro_Autorizacao_Img='") + chave + QStringLiteral("')");
}

void FiltraImagens(db::TTable *t, const QString &filtro)
{
    // Closing and reopening reloads the rows before the filter applies. First then puts the cursor
    // on the first matching row.
    t->Close();
    t->Open();
    t->SetFilter(filtro);
    t->SetFiltered(true);
    t->First();
}

namespace {
std::function<QDateTime()> &relogio()
{
    // Empty until SetRelogio sets it, so Agora uses the system clock. Setting an empty function
    // brings that back.
    static std::function<QDateTime()> r;
    return r;
}
} // namespace

QDateTime Agora()
{
    return relogio() ? relogio()() : QDateTime::currentDateTime();
}

void SetRelogio(std::function<QDateTime()> r)
{
    relogio() = std::move(r);
}

} // namespace imagens
