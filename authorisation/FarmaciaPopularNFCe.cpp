// The sale documented as an NFC-e.
#include "authorisation/FarmaciaPopular.h"

#include "platform/sys/Exception.h"
#include "platform/ui/Dialogs.h"

#include <QPushButton>

namespace {

const QString kNFCeIndisponivel = QStringLiteral(
    "A emissão de NFC-e não está disponível nesta versão do programa. Desmarque a opção "
    "\"Imprimir Nota Fiscal de Consumidor Eletrônica (NFC-e)\" nas Configurações do Programa "
    "para emitir o Cupom Fiscal.");

} // namespace

void TFrmFarmaciaPopular::GeraNFCe()
{
    throw sys::Exception(kNFCeIndisponivel);
}

void TFrmFarmaciaPopular::EmiteNFCe()
{
    // No note can be issued: nothing is confirmed, the operator is told and
    // gets the window back as it was.
    ui::ShowMessage(QStringLiteral("Ocorreu um Erro na Geração e Impressão da NFC-e:\r\n"
                                   "AUTORIZAÇÃO NÃO SERÁ CONFIRMADA.\r\nDescrição do Erro: ")
        + kNFCeIndisponivel);
    BtnRegistraItem->setEnabled(true);
    BtnProcessaPreAut->setEnabled(true);
    BtnAutConfirma->setEnabled(true);
    BtnCancela->setEnabled(true);
    sys::Abort();
}
