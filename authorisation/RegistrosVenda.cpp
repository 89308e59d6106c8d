// The store of the records of sales in confirmation: written durably for
// the user alone, held by the copy of the program that works on them,
// listed oldest first and removed once the sale is settled.
#include "authorisation/RegistrosVenda.h"

#include "platform/db/Currency.h"
#include "platform/sys/DurableFile.h"
#include "platform/sys/Exception.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
        struct stat info;
        if (::lstat(m_nome.chopped(6).constData(), &info) != 0 && errno == ENOENT)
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

// The keys of one object of a record, read as the program writes them. A
// key it always writes that is missing or of another kind makes the record
// unreadable (the first such is told in `erro`): taken for an empty one, a
// record that may hold a confirmed sale would be removed. Keys it does not
// know (a later version's) are left alone.
class Campos
{
public:
    Campos(const QJsonObject &objeto, QString onde, QString &erro)
        : m_objeto(objeto)
        , m_onde(std::move(onde))
        , m_erro(erro)
    { }

    QString Texto(const char *nome)
    {
        return Valor(nome, QJsonValue::String, "um texto").toString();
    }
    bool Logico(const char *nome)
    {
        return Valor(nome, QJsonValue::Bool, "verdadeiro ou falso").toBool();
    }
    int Inteiro(const char *nome)
    {
        const QJsonValue v = Valor(nome, QJsonValue::Double, "um número inteiro");
        const double d = v.toDouble();
        if (v.isDouble() && (d != std::trunc(d) || d < INT_MIN || d > INT_MAX))
            Falha(nome, QStringLiteral("deveria ser um número inteiro"));
        return v.toInt();
    }
    QJsonArray Lista(const char *nome)
    {
        return Valor(nome, QJsonValue::Array, "uma lista").toArray();
    }
    QDateTime DataHora(const char *nome)
    {
        const QString t = Texto(nome);
        const QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!t.isEmpty() && !d.isValid())
            Falha(nome, QStringLiteral("não é uma data e hora válida"));
        return d;
    }
    QDate Data(const char *nome)
    {
        const QString t = Texto(nome);
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (!t.isEmpty() && !d.isValid())
            Falha(nome, QStringLiteral("não é uma data válida"));
        return d;
    }

private:
    QJsonValue Valor(const char *nome, QJsonValue::Type tipo, const char *esperado)
    {
        const QJsonValue v = m_objeto.value(QLatin1String(nome));
        if (v.isUndefined()) {
            if (m_erro.isEmpty())
                m_erro = QStringLiteral("falta o campo \"%1\"%2").arg(QLatin1String(nome), m_onde);
        } else if (v.type() != tipo) {
            Falha(nome, QStringLiteral("deveria ser ") + QString::fromUtf8(esperado));
        }
        return v;
    }
    void Falha(const char *nome, const QString &como)
    {
        if (m_erro.isEmpty())
            m_erro = QStringLiteral("o campo \"%1\"%2 %3").arg(QLatin1String(nome), m_onde, como);
    }

    const QJsonObject &m_objeto;
    QString m_onde;
    QString &m_erro;
};

// The record in `o`; `erro` says why it cannot be read whole (empty when
// it can).
RegistroVenda DeJson(const QJsonObject &o, QString &erro)
{
    Campos campos(o, QString(), erro);
    RegistroVenda r;
    r.nuAutorizacao = campos.Texto("nuAutorizacao");
    r.documento = campos.Texto("documento");
    r.nfce = campos.Logico("nfce");
    r.chave = campos.Texto("chave");
    r.protocolo = campos.Texto("protocolo");
    r.data = campos.DataHora("data");
    r.cpfPaciente = campos.Texto("cpfPaciente");
    r.nomePaciente = campos.Texto("nomePaciente");
    r.crmMedico = campos.Texto("crmMedico");
    r.ufMedico = campos.Texto("ufMedico");
    r.nomeMedico = campos.Texto("nomeMedico");
    r.dataReceita = campos.Data("dataReceita");
    r.cpfVendedor = campos.Texto("cpfVendedor");
    r.nomeVendedor = campos.Texto("nomeVendedor");
    const QJsonArray itens = campos.Lista("itens");
    for (qsizetype n = 0; n < itens.size() && erro.isEmpty(); ++n) {
        const QString onde = QStringLiteral(" do item %1").arg(n + 1);
        if (!itens[n].isObject()) {
            erro = QStringLiteral("o item %1 da venda deveria ser um objeto").arg(n + 1);
            break;
        }
        const QJsonObject objeto = itens[n].toObject();
        Campos item(objeto, onde, erro);
        ItemRegistrado i;
        i.ean = item.Texto("ean");
        i.nome = item.Texto("nome");
        i.qtdSolicitada = item.Texto("qtdSolicitada");
        i.qtdDiaria = item.Texto("qtdDiaria");
        i.qtdAutorizada = item.Texto("qtdAutorizada");
        i.valorApresentacao = item.Texto("valorApresentacao");
        i.valorMS = item.Texto("valorMS");
        i.valorPaciente = item.Texto("valorPaciente");
        r.itens << i;
    }
    r.confirmacaoEnviada = campos.Logico("confirmacaoEnviada");
    // The note is written only when the sale has one; then it is whole.
    const QJsonValue valorNota = o.value(QStringLiteral("nota"));
    r.temNota = !valorNota.isUndefined();
    if (r.temNota && !valorNota.isObject() && erro.isEmpty())
        erro = QStringLiteral("o campo \"nota\" deveria ser um objeto");
    if (r.temNota && erro.isEmpty()) {
        const QJsonObject objeto = valorNota.toObject();
        Campos nota(objeto, QStringLiteral(" da nota"), erro);
        r.nota.numero = nota.Texto("numero");
        r.nota.chave = nota.Texto("chave");
        r.nota.emissao = nota.DataHora("emissao");
        r.nota.codigoNumerico = nota.Inteiro("codigoNumerico");
        r.nota.versao = nota.Texto("versao");
        r.nota.xmlAssinado = nota.Texto("xmlAssinado").toUtf8();
        // Absent in records written before the receipt was kept; present,
        // it decides whether a note unknown by its key may still be
        // authorised, so it is read as strictly as the rest.
        if (objeto.contains(QStringLiteral("recibo")))
            r.nota.recibo = nota.Texto("recibo");
    }
    return r;
}

