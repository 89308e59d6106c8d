// The sale documented as an NFC-e: the note built from the settings, the
// patient and the item list, signed, validated, sent to the state's tax
// authority, filed by month and printed on the receipt printer.
#include "authorisation/FarmaciaPopular.h"
#include "authorisation/TelasAutorizacao.h"
#include "authorisation/VendaConfirmada.h"

#include "datastore/Dados.h"
#include "datastore/Funcoes.h"
#include "platform/db/ClientDataSet.h"
#include "platform/nfe/DANFCe.h"
#include "platform/nfe/NFe.h"
#include "platform/sys/DurableFile.h"
#include "platform/sys/Exception.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Edit.h"
#include "shell/Principal.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// A settings text read as a whole number, as the note needs it; anything
// else stops the note with the field named.
int numero(const QString &texto, const QString &campo)
{
    bool ok = false;
    const int valor = texto.trimmed().toInt(&ok);
    if (!ok)
        throw sys::Exception(QStringLiteral("O campo %1 das configurações não contém um número "
                                            "válido: \"%2\".")
                                 .arg(campo, texto));
    return valor;
}

QString pasta(const QString &nome)
{
    return QDir(sys::ProgramFolder()).filePath(nome);
}

// The program folder's sub-folder as the component takes it (with its
// trailing separator).
QString pastaComponente(const QString &nome)
{
    return pasta(nome) + QLatin1Char('/');
}

// The working files of the send of note `numero`, key `chave`.
void ApagaArquivosDoEnvio(const QString &chave, const QString &numero)
{
    const QString xml = pasta(QStringLiteral("Xml"));
    for (const QString &arquivo : {chave + QStringLiteral("-nfe.xml"),
             numero + QStringLiteral("-env-lot.xml"), numero + QStringLiteral("-rec.xml")}) {
        const QString caminho = QDir(xml).filePath(arquivo);
        if (QFile::exists(caminho))
            QFile::remove(caminho);
    }
}

// The items of the note: only those with a value, numbered without gaps;
// their total.
double ItensDaNota(TFrmFarmaciaPopular &j, nfe::TNFeDados &n)
{
    int itens = 0;
    double total = 0;
    j.TbTempMed->DisableControls();
    try {
        j.TbTempMed->First();
        while (!j.TbTempMed->Eof()) {
            const double valor
                = j.TbTempMedValor_Paciente->AsFloat() + j.TbTempMedValor_MS->AsFloat();
            if (valor > 0) {
                nfe::TDetItem &det = n.Det.New();
                nfe::TProd &prod = det.Prod;
                const QString ean = j.TbTempMedEAN->AsString();
                prod.nItem = ++itens;
                prod.cProd = ean;
                prod.cEAN = ean;
                prod.cEANTrib = ean;
                prod.xProd = j.TbTempMedNome_Medicamento->AsString();
                if (prod.xProd.isEmpty())
                    prod.xProd = QStringLiteral("MEDICAMENTO EAN ") + ean;
                prod.NCM = j.TbTempMedNCM->AsString();
                if (prod.NCM.isEmpty())
                    prod.NCM = QStringLiteral("30049069");
                prod.CEST = j.TbTempMedCEST->AsString();
                if (prod.CEST.isEmpty())
                    prod.CEST = QStringLiteral("1300400");
                prod.EXTIPI.clear();
                prod.CFOP = QStringLiteral("5405");
                prod.uCom = QStringLiteral("UN");
                prod.uTrib = QStringLiteral("UN");
                prod.qCom = 1;
                prod.qTrib = 1;
                prod.vUnCom = valor;
                prod.vUnTrib = valor;
                prod.vProd = Currency::FromDouble(valor);
                prod.vFrete = Currency();
                prod.vSeg = Currency();
                prod.vDesc = Currency();
                prod.IndTot = nfe::itSomaTotalNFe;
                det.Imposto.ICMS.orig = nfe::oeNacional;
                det.Imposto.ICMS.CSOSN = nfe::csosn500;
                det.Imposto.ICMS.vBCSTRet = Currency();
                det.Imposto.ICMS.vICMSSTRet = Currency();
                det.Imposto.PIS.CST = nfe::pis04;
                det.Imposto.COFINS.CST = nfe::cof04;
                total += valor;
            }
            j.TbTempMed->Next();
        }
    } catch (...) {
        j.TbTempMed->EnableControls();
        throw;
    }
    j.TbTempMed->EnableControls();

    return total;
}

