// The store of the records of sales in confirmation: written durably for
// the user alone, held by the copy of the program that works on them,
// listed oldest first and removed once the sale is settled.
#include "authorisation/RegistrosVenda.h"

#include "platform/db/Currency.h"
#include "platform/sys/DurableFile.h"
#include "platform/sys/Exception.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class TravaRegistro
{
public:
    // Takes the hold of the record `arquivo`; Tomada() says whether it
    // could (no other running copy holds it).
    explicit TravaRegistro(const QString &arquivo)
        : m_nome(QFile::encodeName(arquivo + QStringLiteral(".trava")))
    {
        m_fd = ::open(m_nome.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        // A lock this copy cannot even open (another user's) may be held:
        // the record is left alone rather than taken for free.
        if (m_fd < 0)
            m_ocupada = true;
        else if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
            m_ocupada = true;
        }
    }
    ~TravaRegistro()
    {
        if (m_fd < 0)
            return;
        // The record gone, its lock file goes too (still held, so no other
        // copy takes a lock that means nothing).
        if (!QFileInfo::exists(QFile::decodeName(m_nome.chopped(6))))
            ::unlink(m_nome.constData());
        ::close(m_fd);
    }
    TravaRegistro(const TravaRegistro &) = delete;
    TravaRegistro &operator=(const TravaRegistro &) = delete;
    // Another running copy holds the record.
    bool Ocupada() const { return m_ocupada; }

private:
    QByteArray m_nome;
    int m_fd = -1;
    bool m_ocupada = false;
};

namespace {

QJsonObject ParaJson(const RegistroVenda &r)
{
    QJsonArray itens;
    for (const ItemRegistrado &i : r.itens)
        itens.append(QJsonObject {{QStringLiteral("ean"), i.ean}, {QStringLiteral("nome"), i.nome},
            {QStringLiteral("qtdSolicitada"), i.qtdSolicitada},
            {QStringLiteral("qtdDiaria"), i.qtdDiaria},
            {QStringLiteral("qtdAutorizada"), i.qtdAutorizada},
            {QStringLiteral("valorApresentacao"), i.valorApresentacao},
            {QStringLiteral("valorMS"), i.valorMS},
            {QStringLiteral("valorPaciente"), i.valorPaciente}});
    QJsonObject o {{QStringLiteral("nuAutorizacao"), r.nuAutorizacao},
        {QStringLiteral("documento"), r.documento}, {QStringLiteral("nfce"), r.nfce},
        {QStringLiteral("chave"), r.chave}, {QStringLiteral("protocolo"), r.protocolo},
        {QStringLiteral("data"), r.data.toString(Qt::ISODateWithMs)},
        {QStringLiteral("cpfPaciente"), r.cpfPaciente},
        {QStringLiteral("nomePaciente"), r.nomePaciente},
        {QStringLiteral("crmMedico"), r.crmMedico}, {QStringLiteral("ufMedico"), r.ufMedico},
        {QStringLiteral("nomeMedico"), r.nomeMedico},
        {QStringLiteral("dataReceita"), r.dataReceita.toString(Qt::ISODate)},
        {QStringLiteral("cpfVendedor"), r.cpfVendedor},
        {QStringLiteral("nomeVendedor"), r.nomeVendedor}, {QStringLiteral("itens"), itens},
        {QStringLiteral("confirmacaoEnviada"), r.confirmacaoEnviada}};
    if (r.temNota)
        o.insert(QStringLiteral("nota"),
            QJsonObject {{QStringLiteral("numero"), r.nota.numero},
                {QStringLiteral("chave"), r.nota.chave},
                {QStringLiteral("emissao"), r.nota.emissao.toString(Qt::ISODateWithMs)},
                {QStringLiteral("codigoNumerico"), r.nota.codigoNumerico},
                {QStringLiteral("versao"), r.nota.versao},
                {QStringLiteral("xmlAssinado"), QString::fromUtf8(r.nota.xmlAssinado)},
                {QStringLiteral("recibo"), r.nota.recibo}});
    return o;
}

RegistroVenda DeJson(const QJsonObject &o)
{
    const auto texto = [&o](const char *nome) { return o.value(QLatin1String(nome)).toString(); };
    RegistroVenda r;
    r.nuAutorizacao = texto("nuAutorizacao");
    r.documento = texto("documento");
    r.nfce = o.value(QStringLiteral("nfce")).toBool();
    r.chave = texto("chave");
    r.protocolo = texto("protocolo");
    r.data = QDateTime::fromString(texto("data"), Qt::ISODateWithMs);
    r.cpfPaciente = texto("cpfPaciente");
    r.nomePaciente = texto("nomePaciente");
    r.crmMedico = texto("crmMedico");
    r.ufMedico = texto("ufMedico");
    r.nomeMedico = texto("nomeMedico");
    r.dataReceita = QDate::fromString(texto("dataReceita"), Qt::ISODate);
    r.cpfVendedor = texto("cpfVendedor");
    r.nomeVendedor = texto("nomeVendedor");
    for (const QJsonValue &v : o.value(QStringLiteral("itens")).toArray()) {
        const QJsonObject i = v.toObject();
        const auto campo
            = [&i](const char *nome) { return i.value(QLatin1String(nome)).toString(); };
        r.itens << ItemRegistrado {campo("ean"), campo("nome"), campo("qtdSolicitada"),
            campo("qtdDiaria"), campo("qtdAutorizada"), campo("valorApresentacao"),
            campo("valorMS"), campo("valorPaciente")};
    }
    r.confirmacaoEnviada = o.value(QStringLiteral("confirmacaoEnviada")).toBool();
    const QJsonObject nota = o.value(QStringLiteral("nota")).toObject();
    r.temNota = !nota.isEmpty();
    if (r.temNota) {
        r.nota.numero = nota.value(QStringLiteral("numero")).toString();
        r.nota.chave = nota.value(QStringLiteral("chave")).toString();
        r.nota.emissao = QDateTime::fromString(
            nota.value(QStringLiteral("emissao")).toString(), Qt::ISODateWithMs);
        r.nota.codigoNumerico = nota.value(QStringLiteral("codigoNumerico")).toInt();
        r.nota.versao = nota.value(QStringLiteral("versao")).toString();
        r.nota.xmlAssinado = nota.value(QStringLiteral("xmlAssinado")).toString().toUtf8();
        r.nota.recibo = nota.value(QStringLiteral("recibo")).toString(); // absent in older records
    }
    return r;
}

// What the sale's note holds of it: the items with a value, each with
// its shares.
QStringList ConteudoDaNota(const QList<ItemRegistrado> &itens)
{
    QStringList conteudo;
    for (const ItemRegistrado &i : itens)
        if (Currency::FromString(i.valorMS).ToDouble()
                + Currency::FromString(i.valorPaciente).ToDouble()
            > 0)
            conteudo << i.ean + QLatin1Char('|') + i.valorMS + QLatin1Char('|') + i.valorPaciente;
    return conteudo;
}

} // namespace