// The largest record read: one with a signed NFC-e is a few hundred KB;
// anything far bigger is not one, and is not read into memory.
constexpr qint64 kTamanhoMaximoRegistro = 16 * 1024 * 1024;

// What stands under a record's name when it is not a file.
QString NaoEArquivo(mode_t modo)
{
    if (S_ISLNK(modo))
        return QStringLiteral("é um link simbólico, e não um arquivo comum");
    if (S_ISDIR(modo))
        return QStringLiteral("é uma pasta, e não um arquivo");
    if (S_ISFIFO(modo))
        return QStringLiteral("é um pipe (FIFO), e não um arquivo comum");
    if (S_ISCHR(modo) || S_ISBLK(modo))
        return QStringLiteral("é um dispositivo, e não um arquivo comum");
    if (S_ISSOCK(modo))
        return QStringLiteral("é um socket, e não um arquivo comum");
    return QStringLiteral("não é um arquivo comum");
}

QString GrandeDemais(qint64 tamanho)
{
    return QStringLiteral("tem %1 bytes, mais do que os %2 que um registro de venda pode ter")
        .arg(tamanho)
        .arg(kTamanhoMaximoRegistro);
}

// The bytes of the record `caminho`: only of a file, never through a link,
// never waiting on a pipe and never more than a record can hold, so that
// no odd entry of the folder stops the start. Empty with `erro` set when
// it is not read.
QByteArray LeRegistro(const QString &caminho, QString &erro)
{
    const QByteArray nome = QFile::encodeName(caminho);
    struct stat info;
    if (::lstat(nome.constData(), &info) != 0) {
        erro = sys::ReadErrorText(errno);
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        erro = NaoEArquivo(info.st_mode);
        return {};
    }
    if (info.st_size > kTamanhoMaximoRegistro) {
        erro = GrandeDemais(info.st_size);
        return {};
    }
    // What stands under the name may have changed since: the open file is
    // the one checked.
    struct Aberto
    {
        int fd;
        ~Aberto()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } const aberto {::open(nome.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    const int fd = aberto.fd;
    if (fd < 0) {
        erro = errno == ELOOP ? NaoEArquivo(S_IFLNK) : sys::ReadErrorText(errno);
        return {};
    }
    if (::fstat(fd, &info) != 0) {
        erro = sys::ReadErrorText(errno);
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        erro = NaoEArquivo(info.st_mode);
        return {};
    }
    // Read to the end, but no further than the limit: the file may grow.
    QByteArray dados;
    char bloco[65536];
    for (;;) {
        const ssize_t lidos = ::read(fd, bloco, sizeof bloco);
        if (lidos < 0 && errno == EINTR)
            continue;
        if (lidos < 0) {
            erro = sys::ReadErrorText(errno);
            return {};
        }
        if (lidos == 0)
            return dados;
        dados.append(bloco, lidos);
        if (dados.size() > kTamanhoMaximoRegistro) {
            erro = GrandeDemais(dados.size());
            return {};
        }
    }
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
        sys::MakeFolders(pasta);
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
    // Whatever stands under a record's name is listed (a link, a pipe, a
    // folder): it is told of and kept, not passed over in silence.
    for (const QFileInfo &f : pasta.entryInfoList({QStringLiteral("*.json")},
             QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString caminho = f.absoluteFilePath();
        // A record another running copy works on is that copy's.
        auto trava = std::make_shared<TravaRegistro>(caminho);
        struct stat info;
        if (trava->Ocupada() || ::lstat(QFile::encodeName(caminho).constData(), &info) != 0)
            continue;
        RegistroVenda r;
        QString erro;
        const QByteArray dados = LeRegistro(caminho, erro);
        if (erro.isEmpty()) {
            QJsonParseError analise {};
            const QJsonDocument documento = QJsonDocument::fromJson(dados, &analise);
            if (analise.error != QJsonParseError::NoError)
                erro = sys::WithTechnicalDetail(
                    QStringLiteral("o conteúdo não é um JSON válido a partir da posição %1")
                        .arg(analise.offset),
                    analise.errorString());
            else if (!documento.isObject())
                erro = QStringLiteral("o conteúdo não é um registro de venda");
            else
                r = DeJson(documento.object(), erro);
        }
        if (!erro.isEmpty()) {
            // Nothing of it is taken for what it says.
            r = RegistroVenda();
            r.erroLeitura = erro;
        }
        r.arquivo = caminho;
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