// The note's identification: a consumer sale of model 65, numbered
// `numeroNota` in the configured series, in the configured environment.
void IdentificacaoDaNota(nfe::TIde &ide, const QString &numeroNota)
{
    const QString ambiente = Dm->TbConfigAmbiente_NFCe->AsString();
    ide.natOp = QStringLiteral("VENDA CONSUMIDOR");
    ide.indPag = nfe::ipVista;
    ide.modelo = 65;
    ide.serie = numero(Dm->TbConfigSERIE_NFCE->AsString(), QStringLiteral("Série da NFC-e"));
    ide.nNF = numero(numeroNota, QStringLiteral("Número da NFC-e"));
    ide.dEmi = QDateTime::currentDateTime();
    ide.tpNF = nfe::tnSaida;
    ide.idDest = nfe::doInterna;
    ide.cMunFG = numero(Dm->TbConfigCod_IBGE->AsString(), QStringLiteral("Código IBGE"));
    ide.cUF = nfe::UFtoCUF(Dm->TbConfigUF->AsString());
    ide.tpImp = nfe::tiNFCe;
    ide.tpEmis = nfe::teNormal;
    if (ambiente == QStringLiteral("Homologação"))
        ide.tpAmb = nfe::taHomologacao;
    else if (ambiente == QStringLiteral("Produção"))
        ide.tpAmb = nfe::taProducao;
    ide.finNFe = nfe::fnNormal;
    ide.indFinal = nfe::cfConsumidorFinal;
    ide.indPres = nfe::pcPresencial;
    ide.verProc = QStringLiteral("Tramela ") + VersaoExecutavel;
}

// The pharmacy as the note's emitter, from its settings; the NFC-e's own
// CNPJ when one is set.
void EmitenteDaNota(nfe::TEmit &emitente)
{
    const QString cnpj = Vazio(Dm->TbConfigCNPJ_NFCe->AsString())
        ? Dm->TbConfigCNPJ_Farmacia->AsString()
        : Dm->TbConfigCNPJ_NFCe->AsString();
    const QString ie = Dm->TbConfigIE->AsString();
    emitente.CNPJCPF = cnpj;
    if (!ie.isEmpty())
        emitente.IE = ie;
    emitente.xNome = Dm->TbConfigRazao_Social_Farmacia->AsString();
    emitente.xFant = Dm->TbConfigNome_Fantasia->AsString();
    emitente.IEST.clear();
    emitente.IM.clear();
    emitente.CNAE.clear();
    emitente.CRT = nfe::crtSimplesNacional;
    emitente.EnderEmit.xLgr = Dm->TbConfigEndereco->AsString();
    emitente.EnderEmit.nro = QStringLiteral("0");
    emitente.EnderEmit.xBairro = Dm->TbConfigBairro->AsString();
    emitente.EnderEmit.cMun
        = numero(Dm->TbConfigCod_IBGE->AsString(), QStringLiteral("Código IBGE"));
    emitente.EnderEmit.xMun = Dm->TbConfigCidade->AsString();
    emitente.EnderEmit.UF = Dm->TbConfigUF->AsString();
    emitente.EnderEmit.CEP = numero(Dm->TbConfigCEP->AsString(), QStringLiteral("CEP"));
    emitente.EnderEmit.fone = Dm->TbConfigFone->AsString();
    emitente.EnderEmit.cPais = 1058;
    emitente.EnderEmit.xPais = QStringLiteral("BRASIL");
}

// Totals and the rest of the note: only the products carry a value, paid
// in cash.
void TotaisDaNota(nfe::TNFeDados &n, double total)
{
    n.Total = nfe::TTotal();
    n.Total.ICMSTot.vProd = Currency::FromDouble(total);
    n.Total.ICMSTot.vNF = Currency::FromDouble(total);
    n.Transp.modFrete = nfe::mfSemFrete;
    n.Cobr = nfe::TCobr();
    nfe::TPagItem &pag = n.pag.New();
    pag.tPag = nfe::fpDinheiro;
    pag.vPag = Currency::FromDouble(total);
    n.InfAdic = nfe::TInfAdic();
    n.exporta = nfe::TExporta();
    n.compra = nfe::TCompra();
}

