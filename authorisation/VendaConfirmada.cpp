// The storing of a confirmed sale: the confirmation calls, the sale's
// rows, and the file of a sale the tables could not keep; at start, the
// records a stopped program left behind.
#include "authorisation/VendaConfirmada.h"

#include "authorisation/FarmaciaPopular.h"
#include "authorisation/ServicoSolicitacaoWS1.h"
#include "authorisation/TelasAutorizacao.h"
#include "datastore/Dados.h"
#include "datastore/Funcoes.h"
#include "platform/db/ClientDataSet.h"
#include "platform/net/Http.h"
#include "platform/soap/Envelope.h"
#include "platform/sys/DurableFile.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Formats.h"
#include "platform/sys/Pausa.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Edit.h"
#include "platform/ui/NumEdit.h"
#include "shell/Aguarde.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Whether the tables hold the sale's rows (the program stopped after they
// were stored, before its record was removed).
bool VendaNasTabelas(const RegistroVenda &r)
{
    db::TTable *aut = Dm->TbAutorizacoes;
    if (!aut->Active())
        return false;
    if (!r.nuAutorizacao.isEmpty()
        && aut->Lookup(QStringLiteral("Nro_Autorizacao"), r.nuAutorizacao,
                  QStringLiteral("Nro_Autorizacao"))
               .isValid())
        return true;
    return !r.documento.isEmpty()
        && aut->Lookup(QStringLiteral("Cupom_Fiscal;CPF_Paciente"),
                  QVariantList {r.documento, r.cpfPaciente}, QStringLiteral("Nro_Autorizacao"))
               .isValid();
}

// The sale as the operator and the support read it; `situacao` heads it.
QString TextoDaVenda(const RegistroVenda &r, const QDateTime &quando, const QString &situacao,
    const QString &motivo, const QString &cupomVinculado, bool confirmada)
{
    QString t = sys::DateTimeToStr(quando) + QStringLiteral(" -> ") + situacao + kQuebra;
    t += QStringLiteral("Motivo: ") + motivo + kQuebra;
    t += QStringLiteral("Autorização: ") + r.nuAutorizacao + kQuebra;
    t += (r.nfce ? QStringLiteral("NFC-e: ") : QStringLiteral("Cupom Fiscal: ")) + r.documento
        + kQuebra;
    if (r.nfce)
        t += QStringLiteral("Chave: ") + r.chave + QStringLiteral(" Protocolo: ") + r.protocolo
            + kQuebra;
    t += QStringLiteral("Paciente: ") + r.cpfPaciente + QStringLiteral(" - ") + r.nomePaciente
        + kQuebra;
    t += QStringLiteral("Médico: CRM ") + r.crmMedico + QLatin1Char('/') + r.ufMedico
        + QStringLiteral(" - ") + r.nomeMedico + kQuebra;
    t += QStringLiteral("Data da Receita: ") + sys::DateToStr(r.dataReceita) + kQuebra;
    t += QStringLiteral("Vendedor: ") + r.cpfVendedor + QStringLiteral(" - ") + r.nomeVendedor
        + kQuebra;
    t += QStringLiteral("Itens (EAN | Medicamento | Qtd. Solicitada | Qtd. Diária | Qtd. "
                        "Autorizada | Valor Apresentação | Valor MS | Valor Paciente):")
        + kQuebra;
    for (const ItemRegistrado &i : r.itens)
        t += QStringList {i.ean, i.nome, i.qtdSolicitada, i.qtdDiaria, i.qtdAutorizada,
                 i.valorApresentacao, i.valorMS, i.valorPaciente}
                 .join(QStringLiteral(" | "))
            + kQuebra;
    if (!confirmada)
        t += QStringLiteral("Comprovante: não recebido") + kQuebra;
    else
        t += QStringLiteral("Comprovante:") + kQuebra
            + QString(cupomVinculado).replace(QLatin1Char('@'), kQuebra) + kQuebra;
    t += QStringLiteral("-- fim do registro da autorização ") + r.nuAutorizacao
        + QStringLiteral(" --") + kQuebra;
    return t;
}

