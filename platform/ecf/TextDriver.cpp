/*
 * Keeps a register memory in a JSON file and prints text documents on a TPorta: sale coupons,
 * cancellations, management reports, linked coupons, X readings and Z reductions. Each printing
 * command copies the Memoria, checks the state that Estado() derives from it, builds the
 * document's lines in a Pagina from the Layout parsed out of MemoParams, writes them through
 * imprime, and only then replaces the memory and saves it with grava. Ativar must run before any
 * command. A sale runs AbreCupom, VendeItem, SubtotalizaCupom, EfetuaPagamento and FechaCupom, in
 * that order, and Estado() refuses any step taken out of turn.
 */
#include "platform/ecf/TextDriver.h"

#include "platform/ecf/Porta.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Windows1252.h"
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>

namespace ecf {

namespace {

constexpr int kPosicoes = 20; // payment-form and report slots
constexpr int kDescricaoMaxima = 20; // characters of a programmed description

// Two-digit, zero-padded slot code, e.g. 3 gives "03"; all slot codes kept in memory use this
// form, while 100 would give "100".
QString indice(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Document number padded to six digits, e.g. 42 gives "000042".
QString numeroCoo(int n)
{
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

// Money travels as doubles holding whole ten-thousandths (the callers
// divide a fixed-point count by 10000); the printer keeps whole cents,
// rounded half away from zero.
qint64 centavos(double valor)
{
    // Example: 12.345 gives t = 123450, and (123450 + 50) / 100 = 1235 cents; -0.005 gives t = -50
    // and then -1 cent, so halves round away from zero on both sides.
    const qint64 t = std::llround(valor * 10000.0);
    return t >= 0 ? (t + 50) / 100 : -((-t + 50) / 100);
}

// Item value in cents from a quantity (three decimals) and a unit price
// (four decimals), rounded once at the end.
qint64 valorItem(double qtd, double unitario)
{
    // Quantity scaled to thousandths and price to ten-thousandths, both as integers, so the
    // product holds tenths of a millionth (1e-7) and cannot overflow the 128-bit type.
    const __int128 q = std::llround(qtd * 1000.0);
    const __int128 u = std::llround(unitario * 10000.0);
    const __int128 p = q * u; // 1e-7
    // Example: 1.5 x 2.3333 gives q = 1500 and u = 23333, so p = 34999500, and (34999500 + 50000)
    // / 100000 = 350 cents, i.e. 3,50.
    const __int128 c = p >= 0 ? (p + 50000) / 100000 : -((-p + 50000) / 100000);
    return qint64(c);
}

// Brazilian money format with dot thousands and a comma before the cents, e.g. 123456789 gives
// "1.234.567,89" and -5 gives "-0,05".
QString moeda(qint64 cents)
{
    const bool negativo = cents < 0;
    const qint64 a = negativo ? -cents : cents;
    QString inteiro = QString::number(a / 100);
    // Dots are inserted from the right in steps of three: "1234567" becomes "1234.567" and then
    // "1.234.567".
    for (int i = int(inteiro.size()) - 3; i > 0; i -= 3)
        inteiro.insert(i, QLatin1Char('.'));
    return (negativo ? QStringLiteral("-") : QString()) + inteiro + QLatin1Char(',')
        + QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Always three decimals with a comma and no thousands separators, e.g. 1.5 gives "1,500".
QString quantidade(double qtd)
{
    QString t = QString::number(qtd, 'f', 3);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

// "1", "01" and " 01 " all name slot 01; any other text is kept as given.
QString normalizaIndice(const QString &codigo)
{
    // Example: "150" and "-1" fall outside 0..99 and come back trimmed but not padded, so they
    // never match a slot code.
    const QString t = codigo.trimmed();
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok && n >= 0 && n < 100)
        return indice(n);
    return t;
}

QString semAcentos(const QString &texto)
{
    // NFD decomposition splits an accented letter into its base letter and a non-spacing mark. The
    // mark is dropped and any remaining non-ASCII character becomes '?', so "AÇÃO" prints as
    // "ACAO".
    QString d = texto.normalized(QString::NormalizationForm_D);
    QString r;
    r.reserve(d.size());
    for (QChar c : std::as_const(d)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        r += c.unicode() < 128 ? c : QLatin1Char('?');
    }
    return r;
}

// --- persistent memory ------------------------------------------------------

struct Pagamento
{
    // The slot code of the payment form, as in TFormaPagamento::Indice, e.g. "01", not its
    // description.
    QString forma;
    // Whole cents.
    qint64 valor = 0;
};

QJsonArray pagamentosJson(const QList<Pagamento> &lista)
{
    QJsonArray a;
    for (const Pagamento &p : lista)
        a.append(
            QJsonObject {{QStringLiteral("forma"), p.forma}, {QStringLiteral("valor"), p.valor}});
    return a;
}

// A non-array value gives an empty list; an entry missing a key reads as an empty form or 0 cents.
QList<Pagamento> pagamentosDe(const QJsonValue &v)
{
    QList<Pagamento> lista;
    for (const QJsonValue &e : v.toArray()) {
        const QJsonObject o = e.toObject();
        lista.append({o.value(QStringLiteral("forma")).toString(),
            o.value(QStringLiteral("valor")).toInteger()});
    }
    return lista;
}

QString dataJson(const QDate &d)
{
    // An invalid date is stored as an empty string, which QDate::fromString turns back into an
    // invalid date on loading.
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

} // namespace

// The printer's register memory. Every command works on a copy of it, and json()/de() turn it into
// the saved file and back.
struct TTextDriver::Memoria
{
    // Which document is open on the printer; together with cupom.subtotalizado it decides the
    // state that Estado() reports.
    enum Documento { Nenhum, Cupom, Relatorio, Vinculado };

    int coo = 0; // last document number used
    int crz = 0; // Z reductions made
    // Grows by each sold item's gross value. Cancellations and Z reductions never lower or reset
    // it.
    qint64 grandeTotal = 0;
    Documento documento = Nenhum;

    // The open sale coupon.
    struct
    {
        // The COO the coupon received when it was opened.
        int coo = 0;
        int itens = 0;
        qint64 bruto = 0;
        qint64 descontos = 0;
        qint64 acrescimos = 0;
        // Set by SubtotalizaCupom; from then on Estado() reports estPagamento and no more items
        // can be sold.
        bool subtotalizado = false;
        // Footer message given at subtotal time and printed only when the coupon is closed.
        QString rodape;
        QList<Pagamento> pagamentos;
        // Example: bruto 1000, descontos 100 and acrescimos 50 give a total of 950 cents.
        qint64 total() const { return bruto - descontos + acrescimos; }
        qint64 pago() const
        {
            qint64 s = 0;
            for (const Pagamento &p : pagamentos)
                s += p.valor;
            return s;
        }
    } cupom;

    // The last closed sale coupon, while it may still be cancelled or
    // have coupons linked to it.
    struct
    {
        int coo = 0;
        qint64 bruto = 0;
        qint64 descontos = 0;
        qint64 acrescimos = 0;
        QList<Pagamento> pagamentos;
        // Set by FechaCupom. Cleared by AbreCupom, by either kind of cancellation and by the Z
        // reduction. Only while it is set can CancelaCupom undo this coupon or AbreCupomVinculado
        // link to it.
        bool valido = false;
    } ultimo;

    // The day's movement since the last Z reduction.
    struct
    {
        // Fixed by the first coupon or report opened after a Z reduction. Estado() demands a Z
        // reduction once this date is earlier than today.
        QDate movimento;
        qint64 bruto = 0;
        // Gross value of cancelled coupons; bruto is not lowered by a cancellation.
        qint64 cancelamentos = 0;
        qint64 descontos = 0;
        qint64 acrescimos = 0;
        int cupons = 0;
        int cancelados = 0;
        int vinculados = 0;
        int relatorios = 0;
        int leiturasX = 0;
        // Cents received per payment-form slot code, net of change. It is filled only when a
        // coupon is closed and lowered again when that coupon is cancelled.
        QMap<QString, qint64> porForma;
    } dia;

    // While this date is today or later, Estado() reports estBloqueada.
    QDate diaReduzido; // movement day of the last Z reduction
    QList<TFormaPagamento> formas;
    QList<TRelatorioGerencial> relatorios;

    // Memory for a printer never used: 20 report slots and 20 payment slots numbered "01" to "20",
    // all free except payment slot 01.
    static Memoria nova()
    {
        Memoria m;
        for (int i = 1; i <= kPosicoes; ++i) {
            m.formas.append({indice(i), QString(), false});
            m.relatorios.append({indice(i), QString()});
        }
        m.formas[0].Descricao = QStringLiteral("DINHEIRO");
        return m;
    }

    // The programmed payment form of a code; a code with no form
    // programmed is refused.
    const TFormaPagamento &formaProgramada(const QString &codigo) const
    {
        // The code is normalized first, so "1" finds slot "01". A slot with an empty description
        // counts as not programmed.
        const QString idx = normalizaIndice(codigo);
        for (const TFormaPagamento &f : formas)
            if (f.Indice == idx && !f.Descricao.isEmpty())
                return f;
        throw EECFParametro(
            QStringLiteral("A forma de pagamento \"%1\" não está programada na impressora.")
                .arg(codigo.trimmed()));
    }

    QJsonObject json() const
    {
        QJsonObject o;
        o[QStringLiteral("versao")] = 1;
        o[QStringLiteral("coo")] = coo;
        o[QStringLiteral("crz")] = crz;
        o[QStringLiteral("grandeTotal")] = grandeTotal;
        // Indexed by the Documento value, so this array must keep the enum's order.
        static const char *docs[] = {"", "cupom", "relatorio", "vinculado"};
        o[QStringLiteral("documento")] = QString::fromLatin1(docs[documento]);
        o[QStringLiteral("cupom")] = QJsonObject {
            {QStringLiteral("coo"), cupom.coo},
            {QStringLiteral("itens"), cupom.itens},
            {QStringLiteral("bruto"), cupom.bruto},
            {QStringLiteral("descontos"), cupom.descontos},
            {QStringLiteral("acrescimos"), cupom.acrescimos},
            {QStringLiteral("subtotalizado"), cupom.subtotalizado},
            {QStringLiteral("rodape"), cupom.rodape},
            {QStringLiteral("pagamentos"), pagamentosJson(cupom.pagamentos)},
        };
        o[QStringLiteral("ultimoCupom")] = QJsonObject {
            {QStringLiteral("coo"), ultimo.coo},
            {QStringLiteral("bruto"), ultimo.bruto},
            {QStringLiteral("descontos"), ultimo.descontos},
            {QStringLiteral("acrescimos"), ultimo.acrescimos},
            {QStringLiteral("pagamentos"), pagamentosJson(ultimo.pagamentos)},
            {QStringLiteral("valido"), ultimo.valido},
        };
        QJsonObject porForma;
        for (auto it = dia.porForma.cbegin(); it != dia.porForma.cend(); ++it)
            porForma[it.key()] = it.value();
        o[QStringLiteral("dia")] = QJsonObject {
            {QStringLiteral("movimento"), dataJson(dia.movimento)},
            {QStringLiteral("bruto"), dia.bruto},
            {QStringLiteral("cancelamentos"), dia.cancelamentos},
            {QStringLiteral("descontos"), dia.descontos},
            {QStringLiteral("acrescimos"), dia.acrescimos},
            {QStringLiteral("cupons"), dia.cupons},
            {QStringLiteral("cancelados"), dia.cancelados},
            {QStringLiteral("vinculados"), dia.vinculados},
            {QStringLiteral("relatorios"), dia.relatorios},
            {QStringLiteral("leiturasX"), dia.leiturasX},
            {QStringLiteral("porForma"), porForma},
        };
        o[QStringLiteral("diaReduzido")] = dataJson(diaReduzido);
        QJsonArray fs, rs;
        for (const TFormaPagamento &f : formas)
            fs.append(QJsonObject {{QStringLiteral("indice"), f.Indice},
                {QStringLiteral("descricao"), f.Descricao},
                {QStringLiteral("permiteVinculado"), f.PermiteVinculado}});
        for (const TRelatorioGerencial &r : relatorios)
            rs.append(QJsonObject {
                {QStringLiteral("indice"), r.Indice}, {QStringLiteral("descricao"), r.Descricao}});
        o[QStringLiteral("formasPagamento")] = fs;
        o[QStringLiteral("relatoriosGerenciais")] = rs;
        return o;
    }

    // Never throws: a missing key reads as 0, false, an empty string or an invalid date.
    static Memoria de(const QJsonObject &o)
    {
        Memoria m;
        m.coo = o.value(QStringLiteral("coo")).toInt();
        m.crz = o.value(QStringLiteral("crz")).toInt();
        m.grandeTotal = o.value(QStringLiteral("grandeTotal")).toInteger();
        const QString doc = o.value(QStringLiteral("documento")).toString();
        m.documento = doc == QLatin1String("cupom") ? Cupom
            : doc == QLatin1String("relatorio")     ? Relatorio
            : doc == QLatin1String("vinculado")     ? Vinculado
                                                    : Nenhum;
        const QJsonObject c = o.value(QStringLiteral("cupom")).toObject();
        m.cupom.coo = c.value(QStringLiteral("coo")).toInt();
        m.cupom.itens = c.value(QStringLiteral("itens")).toInt();
        m.cupom.bruto = c.value(QStringLiteral("bruto")).toInteger();
        m.cupom.descontos = c.value(QStringLiteral("descontos")).toInteger();
        m.cupom.acrescimos = c.value(QStringLiteral("acrescimos")).toInteger();
        m.cupom.subtotalizado = c.value(QStringLiteral("subtotalizado")).toBool();
        m.cupom.rodape = c.value(QStringLiteral("rodape")).toString();
        m.cupom.pagamentos = pagamentosDe(c.value(QStringLiteral("pagamentos")));
        const QJsonObject u = o.value(QStringLiteral("ultimoCupom")).toObject();
        m.ultimo.coo = u.value(QStringLiteral("coo")).toInt();
        m.ultimo.bruto = u.value(QStringLiteral("bruto")).toInteger();
        m.ultimo.descontos = u.value(QStringLiteral("descontos")).toInteger();
        m.ultimo.acrescimos = u.value(QStringLiteral("acrescimos")).toInteger();
        m.ultimo.pagamentos = pagamentosDe(u.value(QStringLiteral("pagamentos")));
        m.ultimo.valido = u.value(QStringLiteral("valido")).toBool();
        const QJsonObject d = o.value(QStringLiteral("dia")).toObject();
        m.dia.movimento
            = QDate::fromString(d.value(QStringLiteral("movimento")).toString(), Qt::ISODate);
        m.dia.bruto = d.value(QStringLiteral("bruto")).toInteger();
        m.dia.cancelamentos = d.value(QStringLiteral("cancelamentos")).toInteger();
        m.dia.descontos = d.value(QStringLiteral("descontos")).toInteger();
        m.dia.acrescimos = d.value(QStringLiteral("acrescimos")).toInteger();
        m.dia.cupons = d.value(QStringLiteral("cupons")).toInt();
        m.dia.cancelados = d.value(QStringLiteral("cancelados")).toInt();
        m.dia.vinculados = d.value(QStringLiteral("vinculados")).toInt();
        m.dia.relatorios = d.value(QStringLiteral("relatorios")).toInt();
        m.dia.leiturasX = d.value(QStringLiteral("leiturasX")).toInt();
        const QJsonObject pf = d.value(QStringLiteral("porForma")).toObject();
        for (auto it = pf.begin(); it != pf.end(); ++it)
            m.dia.porForma.insert(it.key(), it.value().toInteger());
        m.diaReduzido
            = QDate::fromString(o.value(QStringLiteral("diaReduzido")).toString(), Qt::ISODate);
        // Slots always number kPosicoes, whatever an older file held.
        Memoria vazia = nova();
        m.formas = vazia.formas;
        m.relatorios = vazia.relatorios;
        // Slot 01 is emptied after copying the defaults, so only what the file holds counts as
        // programmed.
        m.formas[0].Descricao.clear();
        const QJsonArray fs = o.value(QStringLiteral("formasPagamento")).toArray();
        for (const QJsonValue &e : fs) {
            const QJsonObject f = e.toObject();
            // The stored code is text such as "03"; a non-numeric or out-of-range code reads as
            // outside 1..kPosicoes and is ignored.
            const int n = f.value(QStringLiteral("indice")).toString().toInt();
            if (n >= 1 && n <= kPosicoes) {
                m.formas[n - 1].Descricao = f.value(QStringLiteral("descricao")).toString();
                m.formas[n - 1].PermiteVinculado
                    = f.value(QStringLiteral("permiteVinculado")).toBool();
            }
        }
        const QJsonArray rs = o.value(QStringLiteral("relatoriosGerenciais")).toArray();
        for (const QJsonValue &e : rs) {
            const QJsonObject r = e.toObject();
            const int n = r.value(QStringLiteral("indice")).toString().toInt();
            if (n >= 1 && n <= kPosicoes)
                m.relatorios[n - 1].Descricao = r.value(QStringLiteral("descricao")).toString();
        }
        return m;
    }
};

// --- page layout -------------------------------------------------------------

namespace {

// The page layout: sections of the INI text given as MemoParams.
struct Layout
{
    // Used when [Formato] gives no valid Colunas.
    int colunas = 48;
    QStringList cabecalho;
    QStringList cabecalhoItem;
    QStringList rodape;

    // Reads INI-style lines: a [name] line starts a section, and key=value lines fill it.
    static Layout de(const QStringList &params)
    {
        Layout l;
        QString secao;
        QMap<QString, QMap<QString, QString>> valores;
        for (const QString &bruta : params) {
            const QString linha = bruta.trimmed();
            if (linha.startsWith(QLatin1Char('[')) && linha.endsWith(QLatin1Char(']'))) {
                // Section names are lowercased, so [Cabecalho] and [CABECALHO] are the same
                // section.
                secao = linha.mid(1, linha.size() - 2).trimmed().toLower();
                continue;
            }
            // The '=' is looked up in the untrimmed line. The key is trimmed and lowercased, but
            // the value is everything after the first '=' untouched, so the spaces a layout line
            // starts with are printed.
            const qsizetype eq = bruta.indexOf(QLatin1Char('='));
            // Lines before any section, lines without '=' and lines starting with ';' are skipped.
            if (secao.isEmpty() || eq < 0 || linha.startsWith(QLatin1Char(';')))
                continue;
            // A repeated key replaces the earlier value.
            valores[secao].insert(bruta.left(eq).trimmed().toLower(), bruta.mid(eq + 1));
        }
        // Collects a section's values whose keys begin with "lin", in QMap key order. Zero-padded
        // keys keep their numeric order, while "lin10" would sort before "lin2".
        const auto linhas = [&](const char *nome) {
            QStringList r;
            const QMap<QString, QString> s = valores.value(QString::fromLatin1(nome));
            for (auto it = s.cbegin(); it != s.cend(); ++it) // keys LIN000.. sort in order
                if (it.key().startsWith(QLatin1String("lin")))
                    r.append(it.value());
            return r;
        };
        l.cabecalho = linhas("cabecalho");
        l.cabecalhoItem = linhas("cabecalho_item");
        l.rodape = linhas("rodape");
        bool ok = false;
        const int c
            = valores.value(QStringLiteral("formato")).value(QStringLiteral("colunas")).toInt(&ok);
        // A non-numeric Colunas, or one outside 20..200, leaves the default of 48.
        if (ok && c >= 20 && c <= 200)
            l.colunas = c;
        return l;
    }
};

} // namespace

// Builds the lines of one document.
class Pagina
{
public:
    // The time given here fills {data} and {hora}; the width bounds every line built.
    Pagina(int colunas, const QDateTime &agora)
        : m_colunas(colunas)
        , m_agora(agora)
    { }

    // Output lines without line ends; imprime joins them with '\n'.
    QStringList linhas;

    void texto(const QString &t)
    {
        // Nothing is cut: long lines wrap at the last blank that fits.
        QString resto = t;
        resto.remove(QLatin1Char('\r'));
        // An empty input still adds one blank line, which is how fim() spaces documents apart.
        if (resto.isEmpty()) {
            linhas.append(QString());
            return;
        }
        while (resto.size() > m_colunas) {
            // Example with 10 columns: for "abcde fghij klm" the last blank at or before index 10
            // is at 5, so "abcde" goes out and "fghij klm" follows once its leading blank is
            // dropped.
            qsizetype corte = resto.lastIndexOf(QLatin1Char(' '), m_colunas);
            // With no blank inside the width, or only one at position 0, the word is cut hard at
            // the width.
            if (corte <= 0)
                corte = m_colunas;
            linhas.append(resto.left(corte));
            resto = resto.mid(corte);
            if (resto.startsWith(QLatin1Char(' ')))
                resto.remove(0, 1);
        }
        linhas.append(resto);
    }
    // CRLF and lone CR are both made into line breaks, and each piece is wrapped on its own; empty
    // pieces become blank lines.
    void varias(const QString &t)
    {
        QString n = t;
        n.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        n.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString &l : n.split(QLatin1Char('\n')))
            texto(l);
    }
    // A rule the full width of the page.
    void traco(QChar c = QLatin1Char('-')) { linhas.append(QString(m_colunas, c)); }
    void centro(const QString &t)
    {
        // Text as wide as the page or wider is wrapped instead of centred.
        if (t.size() >= m_colunas) {
            texto(t);
            return;
        }
        // Example: in 48 columns "CUPOM NÃO FISCAL" (16 characters) gets 16 leading spaces; no
        // padding is added on the right.
        const int margem = int((m_colunas - t.size()) / 2);
        linhas.append(QString(margem, QLatin1Char(' ')) + t);
    }
    // Left text at the margin and right text flush against the right edge, e.g. "TOTAL R$" plus
    // "35,00" in 48 columns gets 35 spaces between them.
    void ladoALado(const QString &esquerda, const QString &direita)
    {
        const qsizetype livre = m_colunas - esquerda.size() - direita.size();
        if (livre >= 1) {
            linhas.append(esquerda + QString(livre, QLatin1Char(' ')) + direita);
        } else {
            // When both do not fit with one space between them, the left text wraps and the right
            // text goes right-aligned on a line of its own.
            texto(esquerda);
            linhas.append(QString(qMax<qsizetype>(0, m_colunas - direita.size()), QLatin1Char(' '))
                + direita);
        }
    }
    // A layout line: {data}, {hora} and {coo} filled, {>} pushes what
    // follows to the right margin.
    void modelo(const QString &linha, int coo)
    {
        QString t = linha;
        t.replace(QStringLiteral("{data}"), m_agora.toString(QStringLiteral("dd/MM/yyyy")));
        t.replace(QStringLiteral("{hora}"), m_agora.toString(QStringLiteral("hh:mm:ss")));
        t.replace(QStringLiteral("{coo}"), numeroCoo(coo));
        // A line that is only {linha}, once trimmed, prints a full-width rule.
        if (t.trimmed() == QLatin1String("{linha}")) {
            traco();
            return;
        }
        // Only the first {>} splits the line. Example: "{data} {hora}{>}COO: {coo}" puts the date
        // and time on the left and "COO: 000042" on the right.
        const qsizetype seta = t.indexOf(QStringLiteral("{>}"));
        if (seta >= 0)
            ladoALado(t.left(seta), t.mid(seta + 3));
        else
            texto(t);
    }
    // The layout lines of a section, in order, for document `coo`.
    void modelos(const QStringList &secao, int coo)
    {
        for (const QString &l : secao)
            modelo(l, coo);
    }
    // The end of every document: the layout's foot and a blank line.
    void fim(const QStringList &rodape, int coo)
    {
        // Foot lines take the COO of the document being closed.
        modelos(rodape, coo);
        texto(QString());
    }

private:
    int m_colunas;
    QDateTime m_agora;
};

// --- the driver ----------------------------------------------------------------

TTextDriver::TTextDriver()
    : m_arquivoEstado(ArquivoEstadoPadrao())
{ }

// Closes the port and drops the in-RAM memory. The saved file is left as it was.
TTextDriver::~TTextDriver()
{
    Desativar();
}

// Builds a default layout in the form Layout::de reads: one heading line per non-blank company
// field, then a rule and a date/time/COO line, plus item heading, foot and format sections.
QStringList TTextDriver::LayoutPadrao(const QStringList &empresa)
{
    QStringList layout {QStringLiteral("[Cabecalho]")};
    int n = 0;
    const auto linha = [&](const QString &texto) {
        // Keys count up from LIN000 with three digits, so their text order matches their numeric
        // order.
        layout.append(QStringLiteral("LIN%1=").arg(n++, 3, 10, QLatin1Char('0')) + texto);
    };
    for (QString texto : empresa) {
        // One heading line each: a line break inside a field would start
        // a key of its own.
        texto.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!texto.trimmed().isEmpty())
            linha(texto.trimmed());
    }
    linha(QStringLiteral("{linha}"));
    linha(QStringLiteral("{data} {hora}{>}COO: {coo}"));
    // Of [Formato], Layout::de reads only Colunas.
    layout << QStringLiteral("[Cabecalho_Item]")
           << QStringLiteral("LIN000=ITEM CÓDIGO DESCRIÇÃO")
           << QStringLiteral("LIN001=     QTD UN x VL UNIT ALÍQ{>}VL ITEM")
           << QStringLiteral("LIN002={linha}")
           << QStringLiteral("[Rodape]")
           << QStringLiteral("LIN000={data} {hora}")
           << QStringLiteral("LIN001=Obrigado Volte Sempre")
           << QStringLiteral("[Formato]")
           << QStringLiteral("Colunas=48")
           << QStringLiteral("HTML=1")
           << QStringLiteral("HTML_Title_Size=2")
           << QStringLiteral("HTML_Font=<font size=\"2\" face=\"Lucida Console\">");
    return layout;
}

QString TTextDriver::ArquivoEstadoPadrao()
{
    // The memory file sits in the program's folder.
    return sys::ProgramFolder() + QStringLiteral("/ECFNaoFiscal.json");
}

// Example: "com3" gives "/dev/ttyS2". "COM10" does not match the single-digit pattern and becomes
// a file named COM10 in the program folder.
QString TTextDriver::CaminhoPorta(const QString &porta)
{
    static const QRegularExpression com(
        QStringLiteral("^COM([1-9])$"), QRegularExpression::CaseInsensitiveOption);
    const QString p = porta.trimmed();
    const QRegularExpressionMatch m = com.match(p);
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    // An empty name is returned empty, and an absolute path is returned as given.
    if (p.isEmpty() || QDir::isAbsolutePath(p))
        return p;
    // A relative name is a file in the program's folder, not wherever the
    // program happened to be started from.
    return QDir(sys::ProgramFolder()).filePath(p);
}

QDateTime TTextDriver::agora() const
{
    // m_relogio, when set, replaces the system clock for every date and time the driver uses.
    return m_relogio ? m_relogio() : QDateTime::currentDateTime();
}

// The port opens before the memory is loaded. If either fails, nothing stays active: on a load
// failure the local port closes when `porta` goes out of scope.
void TTextDriver::Ativar(const TConexao &conexao)
{
    Desativar();
    m_conexao = conexao;
    auto porta = std::make_unique<TPorta>(conexao);
    m_mem.reset();
    carrega(); // raises on a damaged memory file; the port closes with `porta`
    // The port is stored last, so checkAtivo() fails after any failed activation.
    m_porta = std::move(porta);
}

void TTextDriver::Desativar() noexcept
{
    m_porta.reset();
    m_mem.reset();
}

void TTextDriver::checkAtivo() const
{
    // Both the port and the memory must be present; Desativar clears both.
    if (!m_porta || !m_mem)
        throw EECFEstado(QStringLiteral("A impressora não está ativa."));
}

// A missing file means a printer never used. An unreadable or damaged file raises EECFError, and
// m_mem stays empty.
void TTextDriver::carrega()
{
    QFile f(m_arquivoEstado);
    if (!f.exists()) {
        m_mem = std::make_unique<Memoria>(Memoria::nova());
        return;
    }
    // errno is cleared so that FileErrorText sees only the error left by this open.
    errno = 0;
    if (!f.open(QIODevice::ReadOnly))
        throw EECFError(
            QStringLiteral("Não foi possível ler a memória da impressora em \"%1\": %2.")
                .arg(m_arquivoEstado, sys::FileErrorText(f, errno, sys::FileUse::Read)));
    QJsonParseError erro {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &erro);
    // Valid JSON that is not an object, such as an array, is treated as damage too.
    if (erro.error != QJsonParseError::NoError || !doc.isObject())
        throw EECFError(QStringLiteral("A memória da impressora em \"%1\" está danificada. Nada "
                                       "foi impresso; restaure o arquivo ou chame o suporte "
                                       "(detalhe técnico: %2).")
                            .arg(m_arquivoEstado, erro.errorString()));
    m_mem = std::make_unique<Memoria>(Memoria::de(doc.object()));
}

void TTextDriver::grava()
{
    // Written whole beside the old memory and put in its place: a crash or a
    // power cut in mid-write leaves the previous memory intact.
    try {
        // m_progressoGravacao is passed to the durable write; EInOutError is turned into EECFError
        // so callers see only driver errors.
        sys::WriteFileDurably(m_arquivoEstado,
            QJsonDocument(m_mem->json()).toJson(QJsonDocument::Indented), m_progressoGravacao);
    } catch (const sys::EInOutError &e) {
        throw EECFError(QStringLiteral("Não foi possível gravar a memória da impressora: %1")
                            .arg(e.Message()));
    }
}

// All lines end with '\n', the last one included.
void TTextDriver::imprime(const QStringList &linhas)
{
    QString texto;
    for (const QString &l : linhas)
        texto += l + QLatin1Char('\n');
    // A printer device gets plain ASCII (no code page is set); a file gets
    // the system's 8-bit code page, Windows-1252, which is what a counter
    // printer fed from a spool file expects.
    m_porta->Escreve(m_porta->Dispositivo() ? semAcentos(texto).toLatin1()
                                            : sys::ToWindows1252(texto));
}

// Open documents are checked first. Only with nothing open do the dates matter: a pending Z
// reduction comes before the block that follows a Z reduction.
TACBrECFEstado TTextDriver::Estado()
{
    checkAtivo();
    const Memoria &m = *m_mem;
    switch (m.documento) {
    case Memoria::Cupom:
        return m.cupom.subtotalizado ? estPagamento : estVenda;
    case Memoria::Relatorio:
    case Memoria::Vinculado:
        return estRelatorio;
    case Memoria::Nenhum:
        break;
    }
    const QDate hoje = agora().date();
    // Example: movement opened yesterday and nothing open gives estRequerZ, even if no coupon was
    // sold.
    if (m.dia.movimento.isValid() && m.dia.movimento < hoje)
        return estRequerZ;
    // After today's Z reduction the printer stays blocked until the clock reaches the next day.
    if (m.diaReduzido.isValid() && m.diaReduzido >= hoje)
        return estBloqueada;
    return estLivre;
}

// Every command works on a copy of the memory: it prints, and only once
// the printer took the text does the copy become the memory and get saved.
// A failed command leaves the memory as it was.
#define ECF_COMMAND                                                                                \
    checkAtivo();                                                                                  \
    Memoria m = *m_mem;                                                                            \
    const QDateTime quando = agora();                                                              \
    const Layout layout = Layout::de(m_conexao.MemoParams);                                        \
    Pagina p(layout.colunas, quando);
// The order matters: if Escreve throws, m_mem still holds the old memory and nothing is saved.
#define ECF_COMMIT                                                                                 \
    imprime(p.linhas);                                                                             \
    *m_mem = m;                                                                                    \
    grava();

namespace {

// The movement date is used only in the pending-Z message.
void exigeLivre(TACBrECFEstado estado, const QString &acao, const QDate &movimento)
{
    switch (estado) {
    case estLivre:
        return;
    case estVenda:
    case estPagamento:
        throw EECFEstado(QStringLiteral("Não é possível %1: há um cupom aberto na impressora. "
                                        "Feche ou cancele o cupom primeiro.")
                             .arg(acao));
    case estRelatorio:
        throw EECFEstado(
            QStringLiteral("Não é possível %1: há um relatório ou cupom vinculado aberto na "
                           "impressora. Feche-o primeiro.")
                .arg(acao));
    case estRequerZ:
        throw EECFEstado(QStringLiteral("Não é possível %1: a Redução Z do dia %2 está pendente. "
                                        "Emita a Redução Z primeiro.")
                             .arg(acao, movimento.toString(QStringLiteral("dd/MM/yyyy"))));
    case estBloqueada:
        throw EECFEstado(QStringLiteral("Não é possível %1: a Redução Z de hoje já foi emitida e a "
                                        "impressora fica bloqueada até amanhã.")
                             .arg(acao));
    default:
        throw EECFEstado(
            QStringLiteral("Não é possível %1 no estado atual da impressora.").arg(acao));
    }
}

// Only an open document blocks. A pending or finished Z reduction does not, so X readings and
// programming still work then.
void exigeSemDocumento(TACBrECFEstado estado, const QString &acao)
{
    if (estado == estVenda || estado == estPagamento || estado == estRelatorio)
        exigeLivre(estado, acao, QDate());
}

QString descricaoProgramavel(const QString &descricao, const QString &oque)
{
    // The description is trimmed first. It must end up between 1 and kDescricaoMaxima characters,
    // and the trimmed text is what gets stored.
    const QString d = descricao.trimmed();
    if (d.isEmpty())
        throw EECFParametro(QStringLiteral("Informe a descrição %1.").arg(oque));
    if (d.size() > kDescricaoMaxima)
        throw EECFParametro(
            QStringLiteral("A descrição %1 tem no máximo %2 caracteres (\"%3\" tem %4).")
                .arg(oque)
                .arg(kDescricaoMaxima)
                .arg(d)
                .arg(d.size()));
    return d;
}

// The slot for a new programmed entry: the given position, which must be
// free, or the first free one.
template <typename T>
int posicaoLivre(const QList<T> &lista, const QString &posicao, const QString &oque)
{
    // A blank position picks the first free slot, as a 0-based index.
    if (posicao.trimmed().isEmpty()) {
        for (int i = 0; i < lista.size(); ++i)
            if (lista[i].Descricao.isEmpty())
                return i;
        throw EECFParametro(
            QStringLiteral("Não há posição livre na impressora para %1.").arg(oque));
    }
    bool ok = false;
    const int n = posicao.trimmed().toInt(&ok);
    // A given position is 1-based, from 1 to the list's size, e.g. "3" or "03" for the third slot.
    if (!ok || n < 1 || n > lista.size())
        throw EECFParametro(QStringLiteral("Posição \"%1\" inválida para %2: use de 01 a %3.")
                                .arg(posicao.trimmed(), oque, indice(int(lista.size()))));
    // An occupied slot is refused, never overwritten.
    if (!lista[n - 1].Descricao.isEmpty())
        throw EECFParametro(QStringLiteral("A posição %1 já está programada com \"%2\".")
                                .arg(indice(n), lista[n - 1].Descricao));
    return n - 1;
}

// How the messages name a kind of programmed entry.
struct TipoProgramavel
{
    QString deQue; // "do relatório gerencial"
    QString oQue; // "o relatório gerencial"
    QString jaProgramado; // %1 the description in use, %2 its position
};

// Programs a new entry (management report or payment form): the description
// checked and not already programmed, put in a free position. Returns the
// entry.
template <typename T>
T &programa(
    QList<T> &lista, const QString &descricao, const QString &posicao, const TipoProgramavel &tipo)
{
    // The same description in any slot, compared without regard to case, is refused before a
    // position is chosen.
    const QString d = descricaoProgramavel(descricao, tipo.deQue);
    for (const T &e : std::as_const(lista))
        if (e.Descricao.compare(d, Qt::CaseInsensitive) == 0)
            throw EECFParametro(tipo.jaProgramado.arg(e.Descricao, e.Indice));
    T &novo = lista[posicaoLivre(lista, posicao, tipo.oQue)];
    novo.Descricao = d;
    return novo;
}

} // namespace

// Consumer fields are optional and printed only when not blank; the last flag is not used.
void TTextDriver::AbreCupom(
    const QString &CPF_CNPJ, const QString &Nome, const QString &Endereco, bool)
{
    ECF_COMMAND
    exigeLivre(Estado(), QStringLiteral("abrir o cupom"), m.dia.movimento);
    // The coupon takes the next COO, so the heading lines printed below already show it.
    m.coo += 1;
    m.documento = Memoria::Cupom;
    m.cupom = {};
    m.cupom.coo = m.coo;
    m.ultimo.valido = false; // an earlier coupon is no longer the last one
    // The first document after a Z reduction fixes the movement day.
    if (!m.dia.movimento.isValid())
        m.dia.movimento = quando.date();

    p.modelos(layout.cabecalho, m.coo);
    if (!CPF_CNPJ.trimmed().isEmpty())
        p.texto(QStringLiteral("CPF/CNPJ consumidor: ") + CPF_CNPJ.trimmed());
    if (!Nome.trimmed().isEmpty())
        p.texto(QStringLiteral("Nome: ") + Nome.trimmed());
    if (!Endereco.trimmed().isEmpty())
        p.texto(QStringLiteral("Endereço: ") + Endereco.trimmed());
    p.centro(QStringLiteral("CUPOM NÃO FISCAL"));
    p.modelos(layout.cabecalhoItem, m.coo);
    ECF_COMMIT
}

QString TTextDriver::NumCupom()
{
    checkAtivo();
    return numeroCoo(m_mem->coo);
}

void TTextDriver::VendeItem(const QString &Codigo, const QString &Descricao,
    const QString &AliquotaECF, double Qtd, double ValorUnitario, double ValorDescontoAcrescimo,
    const QString &Unidade, const QString &TipoDescontoAcrescimo, const QString &DescontoAcrescimo,
    int)
{
    ECF_COMMAND
    const TACBrECFEstado estado = Estado();
    if (estado == estPagamento)
        throw EECFEstado(
            QStringLiteral("Não é possível vender itens: o cupom já foi subtotalizado."));
    if (estado != estVenda)
        throw EECFEstado(
            QStringLiteral("Não é possível vender itens: não há cupom aberto na impressora."));
    if (Descricao.trimmed().isEmpty())
        throw EECFParametro(QStringLiteral("Informe a descrição do item."));
    if (AliquotaECF.trimmed().isEmpty())
        throw EECFParametro(
            QStringLiteral("Informe a alíquota do item \"%1\".").arg(Descricao.trimmed()));
    // The negated comparisons also refuse NaN.
    if (!(Qtd > 0) || Qtd > 999999)
        throw EECFParametro(QStringLiteral("Quantidade inválida para o item \"%1\": %2.")
                                .arg(Descricao.trimmed(), quantidade(Qtd)));
    if (!(ValorUnitario > 0) || ValorUnitario > 99999999)
        throw EECFParametro(QStringLiteral("Valor unitário inválido para o item \"%1\": %2.")
                                .arg(Descricao.trimmed(), moeda(centavos(ValorUnitario))));

    const qint64 total = valorItem(Qtd, ValorUnitario);
    qint64 ajuste = 0; // positive: surcharge; negative: discount
    if (ValorDescontoAcrescimo != 0) {
        const QString tipo = TipoDescontoAcrescimo.trimmed();
        const QString da = DescontoAcrescimo.trimmed().toUpper();
        if (tipo != QLatin1String("%") && tipo != QLatin1String("$"))
            throw EECFParametro(
                QStringLiteral("Tipo de desconto/acréscimo inválido: \"%1\" (use % ou $).")
                    .arg(tipo));
        if (da != QLatin1String("D") && da != QLatin1String("A"))
            throw EECFParametro(
                QStringLiteral("Indique D (desconto) ou A (acréscimo), não \"%1\".").arg(da));
        // A percentage applies to the item's value in cents, e.g. 10% of 350 gives llround(35.0) =
        // 35 cents; a "$" value is read as money.
        const qint64 valor = tipo == QLatin1String("%")
            ? qint64(std::llround(double(total) * std::fabs(ValorDescontoAcrescimo) / 100.0))
            : centavos(std::fabs(ValorDescontoAcrescimo));
        // A discount equal to the item's value is refused as well; a surcharge has no upper limit.
        if (da == QLatin1String("D") && valor >= total)
            throw EECFParametro(
                QStringLiteral("O desconto do item \"%1\" não pode ser maior que o seu valor.")
                    .arg(Descricao.trimmed()));
        ajuste = da == QLatin1String("D") ? -valor : valor;
    }

    // Gross value and adjustments are kept apart, both on the coupon and for the day, and the
    // grand total takes only the gross value.
    m.cupom.itens += 1;
    m.cupom.bruto += total;
    if (ajuste < 0)
        m.cupom.descontos += -ajuste;
    else
        m.cupom.acrescimos += ajuste;
    m.dia.bruto += total;
    m.grandeTotal += total;
    if (ajuste < 0)
        m.dia.descontos += -ajuste;
    else
        m.dia.acrescimos += ajuste;

    // The item's number on the coupon, three digits, e.g. 1 gives "001".
    const QString numero = QStringLiteral("%1").arg(m.cupom.itens, 3, 10, QLatin1Char('0'));
    const QString codigo = Codigo.trimmed();
    p.texto(numero + QLatin1Char(' ') + (codigo.isEmpty() ? QString() : codigo + QLatin1Char(' '))
        + Descricao.trimmed());
    const QString unidade = Unidade.trimmed().isEmpty() ? QStringLiteral("UN") : Unidade.trimmed();
    // valorItem(1, price) rounds the unit price to cents for display, e.g. 2.3333 shows as 2,33
    // while the item value is still computed from the full price.
    p.ladoALado(QStringLiteral("     %1 %2 x %3 %4")
                    .arg(quantidade(Qtd), unidade, moeda(valorItem(1, ValorUnitario)),
                        AliquotaECF.trimmed()),
        moeda(total));
    if (ajuste < 0)
        p.ladoALado(QStringLiteral("     desconto item %1").arg(numero), moeda(ajuste));
    else if (ajuste > 0)
        p.ladoALado(QStringLiteral("     acréscimo item %1").arg(numero), moeda(ajuste));
    ECF_COMMIT
}

// The sign of DescontoAcrescimo picks a discount (negative) or a surcharge (positive); zero adds
// neither line.
void TTextDriver::SubtotalizaCupom(double DescontoAcrescimo, const QString &MensagemRodape)
{
    ECF_COMMAND
    const TACBrECFEstado estado = Estado();
    if (estado == estPagamento)
        throw EECFEstado(QStringLiteral("O cupom já foi subtotalizado."));
    if (estado != estVenda)
        throw EECFEstado(
            QStringLiteral("Não é possível subtotalizar: não há cupom aberto na impressora."));
    if (m.cupom.itens == 0)
        throw EECFEstado(
            QStringLiteral("Não é possível subtotalizar um cupom sem itens vendidos."));
    // Negative: discount on the subtotal; positive: surcharge.
    const qint64 ajuste = centavos(DescontoAcrescimo);
    // Example: with a total of 1000 cents, a discount of 10.00 (1000 cents) is refused and 9.99 is
    // accepted.
    if (ajuste < 0 && -ajuste >= m.cupom.total())
        throw EECFParametro(
            QStringLiteral("O desconto no subtotal não pode ser maior que o valor do cupom."));

    p.traco();
    p.ladoALado(QStringLiteral("SUBTOTAL R$"), moeda(m.cupom.total()));
    if (ajuste < 0) {
        m.cupom.descontos += -ajuste;
        m.dia.descontos += -ajuste;
        p.ladoALado(QStringLiteral("DESCONTO R$"), moeda(ajuste));
    } else if (ajuste > 0) {
        m.cupom.acrescimos += ajuste;
        m.dia.acrescimos += ajuste;
        p.ladoALado(QStringLiteral("ACRÉSCIMO R$"), moeda(ajuste));
    }
    p.ladoALado(QStringLiteral("TOTAL R$"), moeda(m.cupom.total()));
    m.cupom.subtotalizado = true;
    // Kept until FechaCupom prints it.
    m.cupom.rodape = MensagemRodape;
    ECF_COMMIT
}

// The last bool and int parameters are not used.
void TTextDriver::EfetuaPagamento(
    const QString &CodFormaPagto, double Valor, const QString &Observacao, bool, int)
{
    ECF_COMMAND
    const TACBrECFEstado estado = Estado();
    if (estado == estVenda)
        throw EECFEstado(QStringLiteral("Subtotalize o cupom antes de efetuar o pagamento."));
    if (estado != estPagamento)
        throw EECFEstado(QStringLiteral(
            "Não é possível efetuar o pagamento: não há cupom aberto na impressora."));
    if (CodFormaPagto.trimmed().isEmpty())
        throw EECFParametro(
            QStringLiteral("A forma de pagamento não foi informada. "
                           "Informe o código da forma de pagamento nas configurações."));
    const TFormaPagamento *forma = &m.formaProgramada(CodFormaPagto);
    const qint64 valor = centavos(Valor);
    if (valor <= 0)
        throw EECFParametro(QStringLiteral("O valor do pagamento deve ser maior que zero."));
    // The check runs before the new payment is added, so a payment larger than what remains is
    // accepted, and the excess becomes change at FechaCupom.
    if (m.cupom.pago() >= m.cupom.total())
        throw EECFEstado(QStringLiteral("O cupom já está totalmente pago; feche o cupom."));

    // The slot code is stored, not the description, so the day's totals group payments by slot.
    m.cupom.pagamentos.append({forma->Indice, valor});
    p.ladoALado(forma->Descricao, moeda(valor));
    if (!Observacao.trimmed().isEmpty())
        p.varias(Observacao);
    ECF_COMMIT
}

// Refuses an unsubtotalized coupon or one with money still owed, then prints the change, the
// footers and the layout foot.
void TTextDriver::FechaCupom(const QString &Observacao, int)
{
    ECF_COMMAND
    const TACBrECFEstado estado = Estado();
    if (estado == estVenda)
        throw EECFEstado(QStringLiteral("Subtotalize e pague o cupom antes de fechá-lo."));
    if (estado != estPagamento)
        throw EECFEstado(
            QStringLiteral("Não é possível fechar o cupom: não há cupom aberto na impressora."));
    const qint64 falta = m.cupom.total() - m.cupom.pago();
    if (falta > 0)
        throw EECFEstado(QStringLiteral("O cupom ainda não foi totalmente pago: faltam R$ %1.")
                             .arg(moeda(falta)));

    // Example: total 1000, payments of 500 and 600 give falta = -100, so the change is 100.
    const qint64 troco = -falta;
    if (troco > 0) {
        p.ladoALado(QStringLiteral("TROCO R$"), moeda(troco));
        // Each payment is accepted only while the earlier ones sum to less than the total, so the
        // change is always smaller than the last payment and this value stays positive.
        m.cupom.pagamentos.last().valor -= troco; // the register keeps what stayed
    }
    // Payments reach the day's per-form totals only now, on closing.
    for (const Pagamento &pg : std::as_const(m.cupom.pagamentos))
        m.dia.porForma[pg.forma] += pg.valor;
    p.traco();
    if (!m.cupom.rodape.trimmed().isEmpty())
        p.varias(m.cupom.rodape);
    if (!Observacao.isEmpty())
        p.varias(Observacao);
    p.fim(layout.rodape, m.cupom.coo);

    m.dia.cupons += 1;
    // The closed coupon's figures are kept so it can still be cancelled or have coupons linked to
    // it.
    m.ultimo.coo = m.cupom.coo;
    m.ultimo.bruto = m.cupom.bruto;
    m.ultimo.descontos = m.cupom.descontos;
    m.ultimo.acrescimos = m.cupom.acrescimos;
    m.ultimo.pagamentos = m.cupom.pagamentos;
    m.ultimo.valido = true;
    m.documento = Memoria::Nenhum;
    m.cupom = {};
    ECF_COMMIT
}

void TTextDriver::CancelaCupom()
{
    ECF_COMMAND
    const TACBrECFEstado estado = Estado();
    if (estado == estVenda || estado == estPagamento) {
        // The open coupon: its sold items go to the day's cancellations.
        p.traco();
        p.centro(QStringLiteral("*** CUPOM CANCELADO ***"));
        p.ladoALado(QStringLiteral("VALOR CANCELADO R$"), moeda(m.cupom.total()));
        p.fim(layout.rodape, m.cupom.coo);
        // The day's gross value stays as it was, cancellations grow by the coupon's gross value,
        // and its adjustments are taken back out. dia.cupons is not touched because an open coupon
        // was never counted there.
        m.dia.cancelamentos += m.cupom.bruto;
        m.dia.descontos -= m.cupom.descontos;
        m.dia.acrescimos -= m.cupom.acrescimos;
        m.dia.cancelados += 1;
        m.documento = Memoria::Nenhum;
        m.cupom = {};
        m.ultimo.valido = false;
        ECF_COMMIT
        return;
    }
    // The open report or linked coupon gets its foot in the same printout as the cancellation.
    if (estado == estRelatorio) {
        // A linked coupon or report left open is closed first.
        p.traco();
        p.fim(layout.rodape, m.coo);
        m.documento = Memoria::Nenhum;
    }
    // If this throws, the report-closing lines above are never printed and the memory is left as
    // it was.
    if (!m.ultimo.valido)
        throw EECFEstado(QStringLiteral(
            "Não há cupom para cancelar: o último cupom já foi cancelado, "
            "outro documento foi emitido depois dele ou a Redução Z já foi emitida."));
    // Cancelling a closed coupon is a document of its own with a new COO.
    m.coo += 1;
    p.modelos(layout.cabecalho, m.coo);
    p.centro(QStringLiteral("CANCELAMENTO DE CUPOM"));
    p.ladoALado(QStringLiteral("COO do cupom cancelado:"), numeroCoo(m.ultimo.coo));
    const qint64 total = m.ultimo.bruto - m.ultimo.descontos + m.ultimo.acrescimos;
    p.ladoALado(QStringLiteral("VALOR CANCELADO R$"), moeda(total));
    p.traco();
    p.fim(layout.rodape, m.coo);
    m.dia.cancelamentos += m.ultimo.bruto;
    m.dia.descontos -= m.ultimo.descontos;
    m.dia.acrescimos -= m.ultimo.acrescimos;
    m.dia.cancelados += 1;
    // The closed coupon was counted in dia.cupons and in porForma by FechaCupom, so both are
    // reversed here.
    m.dia.cupons -= 1;
    for (const Pagamento &pg : std::as_const(m.ultimo.pagamentos))
        m.dia.porForma[pg.forma] -= pg.valor;
    // Clearing the last coupon stops it from being cancelled twice.
    m.ultimo = {};
    ECF_COMMIT
}

QList<TRelatorioGerencial> TTextDriver::RelatoriosGerenciais()
{
    checkAtivo();
    return m_mem->relatorios;
}

// Prints nothing: the new slot only changes the memory, which is then saved.
void TTextDriver::ProgramaRelatoriosGerenciais(const QString &Descricao, const QString &Posicao)
{
    checkAtivo();
    exigeSemDocumento(Estado(), QStringLiteral("programar o relatório gerencial"));
    Memoria m = *m_mem;
    programa(m.relatorios, Descricao, Posicao,
        {QStringLiteral("do relatório gerencial"), QStringLiteral("o relatório gerencial"),
            QStringLiteral("O relatório gerencial \"%1\" já está programado na posição %2.")});
    *m_mem = m;
    grava();
}

// Index 0 opens a report with no title; 1..kPosicoes must name a programmed slot.
void TTextDriver::AbreRelatorioGerencial(int Indice)
{
    ECF_COMMAND
    exigeLivre(Estado(), QStringLiteral("abrir o relatório gerencial"), m.dia.movimento);
    QString titulo;
    if (Indice != 0) {
        if (Indice < 0 || Indice > kPosicoes || m.relatorios[Indice - 1].Descricao.isEmpty())
            throw EECFParametro(
                QStringLiteral("O relatório gerencial %1 não está programado na impressora.")
                    .arg(indice(Indice)));
        titulo = m.relatorios[Indice - 1].Indice + QLatin1Char(' ')
            + m.relatorios[Indice - 1].Descricao;
    }
    m.coo += 1;
    m.documento = Memoria::Relatorio;
    m.dia.relatorios += 1;
    if (!m.dia.movimento.isValid())
        m.dia.movimento = quando.date();
    p.modelos(layout.cabecalho, m.coo);
    p.centro(QStringLiteral("RELATÓRIO GERENCIAL"));
    if (!titulo.isEmpty())
        p.centro(titulo);
    p.traco();
    ECF_COMMIT
}

// Accepted only in a management report, not in a linked coupon; the int parameter is not used.
void TTextDriver::LinhaRelatorioGerencial(const QString &Linha, int)
{
    ECF_COMMAND
    if (m.documento != Memoria::Relatorio)
        throw EECFEstado(QStringLiteral("Não há relatório gerencial aberto na impressora."));
    p.varias(Linha);
    ECF_COMMIT
}

void TTextDriver::AbreCupomVinculado(const QString &COO, const QString &CodFormaPagto, double Valor)
{
    ECF_COMMAND
    exigeLivre(Estado(), QStringLiteral("abrir o cupom vinculado"), m.dia.movimento);
    bool ok = false;
    const int coo = COO.trimmed().toInt(&ok);
    // Only the last closed and not cancelled coupon, given by its COO, accepts a linked coupon.
    if (!ok || !m.ultimo.valido || coo != m.ultimo.coo)
        throw EECFEstado(
            QStringLiteral("Não é possível vincular ao cupom %1: só o último cupom emitido "
                           "(e não cancelado) aceita cupom vinculado.")
                .arg(COO.trimmed()));
    const TFormaPagamento *forma = &m.formaProgramada(CodFormaPagto);
    if (!forma->PermiteVinculado)
        throw EECFParametro(
            QStringLiteral("A forma de pagamento %1 (%2) não permite cupom vinculado.")
                .arg(forma->Indice, forma->Descricao));
    // The form must have been one of the payments of that coupon.
    bool paga = false;
    for (const Pagamento &pg : std::as_const(m.ultimo.pagamentos))
        paga = paga || pg.forma == forma->Indice;
    if (!paga)
        throw EECFParametro(QStringLiteral("O cupom %1 não foi pago com a forma %2 (%3).")
                                .arg(numeroCoo(coo), forma->Indice, forma->Descricao));
    const qint64 valor = centavos(Valor);
    // Zero is accepted; only negative values are refused.
    if (valor < 0)
        throw EECFParametro(QStringLiteral("O valor do cupom vinculado não pode ser negativo."));

    m.coo += 1;
    m.documento = Memoria::Vinculado;
    m.dia.vinculados += 1;
    p.modelos(layout.cabecalho, m.coo);
    p.centro(QStringLiteral("CUPOM VINCULADO"));
    p.ladoALado(QStringLiteral("COO do cupom:"), numeroCoo(coo));
    p.ladoALado(
        QStringLiteral("Forma de pagamento:"), forma->Indice + QLatin1Char(' ') + forma->Descricao);
    p.ladoALado(QStringLiteral("VALOR R$"), moeda(valor));
    p.traco();
    ECF_COMMIT
}

void TTextDriver::LinhaCupomVinculado(const QString &Linha)
{
    ECF_COMMAND
    if (m.documento != Memoria::Vinculado)
        throw EECFEstado(QStringLiteral("Não há cupom vinculado aberto na impressora."));
    p.varias(Linha);
    ECF_COMMIT
}

// Touches neither memory nor document state, so it works in any state once the driver is active.
void TTextDriver::CortaPapel(bool CorteParcial)
{
    checkAtivo();
    if (m_porta->Dispositivo()) {
        // Receipt printers take the ESC/POS cut (after a
        // short feed so the last line clears the blade).
        m_porta->Escreve(QByteArray("\n\n\n\x1d\x56", 5) + char(CorteParcial ? 1 : 0));
        return;
    }
    const Layout layout = Layout::de(m_conexao.MemoParams);
    const QString marca
        = CorteParcial ? QStringLiteral(" CORTE PARCIAL ") : QStringLiteral(" CORTE TOTAL ");
    // A file gets a marker line instead. Example in 48 columns: " CORTE TOTAL " has 13 characters,
    // so 17 '=' go on the left and 18 on the right.
    const int lado = qMax(0, int(layout.colunas - marca.size()) / 2);
    QString linha = QString(lado, QLatin1Char('=')) + marca;
    linha += QString(qMax<qsizetype>(0, layout.colunas - linha.size()), QLatin1Char('='));
    imprime({linha});
}

void TTextDriver::FechaRelatorio()
{
    // When nothing is open it returns before printing, so nothing is written or saved.
    ECF_COMMAND
    // Closing when nothing is open is harmless, as on the printers.
    if (m.documento != Memoria::Relatorio && m.documento != Memoria::Vinculado)
        return;
    p.traco();
    p.fim(layout.rodape, m.coo);
    m.documento = Memoria::Nenhum;
    ECF_COMMIT
}

namespace {

// Prints the day's totals shared by the X reading and the Z reduction.
template <typename Mem> void totais(Pagina &p, const Mem &m)
{
    const auto &d = m.dia;
    p.ladoALado(QStringLiteral("VENDA BRUTA"), moeda(d.bruto));
    p.ladoALado(QStringLiteral("CANCELAMENTOS"), moeda(-d.cancelamentos));
    p.ladoALado(QStringLiteral("DESCONTOS"), moeda(-d.descontos));
    p.ladoALado(QStringLiteral("ACRÉSCIMOS"), moeda(d.acrescimos));
    // Example: bruto 10000, cancelamentos 1000, descontos 500 and acrescimos 200 give 8700 cents
    // of net sales.
    p.ladoALado(QStringLiteral("VENDA LÍQUIDA"),
        moeda(d.bruto - d.cancelamentos - d.descontos + d.acrescimos));
    p.traco();
    p.texto(QStringLiteral("MEIOS DE PAGAMENTO"));
    // Forms are listed in slot-code order, each code followed by the description now programmed
    // for it.
    for (auto it = d.porForma.cbegin(); it != d.porForma.cend(); ++it) {
        QString nome = it.key();
        for (const TFormaPagamento &f : m.formas)
            if (f.Indice == it.key())
                nome += QLatin1Char(' ') + f.Descricao;
        p.ladoALado(nome, moeda(it.value()));
    }
    p.traco();
    p.ladoALado(QStringLiteral("Cupons emitidos:"), QString::number(d.cupons));
    p.ladoALado(QStringLiteral("Cupons cancelados:"), QString::number(d.cancelados));
    p.ladoALado(QStringLiteral("Cupons vinculados:"), QString::number(d.vinculados));
    p.ladoALado(QStringLiteral("Relatórios gerenciais:"), QString::number(d.relatorios));
    p.ladoALado(QStringLiteral("GRANDE TOTAL R$"), moeda(m.grandeTotal));
}

} // namespace

// Allowed with a Z reduction pending or done for today; it only counts itself and leaves the day's
// totals as they are.
void TTextDriver::LeituraX()
{
    ECF_COMMAND
    exigeSemDocumento(Estado(), QStringLiteral("emitir a Leitura X"));
    m.coo += 1;
    m.dia.leiturasX += 1;
    p.modelos(layout.cabecalho, m.coo);
    p.centro(QStringLiteral("LEITURA X"));
    if (m.dia.movimento.isValid())
        p.ladoALado(QStringLiteral("Movimento do dia:"),
            m.dia.movimento.toString(QStringLiteral("dd/MM/yyyy")));
    p.ladoALado(
        QStringLiteral("Reduções Z:"), QStringLiteral("%1").arg(m.crz, 4, 10, QLatin1Char('0')));
    p.traco();
    totais(p, m);
    p.traco();
    p.fim(layout.rodape, m.coo);
    ECF_COMMIT
}

// DataHora, when valid, sets the printed date and time; the block check still uses the driver's
// clock.
void TTextDriver::ReducaoZ(const QDateTime &DataHora)
{
    checkAtivo();
    const TACBrECFEstado estado = Estado();
    if (estado == estBloqueada)
        throw EECFEstado(QStringLiteral("A Redução Z de hoje já foi emitida."));
    // The printer closes what was left open before it reduces the day.
    if (estado == estVenda || estado == estPagamento || estado == estRelatorio) {
        // Each of these runs as a command of its own, printed and saved before the reduction
        // starts.
        if (estado == estRelatorio)
            FechaRelatorio();
        else
            CancelaCupom();
    }
    // The copy is taken only now, so it already includes the cancellation or the closed report.
    Memoria m = *m_mem;
    const QDateTime quando = DataHora.isValid() ? DataHora : agora();
    const Layout layout = Layout::de(m_conexao.MemoParams);
    Pagina p(layout.colunas, quando);

    // With no movement yet, the reduction counts as belonging to its own date.
    const QDate movimento = m.dia.movimento.isValid() ? m.dia.movimento : quando.date();
    m.coo += 1;
    m.crz += 1;
    p.modelos(layout.cabecalho, m.coo);
    p.centro(QStringLiteral("REDUÇÃO Z"));
    p.ladoALado(
        QStringLiteral("Movimento do dia:"), movimento.toString(QStringLiteral("dd/MM/yyyy")));
    p.ladoALado(QStringLiteral("Redução Z número:"),
        QStringLiteral("%1").arg(m.crz, 4, 10, QLatin1Char('0')));
    p.traco();
    totais(p, m);
    p.traco();
    p.fim(layout.rodape, m.coo);

    // The day's totals and the last coupon are cleared, so after the reduction no coupon can be
    // cancelled or linked to.
    m.dia = {};
    m.ultimo = {};
    // Makes Estado() report estBloqueada until the clock passes this date.
    m.diaReduzido = movimento;
    imprime(p.linhas);
    *m_mem = m;
    grava();
}

// Like ProgramaRelatoriosGerenciais, but the new slot also records whether it accepts linked
// coupons.
void TTextDriver::ProgramaFormaPagamento(
    const QString &Descricao, bool PermiteVinculado, const QString &Posicao)
{
    checkAtivo();
    exigeSemDocumento(Estado(), QStringLiteral("programar a forma de pagamento"));
    Memoria m = *m_mem;
    TFormaPagamento &forma = programa(m.formas, Descricao, Posicao,
        {QStringLiteral("da forma de pagamento"), QStringLiteral("a forma de pagamento"),
            QStringLiteral("A forma de pagamento \"%1\" já está programada na posição %2.")});
    forma.PermiteVinculado = PermiteVinculado;
    *m_mem = m;
    grava();
}

QList<TFormaPagamento> TTextDriver::FormasPagamento()
{
    checkAtivo();
    return m_mem->formas;
}

} // namespace ecf