// What the authority's answers tell of a note whose outcome was unknown.
struct SituacaoDaNota
{
    enum Tipo {
        Desconhecida, // it may still be authorised
        Autorizada,
        NuncaAutorizada, // denied, rejected, or never received: it can no longer be authorised
    };
    Tipo tipo = Desconhecida;
    QString motivo; // why it is still unknown
    // The protocol of an authorised note.
    nfe::TProcNFe procNFe;
    QByteArray protNFe;
};

// A protocol that decides against the note (denied or rejected).
bool Recusada(const nfe::TProcNFe &protocolo, const QString &chave)
{
    return protocolo.chNFe == chave && protocolo.cStat != 0 && protocolo.cStat != 100
        && protocolo.cStat != 150;
}

// Asks the authority about `nota`: by its key first; when the key is not
// known there, by the receipt of its batch, for a batch taken for later
// processing may still hold it (and may yet authorise it).
SituacaoDaNota SituacaoDaNotaEmAberto(nfe::TNFe &acbr, const NotaEmAberto &nota)
{
    // Throws when the authority cannot be asked: the note then stays of
    // unknown outcome, as the caller says.
    SituacaoDaNota s;
    const nfe::TConsultaRet &consulta = acbr.WebServices.Consulta;
    if (acbr.Consultar(nota.chave)) {
        s.tipo = SituacaoDaNota::Autorizada;
        s.procNFe = consulta.procNFe;
        s.protNFe = consulta.protNFe;
        return s;
    }
    if (Recusada(consulta.procNFe, nota.chave)) {
        s.tipo = SituacaoDaNota::NuncaAutorizada;
        return s;
    }
    s.motivo = QStringLiteral("%1 - %2").arg(consulta.cStat).arg(consulta.xMotivo);
    if (consulta.cStat != 217)
        return s;
    // Unknown by its key, and no batch of it taken for later: a note
    // the authority decided on at once is known by its key, so this one
    // never reached it (or never left).
    if (nota.recibo.isEmpty()) {
        s.tipo = SituacaoDaNota::NuncaAutorizada;
        return s;
    }
    const nfe::TConsultaReciboRet &lote = acbr.WebServices.ConsultaRecibo;
    if (acbr.ConsultarRecibo(nota.recibo, nota.chave)) {
        s.tipo = SituacaoDaNota::Autorizada;
        s.procNFe = lote.procNFe;
        s.protNFe = lote.protNFe;
        return s;
    }
    // 106: the authority has no such batch (any more): nothing of it
    // can still be authorised. A processed batch (104) decides by the
    // note's own protocol.
    if (lote.cStat == 106 || Recusada(lote.procNFe, nota.chave)) {
        s.tipo = SituacaoDaNota::NuncaAutorizada;
        return s;
    }
    // Still in processing (105), or an answer that tells nothing of the
    // note.
    s.motivo += kQuebra
        + QStringLiteral("Recibo %1: %2 - %3")
              .arg(nota.recibo)
              .arg(lote.cStat)
              .arg(lote.xMotivo);
    return s;
}

} // namespace

void TFrmFarmaciaPopular::GeraNFCe()
{
    // The number is spent before anything else can fail: a note that
    // fails later never gives its number to another.
    Dm->TbConfig->Edit();
    Dm->TbConfigNOTA_NFCE->SetAsString(QString::number(
        qint64(numero(Dm->TbConfigNOTA_NFCE->AsString(), QStringLiteral("Número da NFC-e"))) + 1));
    NumNFe = Dm->TbConfigNOTA_NFCE->AsString();
    Dm->TbConfig->Post();

    ConfiguraNFCe();
    PreencheNFCe();
}