// A record left by a program that stopped, kept with the sales that could
// not be stored (`texto`, and `resumo` in the log) and removed once that
// file is written: where it went, as the operator is told.
QString GuardaComoNaoGravada(const RegistroVenda &r, const QString &resumo, const QString &texto)
{
    QString falhas;
    const QString guardado = GuardaTextoVendaNaoGravada(r.nuAutorizacao, resumo, texto, &falhas);
    if (!guardado.isEmpty() && RemoveRegistroVenda(r))
        return QStringLiteral("O registro da venda (autorização, paciente, itens e vendedor) foi "
                              "guardado em: %1")
            .arg(QDir::toNativeSeparators(guardado));
    if (!guardado.isEmpty())
        return QStringLiteral("O registro da venda foi guardado em: %1\r\nO arquivo %2 não pôde "
                              "ser apagado e será mostrado novamente.")
            .arg(QDir::toNativeSeparators(guardado), QDir::toNativeSeparators(r.arquivo));
    return QStringLiteral("O registro da venda continua em: %1 (%2)")
        .arg(QDir::toNativeSeparators(r.arquivo), falhas);
}

// A sale the programme may have confirmed, left by a program that stopped:
// kept with the sales that could not be stored, and shown.
void MostraVendaInterrompida(const RegistroVenda &r)
{
    const QString resumo = QStringLiteral("Venda da autorização %1 interrompida durante a "
                                          "confirmação no Farmácia Popular e não gravada no "
                                          "banco de dados.")
                               .arg(r.nuAutorizacao);
    const QString onde = GuardaComoNaoGravada(r, resumo,
        TextoVendaNaoGravada(r, QDateTime::currentDateTime(),
            QStringLiteral("o programa foi interrompido durante a confirmação da venda; ela pode "
                           "ter sido confirmada no Farmácia Popular"),
            QString(), false));
    ui::ShowMessage(
        QStringLiteral("A venda da autorização %1 (%2 nº %3, paciente %4) estava sendo "
                       "confirmada quando o programa foi interrompido: ela pode ter "
                       "sido confirmada no Farmácia Popular, mas não foi gravada no "
                       "banco de dados.")
            .arg(r.nuAutorizacao, r.nfce ? QStringLiteral("NFC-e") : QStringLiteral("cupom fiscal"),
                r.documento, r.nomePaciente)
        + kQuebra + onde + kQuebra
        + QStringLiteral("Consulte a autorização no Farmácia Popular antes de refazer a venda."));
}

// A note of unknown outcome left from an earlier day: no sale goes on with
// it any more (the next one takes a new number), so it is kept with the
// sales that could not be stored, and shown.
void MostraNotaDeOutroDia(const RegistroVenda &r)
{
    RegistroVenda venda = r;
    venda.documento = r.nota.numero;
    venda.chave = r.nota.chave;
    venda.protocolo.clear();
    const QString emissao = sys::DateToStr(r.nota.emissao.date());
    const QString resumo = QStringLiteral("NFC-e nº %1 de %2, de resultado desconhecido, da "
                                          "venda da autorização %3, não confirmada no Farmácia "
                                          "Popular.")
                               .arg(r.nota.numero, emissao, r.nuAutorizacao);
    const QString onde = GuardaComoNaoGravada(r, resumo,
        TextoDaVenda(venda, QDateTime::currentDateTime(),
            QStringLiteral("NFC-e DE RESULTADO DESCONHECIDO; VENDA NÃO CONFIRMADA NO FARMÁCIA "
                           "POPULAR"),
            QStringLiteral("a NFC-e nº %1, de %2, pode ter sido enviada à SEFAZ e autorizada; o "
                           "resultado do envio não é conhecido")
                .arg(r.nota.numero, emissao),
            QString(), false));
    ui::ShowMessage(MensagemNotaDesconhecida(NotaDesconhecida::DeOutroDia, r.nota, r.nomePaciente)
        + kQuebra + onde);
}

