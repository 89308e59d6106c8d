/*
 * Implements the shared text, log and download helpers. Their only kept state is RemoveAcentos'
 * lookup table, built once. ZerosEsquerda pads through Replica, so padding also processes pending
 * events. GravaErroLog turns an exception into text and passes it to GravaLinhaLog, which flattens
 * line breaks, adds the time and appends to the file ArquivoLog names. SubstituiTextos repeats
 * replacements under fixed limits so that self-feeding substitutions still end.
 */
#include "datastore/Funcoes.h"

#include "platform/net/Download.h"
#include "platform/sys/DurableFile.h"
#include "platform/sys/Environment.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Formats.h"
#include "platform/sys/ProgramFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

// This equals trimming both ends: the answer is true exactly when every character has code 32 or
// below. One visible character anywhere gives false, and an empty text gives true.
bool Vazio(const QString &texto)
{
    for (const QChar c : texto)
        if (c.unicode() > 32)
            return false;
    return true;
}

QString ZerosEsquerda(qint64 numero, int largura)
{
    // Example: numero 42 with largura 5 adds three zeros and gives "00042". With largura 1 it
    // gives "42" unchanged.
    const QString texto = QString::number(numero);
    if (largura > texto.size())
        return Replica(QStringLiteral("0"), largura - int(texto.size())) + texto;
    return texto;
}

QString Replica(const QString &texto, int quantidade)
{
    QString resultado;
    // A quantidade of 0 or less skips the loop and returns an empty text.
    for (int i = 0; i < quantidade; ++i) {
        resultado += texto;
        // Events are processed only when an application object exists, so the function also runs
        // before one is created.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    return resultado;
}

QString ArquivoLog()
{
    // Example: a program at /opt/app/farma.bin gives /opt/app/farma.log. completeBaseName drops
    // only the last suffix.
    const QFileInfo programa(sys::ProgramFile());
    return programa.absolutePath() + QLatin1Char('/') + programa.completeBaseName()
        + QStringLiteral(".log");
}

void GravaErroLog(const std::exception &erro)
{
    GravaLinhaLog(sys::MessageOf(erro));
}

void GravaLinhaLog(const QString &texto)
{
    // One entry, one line: a reader of the log (or a tool) takes each line
    // for an entry.
    QString umaLinha = texto;
    // The CR LF pair is replaced first, as one unit, so it becomes a single " / " and not two.
    umaLinha.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    umaLinha.replace(QLatin1Char('\r'), QStringLiteral(" / "));
    umaLinha.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    const QString linha = sys::DateTimeToStr(QDateTime::currentDateTime()) + QStringLiteral(" -> ")
        + umaLinha + QStringLiteral("\r\n");
    sys::AppendFileDurably(ArquivoLog(), linha.toUtf8());
}

bool BaixaArquivo(const QString &url, const QString &arquivo, const net::DownloadOptions &opcoes, QString *erro)
{
    // Any exception, standard or not, becomes false. Only a standard exception's message reaches
    // erro, and only when erro is given.
    try {
        return net::DownloadToFile(url, arquivo, erro, opcoes);
    } catch (const std::exception &e) {
        if (erro)
            *erro = sys::MessageOf(e);
        return false;
    } catch (...) {
        return false;
    }
}

QString RemoveAcentos(const QString &texto)
{
    // Built on the first call through static initialisation and reused afterwards. Each entry maps
    // one character to one character, which keeps the result's length.
    static const QHash<QChar, QChar> tabela = [] {
        QHash<QChar, QChar> t;
        const auto add = [&t](const QString &de, char para) {
            for (const QChar c : de)
                t.insert(c, QLatin1Char(para));
        };
        add(QStringLiteral("ÀÁÂÃÄ"), 'A');
        add(QStringLiteral("Ç"), 'C');
        add(QStringLiteral("ÈÉÊË"), 'E');
        add(QStringLiteral("ÌÍÎÏ"), 'I');
        add(QStringLiteral("Ñ"), 'N');
        add(QStringLiteral("ÒÓÔÕÖ"), 'O');
        add(QStringLiteral("ÙÚÛÜ"), 'U');
        add(QStringLiteral("àáâãä"), 'a');
        add(QStringLiteral("ç"), 'c');
        add(QStringLiteral("èéêë"), 'e');
        add(QStringLiteral("ìíîï"), 'i');
        add(QStringLiteral("ñ"), 'n');
        add(QStringLiteral("òóôõö"), 'o');
        add(QStringLiteral("ùúûü"), 'u');
        return t;
    }();
    QString resultado = texto;
    // A character missing from the table maps to itself through value's default argument.
    for (QChar &c : resultado)
        c = tabela.value(c, c);
    return resultado;
}

QString DiretorioTemp()
{
    return sys::TempFolder();
}

QString SubstituiTextos(const QString &texto, const QStringList &antigos, const QString &novo)
{
    // A replacement that keeps producing new occurrences (say "ab" by
    // "bbaa") would repeat forever; these bounds end such a text instead of
    // hanging the program.
    constexpr int kMaxPasses = 10000;
    constexpr qsizetype kMaxLength = 1 << 22;

    QString resultado = texto;
    for (const QString &antigo : antigos) {
        // The comparison ignores case, like the replacement. Replacing a text with itself in
        // another case would never remove an occurrence, so that text is skipped.
        if (antigo.isEmpty() || antigo.toUpper() == novo.toUpper())
            continue;
        // When novo contains antigo, every replacement brings antigo back, so only one pass is
        // made. Example: "a" replaced by "ab" in "aa" gives "abab" and stops.
        const bool umaVez = novo.contains(antigo, Qt::CaseInsensitive);
        int passes = 0;
        // A pass can join pieces into a new occurrence. Removing "ab" from "aabb" leaves "ab", and
        // the next pass removes that, giving the empty text.
        while (resultado.contains(antigo, Qt::CaseInsensitive)) {
            resultado.replace(antigo, novo, Qt::CaseInsensitive);
            if (umaVez || ++passes >= kMaxPasses || resultado.size() > kMaxLength)
                break;
        }
    }
    return resultado;
}