void TFrmFarmaciaPopular::ConfiguraNFCe()
{
    nfe::TNFe *acbr = Dm->ACBrNFe1;
    nfe::TDANFCe *danfce = Dm->ACBrNFeDANFCeFortes1;
    const QString uf = Dm->TbConfigUF->AsString();

    nfe::TConfiguracoes &conf = acbr->Configuracoes;
    // The certificate that signs the note.
    conf.Certificados.NumeroSerie = Dm->TbConfigNUMSERIE_CERTIFICADO->AsString();
    conf.Certificados.Senha = Dm->TbConfigSENHA_CERTIFICADO->AsString();

    // Environment and the taxpayer's security code.
    const QString ambiente = Dm->TbConfigAmbiente_NFCe->AsString();
    conf.WebServices.Ambiente
        = ambiente == QStringLiteral("Produção") ? nfe::taProducao : nfe::taHomologacao;
    conf.Geral.IdCSC = Dm->TbConfigID_CSC->AsString();
    conf.Geral.CSC = Dm->TbConfigCSC->AsString();

    // The state whose tax authority takes the note.
    if (!Vazio(uf))
        conf.WebServices.UF = uf;

    // An NFC-e, in the configured layout version.
    conf.Geral.ModeloDF = nfe::moNFCe;
    const QString layout = Dm->TbConfigVersao_Layout_NFe->AsString();
    conf.Geral.VersaoDF
        = layout.isEmpty() || layout == QStringLiteral("ve310") ? nfe::ve310 : nfe::ve400;

    // Where the schemas, the working files, the notes and their PDFs go.
    conf.Arquivos.PathSchemas = pastaComponente(QStringLiteral("Schemas"));
    conf.WebServices.Salvar = false;
    // The component's own folder: what it keeps there holds the patient's
    // data, so it lies in the program's private folder for the user, never
    // in a temporary folder every user shares. When that folder cannot be
    // had, no note is made.
    conf.Arquivos.PathSalvar
        = QDir(sys::PrivateTempFolder()).filePath(QStringLiteral("Tramela")) + QLatin1Char('/');
    conf.Arquivos.PathNFe = pastaComponente(QStringLiteral("Xml"));
    conf.Arquivos.PathEvento = conf.Arquivos.PathNFe;
    conf.Arquivos.PathInu = conf.Arquivos.PathNFe;
    QDir().mkdir(pasta(QStringLiteral("Xml")));
    QDir().mkdir(pasta(QStringLiteral("PDF")));
    conf.Arquivos.SepararPorMes = true;
    danfce->PathPDF = pastaComponente(QStringLiteral("PDF"));
    danfce->Impressora = Dm->TbConfigIMPRESSORA_CUPOM->AsString();
}

void TFrmFarmaciaPopular::PreencheNFCe()
{
    nfe::TNFe *acbr = Dm->ACBrNFe1;
    // The one note of the sale.
    acbr->NotasFiscais.Clear();
    nfe::TNotaFiscal &nota = acbr->NotasFiscais.Add();
    nfe::TNFeDados &n = nota.NFe;

    IdentificacaoDaNota(n.Ide, NumNFe);
    EmitenteDaNota(n.Emit);

    nfe::TDest &dest = n.Dest;
    dest.CNPJCPF = EdPreCPFPaciente->Text();
    dest.xNome = EdPreNomePaciente->Text();
    dest.indIEDest = nfe::inNaoContribuinte;
    dest.IE.clear();
    dest.ISUF.clear();
    dest.email.clear();
    dest.EnderDest.cPais = 1058;
    dest.EnderDest.xPais = QStringLiteral("BRASIL");

    // No delivery place.
    n.Entrega = nfe::TEntrega();

    // Items: only those with a value; their numbers run without gaps.
    const double total = ItensDaNota(*this, n);
    TotaisDaNota(n, total);
}