QString ParaNome(const QString &texto)
{
    QString r = texto;
    r.remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z]")));
    return r.left(40);
}

// ---------------------------------------------------------------------------
// The records

QString PastaVendasEmConfirmacao()
{
    return QDir(sys::ProgramFolder()).filePath(QStringLiteral("VendasEmConfirmacao"));
}

void GravaRegistroVenda(RegistroVenda &registro)
{
    if (registro.arquivo.isEmpty()) {
        const QString pasta = PastaVendasEmConfirmacao();
        if (!QDir().mkpath(pasta))
            throw sys::EInOutError(QStringLiteral("Não foi possível criar a pasta \"%1\".")
                                       .arg(QDir::toNativeSeparators(pasta)));
        // Named by the time, so the folder lists them in order.
        const QString base
            = QStringLiteral("Venda-%1-%2")
                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")),
                      ParaNome(registro.nuAutorizacao));
        QString nome = QDir(pasta).filePath(base + QStringLiteral(".json"));
        for (int n = 2; QFileInfo::exists(nome); ++n)
            nome = QDir(pasta).filePath(base + QStringLiteral("-%1.json").arg(n));
        registro.arquivo = nome;
    }
    if (!registro.trava)
        registro.trava = std::make_shared<TravaRegistro>(registro.arquivo);
    sys::WriteFileDurably(
        registro.arquivo, QJsonDocument(ParaJson(registro)).toJson(), {}, sys::Access::Private);
}

bool RemoveRegistroVenda(const RegistroVenda &registro)
{
    if (registro.arquivo.isEmpty())
        return true;
    if (!QFile::remove(registro.arquivo) && QFileInfo::exists(registro.arquivo))
        return false;
    // Gone for good, or a power cut could bring it back to the next start.
    sys::SyncPath(QFileInfo(registro.arquivo).absolutePath());
    return true;
}

QList<RegistroVenda> RegistrosVenda()
{
    QList<RegistroVenda> registros;
    const QDir pasta(PastaVendasEmConfirmacao());
    for (const QFileInfo &f :
        pasta.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        // A record another running copy works on is that copy's.
        auto trava = std::make_shared<TravaRegistro>(f.absoluteFilePath());
        if (trava->Ocupada() || !QFileInfo::exists(f.absoluteFilePath()))
            continue;
        QFile arquivo(f.absoluteFilePath());
        RegistroVenda r;
        QJsonParseError erro {};
        if (!arquivo.open(QIODevice::ReadOnly)) {
            r.erroLeitura = arquivo.errorString();
        } else {
            const QJsonDocument documento = QJsonDocument::fromJson(arquivo.readAll(), &erro);
            if (erro.error != QJsonParseError::NoError || !documento.isObject())
                r.erroLeitura = erro.error != QJsonParseError::NoError
                    ? erro.errorString()
                    : QStringLiteral("o conteúdo não é um registro de venda");
            else
                r = DeJson(documento.object());
        }
        r.arquivo = f.absoluteFilePath();
        r.trava = trava;
        registros << r;
    }
    return registros;
}

bool NotaEmAbertoDeHoje(const RegistroVenda &registro)
{
    return registro.temNota && !registro.confirmacaoEnviada
        && registro.nota.emissao.date() == QDate::currentDate();
}

RegistroVenda RegistroComNotaDaVenda(const QString &cpf, const QList<ItemRegistrado> &itens)
{
    const QStringList conteudo = ConteudoDaNota(itens);
    for (const RegistroVenda &r : RegistrosVenda())
        if (NotaEmAbertoDeHoje(r) && r.cpfPaciente == cpf && ConteudoDaNota(r.itens) == conteudo)
            return r;
    return RegistroVenda();
}