// Whether a failed call may have reached the programme, which may then
// have acted on it without its answer being read.
bool PodeTerChegado(const std::exception &e)
{
    // A fault is the programme's own answer: it did not take the request.
    if (dynamic_cast<const soap::ESOAPFault *>(&e))
        return false;
    if (const auto *rede = dynamic_cast<const net::ENetError *>(&e))
        return rede->RequestSent();
    return true;
}

} // namespace

QString TextoVendaNaoGravada(const RegistroVenda &r, const QDateTime &quando, const QString &motivo,
    const QString &cupomVinculado, bool confirmada)
{
    return TextoDaVenda(r, quando,
        !confirmada ? QStringLiteral("VENDA TALVEZ CONFIRMADA NO FARMÁCIA POPULAR E NÃO GRAVADA NO "
                                     "BANCO DE DADOS")
                    : QStringLiteral("VENDA CONFIRMADA NO FARMÁCIA POPULAR E NÃO GRAVADA NO BANCO "
                                     "DE DADOS"),
        motivo, cupomVinculado, confirmada);
}

QString GuardaTextoVendaNaoGravada(
    const QString &nuAutorizacao, const QString &resumo, const QString &texto, QString *falhas)
{
    const QString nome
        = QStringLiteral("VendasNaoGravadas/Venda-%1-%2.txt")
              .arg(ParaNome(nuAutorizacao),
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // Beside the program first; when its disk cannot take it, the user's
    // own data folder, then the program's private temporary folder.
    QStringList erros;
    QString escrito;
    sys::WriteToFirstPlace(
        sys::PlacesToKeep(QDir(sys::ProgramFolder()).filePath(nome), nome, nome),
        [&](const QString &arquivo) { escrito = sys::CreateFileDurably(arquivo, texto.toUtf8()); },
        &erros);
    // The log keeps one line of it, saying where the sale went.
    try {
        GravaLinhaLog(resumo
            + (escrito.isEmpty()
                    ? QStringLiteral(
                          " O registro da venda não pôde ser guardado em nenhum arquivo: ")
                        + erros.join(QStringLiteral("; "))
                    : QStringLiteral(" Registro da venda guardado em: ")
                        + QDir::toNativeSeparators(escrito)));
    } catch (const std::exception &) {
        // The record itself is what counts; the operator is told where.
    }
    if (escrito.isEmpty() && falhas)
        *falhas = erros.join(QStringLiteral("; "));
    return escrito;
}

QString MensagemNotaDesconhecida(NotaDesconhecida quando, const NotaEmAberto &nota,
    const QString &paciente, const QString &detalhe)
{
    // A record is written before its note is sent: unless the note's send
    // was seen to end, or the authority gave its batch a receipt, the note
    // may never have left.
    const bool enviada = quando == NotaDesconhecida::AoEnviar || !nota.recibo.isEmpty();
    QString resultado;
    QString seguimento;
    switch (quando) {
    case NotaDesconhecida::AoEnviar:
        resultado = QStringLiteral("não pôde ser obtido");
        seguimento = QStringLiteral("Ao confirmar a venda novamente hoje, a situação da NFC-e "
                                    "será consultada antes que outra nota seja emitida.");
        break;
    case NotaDesconhecida::AoConsultar:
        resultado = QStringLiteral("continua desconhecido");
        seguimento = QStringLiteral("Nenhuma nova NFC-e foi emitida. Tente confirmar a venda "
                                    "novamente após alguns instantes.");
        break;
    case NotaDesconhecida::AoIniciar:
        resultado = QStringLiteral("não é conhecido");
        seguimento = QStringLiteral("Ao confirmar novamente essa venda hoje (mesmo paciente e "
                                    "mesmos itens), a situação da NFC-e será consultada antes "
                                    "que outra nota seja emitida.");
        break;
    case NotaDesconhecida::DeOutroDia:
        resultado = QStringLiteral("não é conhecido");
        seguimento = QStringLiteral("A nota é de %1 e não será mais consultada ao confirmar uma "
                                    "venda: consulte a sua situação na SEFAZ pela chave de "
                                    "acesso antes de refazer a venda.")
                         .arg(sys::DateToStr(nota.emissao.date()));
        break;
    }
    QString t = QStringLiteral("A NFC-e nº %1").arg(nota.numero);
    if (!paciente.isEmpty())
        t += QStringLiteral(" da venda ao paciente ") + paciente;
    t += (enviada ? QStringLiteral(" foi enviada à SEFAZ")
                  : QStringLiteral(" pode ter sido enviada à SEFAZ"))
        + QStringLiteral(", mas o resultado do envio ") + resultado
        + QStringLiteral(": não se sabe se a nota foi autorizada.") + kQuebra
        + QStringLiteral("Chave de acesso: ") + nota.chave;
    if (!nota.recibo.isEmpty())
        t += kQuebra + QStringLiteral("Recibo do lote: ") + nota.recibo;
    t += kQuebra + seguimento;
    if (!detalhe.isEmpty())
        t += kQuebra + kDescricaoErro + detalhe;
    return t;
}

void MostraVendasPendentes()
{
    for (const RegistroVenda &r : RegistrosVenda()) {
        if (!r.erroLeitura.isEmpty()) {
            // It may hold a confirmed sale: kept for the operator to read.
            ui::ShowMessage(QStringLiteral("O registro de uma venda em confirmação, \"%1\", não "
                                           "pôde ser lido (%2). Ele foi mantido: pode ser de uma "
                                           "venda confirmada no Farmácia Popular e não gravada.")
                                .arg(QDir::toNativeSeparators(r.arquivo), r.erroLeitura));
        } else if (r.confirmacaoEnviada) {
            if (VendaNasTabelas(r))
                RemoveRegistroVenda(r);
            else
                MostraVendaInterrompida(r);
        } else if (NotaEmAbertoDeHoje(r)) {
            // Kept: the sale's next confirmation asks for the note first.
            ui::ShowMessage(
                MensagemNotaDesconhecida(NotaDesconhecida::AoIniciar, r.nota, r.nomePaciente));
        } else if (r.temNota) {
            MostraNotaDeOutroDia(r);
        } else {
            // Neither sent to the programme nor holding a note: nothing to keep.
            RemoveRegistroVenda(r);
        }
    }
}

// ---------------------------------------------------------------------------
// The counter window's part

QList<ItemRegistrado> TFrmFarmaciaPopular::ItensDaVenda()
{
    QList<ItemRegistrado> itens;
    TbTempMed->DisableControls();
    for (TbTempMed->First(); !TbTempMed->Eof(); TbTempMed->Next())
        itens << ItemRegistrado {TbTempMedEAN->AsString(), TbTempMedNome_Medicamento->AsString(),
            TbTempMedQtd_Solicitada->AsString(), TbTempMedQtd_Diaria_Presc->AsString(),
            TbTempMedQtd_Autorizada->AsString(),
            TbTempMedValor_Apresentacao->AsCurrency().ToString(4),
            TbTempMedValor_MS->AsCurrency().ToString(4),
            TbTempMedValor_Paciente->AsCurrency().ToString(4)};
    TbTempMed->EnableControls();
    return itens;
}

RegistroVenda TFrmFarmaciaPopular::RegistroDaVenda(const QString &documento, bool nfce)
{
    RegistroVenda r;
    r.nuAutorizacao = EdAutCodSolicitacao->Text();
    r.documento = documento;
    r.nfce = nfce;
    r.chave = nfce ? ChaveNFCe : QString();
    r.protocolo = nfce ? ProtocoloNFCe : QString();
    r.data = QDateTime::currentDateTime();
    r.cpfPaciente = EdPreCPFPaciente->Text();
    r.nomePaciente = EdPreNomePaciente->Text();
    r.crmMedico = EdPreCRMMedico->Text();
    r.ufMedico = EdPreUFMedico->Text();
    r.nomeMedico = EdPreNomeMedico->Text();
    r.dataReceita = EdPreDtPrescricao->Date();
    r.cpfVendedor = EdCPFVendedor->Text();
    r.nomeVendedor = EdPreNomeVendedor->Text();
    r.itens = ItensDaVenda();
    return r;
}

void TFrmFarmaciaPopular::GuardaVendaEmConfirmacao(const QString &documento, bool nfce)
{
    RegistroVenda registro = RegistroDaVenda(documento, nfce);
    // The same file as the note's record of this sale, when it has one.
    registro.arquivo = m_registro.arquivo;
    registro.trava = m_registro.trava;
    registro.confirmacaoEnviada = true;
    try {
        GravaRegistroVenda(registro);
    } catch (const std::exception &e) {
        throw sys::EInOutError(QStringLiteral("O registro da venda não pôde ser gravado antes da "
                                              "confirmação, que não foi enviada ao Farmácia "
                                              "Popular: ")
            + sys::MessageOf(e));
    }
    m_registro = registro;
}

void TFrmFarmaciaPopular::DescartaRegistroVenda()
{
    RemoveRegistroVenda(m_registro);
    m_registro = RegistroVenda();
}

std::unique_ptr<ConfirmacaoRecebimentoDTO> TFrmFarmaciaPopular::ConfirmaVenda(
    const QString &documento, bool nfce)
{
    // Whether a call that failed may have reached the programme: the sale
    // may then be confirmed there, and its record must stay.
    bool talvezRecebida = false;
    const auto chama = [&talvezRecebida](auto &&chamada) {
        return CallWithRetry([&]() -> decltype(chamada()) {
            try {
                return chamada();
            } catch (const std::exception &e) {
                talvezRecebida = talvezRecebida || PodeTerChegado(e);
                throw;
            }
        });
    };
    try {
        FrmAguarde->Mostra(kComunicandoServico);
        // Written before the programme hears of the sale: a program that
        // stops before the rows are stored leaves it for the next start.
        GuardaVendaEmConfirmacao(documento, nfce);

        std::shared_ptr<ServicoSolicitacaoWS> servico = GetServicoSolicitacaoWS(HR1);
        UsuarioFarmaciaDTO usuario;
        ConfirmacaoDTO confirmacao;
        RecebimentoDTO pedidoRecebimento;

        PreencheUsuario(usuario, EdCPFVendedor->Text(), EdSenhaVendedor->Text());

        // The pre-authorisation already spent this request's number.
        confirmacao.coSolicitacaoFarmacia
            = ZerosEsquerda(Dm->TbConfigControle_Interno_FP->AsInteger(), 6);
        confirmacao.nuAutorizacao = EdAutCodSolicitacao->Text();
        confirmacao.nuCupomFiscal = documento;

        sys::Pausa(2000);
        std::unique_ptr<ConfirmacaoAutorizacaoDTO> autorizacao
            = chama([&] { return servico->confirmarAutorizacao(confirmacao, usuario); });

        pedidoRecebimento.nuAutorizacao = autorizacao->nuAutorizacao;
        pedidoRecebimento.nuCupomFiscal = autorizacao->nuCupomFiscal;
        // The same items, shared with the answer.
        pedidoRecebimento.arrMedicamentoDTO = autorizacao->arrMedicamentoDTO;

        sys::Pausa(3000);
        std::unique_ptr<ConfirmacaoRecebimentoDTO> recebimento
            = chama([&] { return servico->confirmarRecebimento(pedidoRecebimento, usuario); });

        FrmAguarde->Esconde();
        return recebimento;
    } catch (const sys::EAbort &) {
        FrmAguarde->Esconde();
        throw;
    } catch (const std::exception &e) {
        FrmAguarde->Esconde();
        QString mensagem = QStringLiteral("Ocorreu um Erro na Confirmação da Autorização.\r\n")
            + kNaoConfirmada + kQuebra + kDescricaoErro + sys::MessageOf(e);
        if (talvezRecebida)
            mensagem += kQuebra
                + QStringLiteral("A confirmação pode ter chegado ao Farmácia Popular sem que a "
                                 "resposta fosse recebida: o registro da venda foi guardado e "
                                 "será mostrado quando o programa for iniciado novamente.");
        else
            DescartaRegistroVenda();
        ui::ShowMessage(mensagem);
        if (!nfce) {
            Dm->ECF->CancelaCupom();
            Dm->ECF->Desativar();
        }
        sys::Abort();
    }
}

bool TFrmFarmaciaPopular::GravaVendaConfirmada(const ConfirmacaoRecebimentoDTO &recebimento,
    const QString &documento, bool nfce, const std::function<void()> &liberaImpressora)
{
    const QString nuAutorizacao = recebimento.nuAutorizacao;
    const QDateTime agora = QDateTime::currentDateTime();
    // The sale's rows go in together or not at all: half a sale in the
    // table would read as a whole one later.
    QString falhaGravacao;
    try {
        GravaItensAutorizacao(nuAutorizacao, documento, agora, nfce);
    } catch (const sys::EAbort &) {
        throw;
    } catch (const std::exception &e) {
        falhaGravacao = sys::MessageOf(e);
    }
    if (falhaGravacao.isEmpty()) {
        DescartaRegistroVenda();
        return true;
    }

    // The programme has the sale: it cannot be confirmed again, so its
    // record is kept outside the tables, the receipt is still printed and
    // the operator told what really happened.
    QString falhasRegistro;
    const QString registro = GuardaVendaNaoGravada(nuAutorizacao, documento, agora, nfce,
        recebimento.cupomVinculado, falhaGravacao, &falhasRegistro);
    // Kept in its own file: the record of the confirmation is done with.
    // Kept nowhere: that record is the only one left, for the next start.
    if (!registro.isEmpty())
        DescartaRegistroVenda();
    QString falhaImpressao;
    try {
        ImprimeComprovante(nfce, nuAutorizacao, recebimento.cupomVinculado, documento,
            EdAutVlrMinistSaude->AsFloat(), EdAutVlrPaciente->AsFloat());
    } catch (const sys::EAbort &) {
        throw;
    } catch (const std::exception &e) {
        falhaImpressao = sys::MessageOf(e);
        if (!nfce)
            liberaImpressora();
    }
    const QString ondeRegistro = !registro.isEmpty()
        ? QStringLiteral(
            "O registro da venda (autorização, itens e comprovante) foi guardado em: %1")
              .arg(QDir::toNativeSeparators(registro))
        : QStringLiteral(
            "O registro da venda não pôde ser guardado em nenhum arquivo (%1): anote o "
            "número da autorização e os itens da venda.")
              .arg(falhasRegistro);
    const QString comprovante = falhaImpressao.isEmpty()
        ? QStringLiteral("O comprovante foi impresso.")
        : QStringLiteral("O comprovante não pôde ser impresso: %1").arg(falhaImpressao);
    ui::ShowMessage(MensagemFeitoMas(
        QStringLiteral("A autorização %1 foi CONFIRMADA no Farmácia Popular").arg(nuAutorizacao),
        QStringLiteral("a venda não pôde ser gravada no banco de dados."), falhaGravacao,
        {ondeRegistro, comprovante}, Seguimento::NaoRefacaVenda));
    return false;
}

void TFrmFarmaciaPopular::GravaItensAutorizacao(
    const QString &nuAutorizacao, const QString &documento, const QDateTime &agora, bool nfce)
{
    db::TTable *aut = Dm->TbAutorizacoes;
    db::TransactionScope transacao(*aut);
    TbTempMed->DisableControls();
    try {
        TbTempMed->First();
        while (!TbTempMed->Eof()) {
            aut->Insert();
            Dm->TbAutorizacoesNro_Autorizacao->SetAsString(nuAutorizacao);
            Dm->TbAutorizacoesCupom_Fiscal->SetAsString(documento);
            Dm->TbAutorizacoesCPF_Paciente->SetAsString(EdPreCPFPaciente->Text());
            Dm->TbAutorizacoesNome_Paciente->SetAsString(MaiusculasAZ(EdPreNomePaciente->Text()));
            Dm->TbAutorizacoesData_Autorizacao->SetAsDateTime(agora);
            Dm->TbAutorizacoesTipo->SetAsString(QStringLiteral("Autorização"));
            Dm->TbAutorizacoesEAN->SetAsString(TbTempMedEAN->AsString());
            Dm->TbAutorizacoesMedicamento->SetAsString(TbTempMedNome_Medicamento->AsString());
            Dm->TbAutorizacoesQtd_Autorizada->SetAsString(TbTempMedQtd_Autorizada->AsString());
            Dm->TbAutorizacoesValor_Apresentacao->SetAsCurrency(
                TbTempMedValor_Apresentacao->AsCurrency());
            Dm->TbAutorizacoesValor_MS->SetAsCurrency(TbTempMedValor_MS->AsCurrency());
            Dm->TbAutorizacoesValor_Paciente->SetAsCurrency(TbTempMedValor_Paciente->AsCurrency());
            Dm->TbAutorizacoesCRM_Medico->SetAsString(EdPreCRMMedico->Text());
            Dm->TbAutorizacoesNome_Medico->SetAsString(EdPreNomeMedico->Text());
            Dm->TbAutorizacoesUF_Medico->SetAsString(EdPreUFMedico->Text());
            Dm->TbAutorizacoesData_Prescricao->SetAsDate(EdPreDtPrescricao->Date());
            Dm->TbAutorizacoesQtd_Solicitada->SetAsInteger(TbTempMedQtd_Solicitada->AsInteger());
            Dm->TbAutorizacoesQtd_Diaria_Presc->SetAsInteger(
                TbTempMedQtd_Diaria_Presc->AsInteger());
            Dm->TbAutorizacoesCPF_Vendedor->SetAsString(EdCPFVendedor->Text());
            Dm->TbAutorizacoesSenha_Vendedor->SetAsString(EdSenhaVendedor->Text());
            Dm->TbAutorizacoesNome_Vendedor->SetAsString(EdPreNomeVendedor->Text());
            Dm->TbAutorizacoesChave->SetAsString(nfce ? ChaveNFCe : QString());
            Dm->TbAutorizacoesProtocolo->SetAsString(nfce ? ProtocoloNFCe : QString());
            aut->Post();
            TbTempMed->Next();
        }
        transacao.Commit();
    } catch (...) {
        DescartaPendente(aut);
        TbTempMed->EnableControls();
        throw;
    }
    TbTempMed->EnableControls();
}

QString TFrmFarmaciaPopular::GuardaVendaNaoGravada(const QString &nuAutorizacao,
    const QString &documento, const QDateTime &agora, bool nfce, const QString &cupomVinculado,
    const QString &motivo, QString *falhas)
{
    RegistroVenda registro = RegistroDaVenda(documento, nfce);
    registro.nuAutorizacao = nuAutorizacao;
    return GuardaTextoVendaNaoGravada(nuAutorizacao,
        QStringLiteral("Venda da autorização %1 confirmada no Farmácia Popular e não gravada no "
                       "banco de dados: %2")
            .arg(nuAutorizacao, motivo),
        TextoVendaNaoGravada(registro, agora, motivo, cupomVinculado), falhas);
}