void TFrmFarmaciaPopular::EmiteNFCe()
{
    nfe::TNFe *acbr = Dm->ACBrNFe1;
    QString status;
    QString motivo;
    bool autorizada = false;
    try {
        // A note of this same sale whose outcome was never learnt is asked
        // about before another one is made.
        if (RetomaNotaEmAberto())
            return;

        // A new number, and the note built from the sale.
        GeraNFCe();

        // Signature and validation, with their own message.
        try {
            acbr->NotasFiscais.Assinar();
            acbr->NotasFiscais.Validar();
        } catch (const std::exception &e) {
            const QString erroValidacao = acbr->NotasFiscais.Count() > 0
                ? acbr->NotasFiscais.Items(0).ErroValidacao
                : QString();
            ui::ShowMessage(QStringLiteral("Ocorreu um Erro na NFC-e:") + kQuebra
                + QStringLiteral("Erro: ") + erroValidacao + kQuebra + kDescricaoErro
                + sys::MessageOf(e));
            devolveBotoes();
            sys::Abort();
        }

        // The note is remembered before it leaves: whatever becomes of the
        // send, the sale's next confirmation asks for it first.
        GuardaNotaEmEnvio();

        // A batch taken for later processing leaves its receipt with the
        // note's record before its result is waited for, so that a program
        // stopped meanwhile still knows how to ask for it.
        acbr->AoReceberRecibo = [this](const QString &recibo) { GuardaReciboDaNota(recibo); };
        const auto semRecibo = qScopeGuard([acbr] { acbr->AoReceberRecibo = nullptr; });

        // The synchronous send; the status read next decides.
        acbr->Enviar(NumNFe, false, true, false);

        // The authority's answer, and the note's key and protocol.
        nfe::TNotaFiscal &nota = acbr->NotasFiscais.Items(0);
        motivo = acbr->WebServices.Enviar.xMotivo;
        status = QString::number(acbr->WebServices.Enviar.cStat);
        ChaveNFCe = nota.NFe.procNFe.chNFe;
        ProtocoloNFCe = nota.NFe.procNFe.nProt;

        // The working files of the send go, whatever the status.
        ApagaArquivosDoEnvio(ChaveNFCe, NumNFe);

        // Status 150 is an authorisation given late: authorised all the same.
        if (status != QStringLiteral("100") && status != QStringLiteral("150")) {
            // Refused: nothing of this note is left to ask about.
            DescartaRegistroVenda();
            ui::ShowMessage(QStringLiteral("Ocorreu um Erro no Envio da NFC-e:") + kQuebra
                + kDescricaoErro + status + QStringLiteral(" - ") + motivo);
            devolveBotoes();
            sys::Abort();
        }

        // From here on the note is authorised: whatever fails is told and
        // the sale goes on to its confirmation, or confirming again would
        // issue a second note for the same goods.
        autorizada = true;
        ConcluiNFCeAutorizada(true, nota.XMLAutorizado());
    } catch (const nfe::ENFeSituacaoDesconhecida &e) {
        // The note was sent but its result could not be learnt, not even
        // by asking for its situation: the note may be authorised, so
        // nothing here may say that the sale will not be confirmed. Its
        // record stays for the next confirmation, with its batch's receipt
        // when the authority gave one.
        QString motivo = sys::MessageOf(e);
        const QString recibo = acbr->WebServices.Enviar.Recibo;
        if (!recibo.isEmpty()) {
            const QString falha = GuardaReciboDaNota(recibo);
            if (!falha.isEmpty())
                motivo += kQuebra
                    + QStringLiteral("O recibo do lote não pôde ser gravado no registro da venda: ")
                    + falha;
        }
        NotaEmAberto nota = m_registro.nota;
        nota.recibo = recibo;
        ui::ShowMessage(
            MensagemNotaDesconhecida(NotaDesconhecida::AoEnviar, nota, QString(), motivo));
        devolveBotoes();
        sys::Abort();
    } catch (const sys::EAbort &) {
        throw;
    } catch (const std::exception &e) {
        // The send ended without an authorisation (Enviar asks for the
        // note's situation itself when the answer is lost).
        if (!autorizada)
            DescartaRegistroVenda();
        // A number that could not be read leaves the settings in edit state.
        if (Dm->TbConfig->State() == db::dsEdit || Dm->TbConfig->State() == db::dsInsert)
            Dm->TbConfig->Cancel();
        ui::ShowMessage(QStringLiteral("Ocorreu um Erro na Geração e Impressão da NFC-e:") + kQuebra
            + kNaoConfirmada + kQuebra + kDescricaoErro + sys::MessageOf(e) + kQuebra + status
            + QStringLiteral(" - ") + motivo);
        devolveBotoes();
        sys::Abort();
    }
}

void TFrmFarmaciaPopular::ConcluiNFCeAutorizada(bool imprime, const QByteArray &xmlAutorizado)
{
    nfe::TNFe *acbr = Dm->ACBrNFe1;
    nfe::TDANFCe *danfce = Dm->ACBrNFeDANFCeFortes1;
    QString arquivado;
    try {
        arquivado = ArquivaNFCe(xmlAutorizado);
    } catch (const std::exception &e) {
        ui::ShowMessage(MensagemFeitoMas(QStringLiteral("A NFC-e nº %1 foi autorizada").arg(NumNFe),
            QStringLiteral("ocorreu um Erro ao arquivar o seu XML:"), sys::MessageOf(e), {},
            Seguimento::ConfirmaNormalmente));
    }

    // The PDF goes to this month's folder.
    const QDate hoje = QDate::currentDate();
    const QString anoMes = QString::number(hoje.year()) + ZerosEsquerda(hoje.month(), 2);
    const QString pastaPDF = QDir(pasta(QStringLiteral("PDF"))).filePath(anoMes);
    danfce->PathPDF = pastaPDF;
    QDir().mkpath(pastaPDF);

    // The PDF and the DANFC-e. A printing failure must not keep the
    // programme from hearing of the sale either.
    QStringList falhas;
    if (imprime) {
        try {
            acbr->NotasFiscais.ImprimirPDF();
        } catch (const std::exception &e) {
            falhas << sys::MessageOf(e);
        }
        try {
            acbr->NotasFiscais.Imprimir();
        } catch (const std::exception &e) {
            falhas << sys::MessageOf(e);
        }
    } else {
        falhas << QStringLiteral("A NFC-e não pôde ser montada novamente a partir da venda para "
                                 "ser impressa (as configurações da farmácia mudaram?).");
    }
    if (!falhas.isEmpty()) {
        const QString onde = arquivado.isEmpty()
            ? QStringLiteral("O XML da NFC-e não pôde ser guardado em nenhuma pasta.")
            : arquivado.startsWith(pastaComponente(QStringLiteral("Xml")))
            ? QStringLiteral("O XML da NFC-e está guardado na pasta Xml.")
            : QStringLiteral("O XML da NFC-e está guardado em: %1")
                  .arg(QDir::toNativeSeparators(arquivado));
        ui::ShowMessage(MensagemFeitoMas(QStringLiteral("A NFC-e nº %1 foi autorizada").arg(NumNFe),
            QStringLiteral("ocorreu um Erro na Impressão do DANFC-e:"), falhas.join(kQuebra),
            {onde}, Seguimento::ConfirmaNormalmente));
    }
}

void TFrmFarmaciaPopular::GuardaNotaEmEnvio()
{
    nfe::TNotaFiscal &nota = Dm->ACBrNFe1->NotasFiscais.Items(0);
    RegistroVenda registro = RegistroDaVenda(NumNFe, true);
    registro.arquivo = m_registro.arquivo;
    registro.trava = m_registro.trava;
    registro.temNota = true;
    registro.nota.numero = NumNFe;
    registro.nota.chave = nota.Chave();
    registro.nota.emissao = nota.NFe.Ide.dEmi;
    registro.nota.codigoNumerico = nota.NFe.Ide.cNF;
    registro.nota.versao = nfe::VersaoDFToStr(nota.NFe.infNFe.Versao);
    registro.nota.xmlAssinado = nota.XMLAssinado();
    try {
        GravaRegistroVenda(registro);
    } catch (const std::exception &e) {
        throw sys::EInOutError(QStringLiteral("O registro da NFC-e nº %1 não pôde ser gravado e a "
                                              "nota não foi enviada à SEFAZ: ")
                                   .arg(NumNFe)
            + sys::MessageOf(e));
    }
    m_registro = registro;
}

QString TFrmFarmaciaPopular::GuardaReciboDaNota(const QString &recibo)
{
    if (!m_registro.temNota || m_registro.nota.recibo == recibo)
        return QString();
    RegistroVenda registro = m_registro;
    registro.nota.recibo = recibo;
    try {
        GravaRegistroVenda(registro);
    } catch (const std::exception &e) {
        return sys::MessageOf(e);
    }
    m_registro = registro;
    return QString();
}

bool TFrmFarmaciaPopular::RetomaNotaEmAberto()
{
    const RegistroVenda registro = RegistroComNotaDaVenda(EdPreCPFPaciente->Text(), ItensDaVenda());
    if (registro.arquivo.isEmpty())
        return false;
    m_registro = registro;
    const NotaEmAberto &aberta = registro.nota;
    nfe::TNFe *acbr = Dm->ACBrNFe1;
    SituacaoDaNota situacao;
    try {
        ConfiguraNFCe();
        situacao = SituacaoDaNotaEmAberto(*acbr, aberta);
    } catch (const std::exception &e) {
        situacao.motivo = sys::MessageOf(e);
    }
    // Its fate known, the earlier send's working files (left when its
    // answer was lost) go.
    if (situacao.tipo != SituacaoDaNota::Desconhecida)
        ApagaArquivosDoEnvio(aberta.chave, aberta.numero);
    if (situacao.tipo == SituacaoDaNota::NuncaAutorizada)
        // A new number, as for any sale. The new note takes this record's
        // place.
        return false;
    if (situacao.tipo == SituacaoDaNota::Desconhecida) {
        ui::ShowMessage(MensagemNotaDesconhecida(
            NotaDesconhecida::AoConsultar, aberta, QString(), situacao.motivo));
        devolveBotoes();
        sys::Abort();
    }

    // Authorised: the sale goes on with that note, filed as the authority
    // holds it; it is built again from the sale only to be printed.
    NumNFe = aberta.numero;
    ChaveNFCe = aberta.chave;
    ProtocoloNFCe = situacao.procNFe.nProt;
    const QByteArray xmlAutorizado
        = nfe::MontarNFeProc(aberta.xmlAssinado, situacao.protNFe, aberta.versao);
    bool montada = false;
    try {
        PreencheNFCe();
        nfe::TNotaFiscal &refeita = acbr->NotasFiscais.Items(0);
        refeita.NFe.Ide.dEmi = aberta.emissao;
        refeita.NFe.Ide.cNF = aberta.codigoNumerico;
        refeita.Assinar();
        if (refeita.Chave() == aberta.chave) {
            refeita.Autorizar(situacao.procNFe, xmlAutorizado);
            montada = true;
        }
    } catch (const std::exception &) {
        // Nothing to print from: ConcluiNFCeAutorizada says so.
    }
    if (!montada)
        acbr->NotasFiscais.Clear();
    ConcluiNFCeAutorizada(montada, xmlAutorizado);
    return true;
}

QString TFrmFarmaciaPopular::ArquivaNFCe(const QByteArray &xmlAutorizado)
{
    // The authorised note filed in its month folder. The component's
    // copy is the source; when it could not write one, the note in memory
    // is filed instead.
    const QString xml = pasta(QStringLiteral("Xml"));
    const QDate hoje = QDate::currentDate();
    const QString anoMes = QString::number(hoje.year()) + ZerosEsquerda(hoje.month(), 2);
    const QString pastaMes = QDir(xml).filePath(anoMes);
    const QString nome = ChaveNFCe + QStringLiteral("-nfe.xml");
    const QString origem = QDir(xml).filePath(QStringLiteral("NFCe/") + nome);
    const QString destino = QDir(pastaMes).filePath(nome);
    QFile fonte(origem);
    if (fonte.exists()) {
        QByteArray dados;
        if (fonte.open(QIODevice::ReadOnly))
            dados = fonte.readAll();
        fonte.close();
        if (dados.isEmpty())
            dados = xmlAutorizado;
        try {
            sys::MakeFolders(pastaMes);
            sys::WriteFileDurably(destino, dados);
        } catch (const sys::EInOutError &e) {
            // The component's copy stays where it is.
            throw sys::EInOutError(sys::MessageOf(e) + kQuebra
                + QStringLiteral("O XML da NFC-e continua em: %1")
                      .arg(QDir::toNativeSeparators(origem)));
        }
        // The note leaves its first place only once its copy is made.
        QFile::remove(origem);
        return destino;
    }
    if (xmlAutorizado.isEmpty())
        throw sys::EInOutError(
            QStringLiteral("O XML autorizado da NFC-e (chave %1) não foi encontrado.")
                .arg(ChaveNFCe));
    QStringList erros;
    const QString lugar = sys::WriteToFirstPlace(
        sys::PlacesToKeep(destino, QStringLiteral("NFCe/") + nome, QStringLiteral("NFCe/") + nome),
        [&](const QString &arquivo) {
            // Away from its folder the note, which names the patient, is
            // the user's alone.
            sys::WriteFileDurably(arquivo, xmlAutorizado, {},
                arquivo == destino ? sys::Access::Shared : sys::Access::Private);
        },
        &erros);
    if (lugar.isEmpty())
        throw sys::EInOutError(erros.join(kQuebra) + kQuebra
            + QStringLiteral(
                "O XML da NFC-e não pôde ser guardado em nenhuma pasta; chave de acesso "
                "%1, protocolo %2.")
                  .arg(ChaveNFCe, ProtocoloNFCe));
    if (lugar != destino) {
        // Kept, but not where it belongs: the operator is told where.
        ui::ShowMessage(MensagemFeitoMas(QStringLiteral("A NFC-e nº %1 foi autorizada").arg(NumNFe),
            QStringLiteral("o seu XML não pôde ser arquivado na pasta Xml:"), erros.join(kQuebra),
            {QStringLiteral("O XML da NFC-e foi guardado em: %1")
                    .arg(QDir::toNativeSeparators(lugar))},
            Seguimento::ConfirmaNormalmente));
    }
    return lugar;
}
