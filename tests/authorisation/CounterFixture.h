#pragma once
// The counter window on real tables in a temporary program folder, with the
// wait window, the find windows and the fake authorisation service; the
// helpers type into fields and leave them the way an operator does.
#include "authorisation/FarmaciaPopular.h"
#include "authorisation/ServicoSolicitacaoWS1.h"
#include "datastore/Dados.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Edit.h"
#include "platform/ui/NumEdit.h"
#include "platform/ui/Validador.h"
#include "records/Config.h"
#include "records/LocalizarMedicamentos.h"
#include "records/LocalizarMedico.h"
#include "records/LocalizarPaciente.h"
#include "records/LocalizarVendedor.h"
#include "shell/Aguarde.h"
#include "tests/fakes/FakeAuthService.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Pixels.h"
#include "tests/support/RegistroUnico.h"
#include "tests/support/UserFolders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in failure output.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace counter_test {

using namespace testing_support;

// Valid documents for the checks by check digits.
inline const QString kCpfPaciente = QStringLiteral("12345678909");
inline const QString kCpfPaciente2 = QStringLiteral("11144477735");
inline const QString kCpfVendedor = QStringLiteral("52998224725");
inline const QString kCnpj = QStringLiteral("11222333000181");

// An EAN-13 with its right check digit, from a 12-digit base.
inline QString Ean(const QString &base12)
{
    return base12 + ui::TValidador::DigitoGTIN(base12);
}

// In `image`, a picture of `janela`: each button's picture and caption lie
// whole and centred across it.
inline void BotoesCentrados(
    const QImage &image, QWidget *janela, std::initializer_list<QPushButton *> botoes)
{
    using namespace testing_support;
    for (QPushButton *b : botoes) {
        const QRect botao = PlaceIn(janela, b, b->rect());
        const QRect conteudo = ControlInk(image, janela, b, QPoint(5, b->height() / 2), 5);
        ASSERT_FALSE(conteudo.isEmpty()) << b->objectName().toStdString();
        EXPECT_LE(std::abs(OffCentre(conteudo, botao).x()), 4) << b->objectName().toStdString();
        EXPECT_GE(conteudo.width(),
            TextWidth(b, QString(b->text()).remove(QLatin1Char('&'))) + b->iconSize().width())
            << b->objectName().toStdString();
    }
}

class CounterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterServicoSolicitacaoWS();
        // The fingerprint tool every request runs.
        Ferramenta(QStringLiteral("printf 'DNA-%s' \"$2\"\n"));
        dm = std::make_unique<TDm>();
        ASSERT_EQ(Dm, dm.get());
        GravaConfig(QStringLiteral("Produção"), QStringLiteral("N"), kCnpj, 41);

        aguarde = std::make_unique<TFrmAguarde>();
        FrmAguarde = aguarde.get();
        locPaciente = std::make_unique<TFrmLocalizarPaciente>();
        FrmLocalizarPaciente = locPaciente.get();
        locMedico = std::make_unique<TFrmLocalizarMedico>();
        FrmLocalizarMedico = locMedico.get();
        locMedicamentos = std::make_unique<TFrmLocalizarMedicamentos>();
        FrmLocalizarMedicamentos = locMedicamentos.get();
        locVendedor = std::make_unique<TFrmLocalizarVendedor>();
        FrmLocalizarVendedor = locVendedor.get();
        config = std::make_unique<TFrmConfig>();
        FrmConfig = config.get();

        janela = std::make_unique<TFrmFarmaciaPopular>();
        FrmFarmaciaPopular = janela.get();
        janela->HR1->SetURL(svc.Url());
    }

    void TearDown() override
    {
        if (janela)
            janela->hide();
        janela.reset();
        FrmFarmaciaPopular = nullptr;
        config.reset();
        FrmConfig = nullptr;
        locVendedor.reset();
        FrmLocalizarVendedor = nullptr;
        locMedicamentos.reset();
        FrmLocalizarMedicamentos = nullptr;
        locMedico.reset();
        FrmLocalizarMedico = nullptr;
        locPaciente.reset();
        FrmLocalizarPaciente = nullptr;
        aguarde.reset();
        FrmAguarde = nullptr;
        dm.reset();
    }

    // ---- set-up of data ----

    void Ferramenta(const QString &corpo)
    {
        QFile f(pasta.File(QStringLiteral("vazavez")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n");
        f.write(corpo.toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The one settings record (created or rewritten).
    void GravaConfig(
        const QString &ambiente, const QString &nfce, const QString &cnpj, int controle)
    {
        db::TTable *t = Dm->TbConfig;
        testing_support::EditaRegistroUnico(t);
        Dm->TbConfigCNPJ_Farmacia->SetAsString(cnpj);
        Dm->TbConfigUsuario_FP->SetAsString(QStringLiteral("farm01"));
        Dm->TbConfigSenha_FP->SetAsString(QStringLiteral("senhaFP"));
        Dm->TbConfigControle_Interno_FP->SetAsInteger(controle);
        Dm->TbConfigAmbiente->SetAsString(ambiente);
        Dm->TbConfigImprimir_Cupom_Eletronico->SetAsString(nfce);
        t->Post();
    }

    int Controle()
    {
        Dm->TbConfig->First();
        return Dm->TbConfigControle_Interno_FP->AsInteger();
    }

    void Paciente(const QString &cpf, const QString &nome)
    {
        Dm->TbPacientes->Append();
        Dm->TbPacientesCPF->SetAsString(cpf);
        Dm->TbPacientesNome->SetAsString(nome);
        Dm->TbPacientes->Post();
    }

    void Medico(const QString &crm, const QString &nome, const QString &uf)
    {
        Dm->TbMedicos->Append();
        Dm->TbMedicosCRM->SetAsString(crm);
        Dm->TbMedicosNome->SetAsString(nome);
        Dm->TbMedicosUF->SetAsString(uf);
        Dm->TbMedicos->Post();
    }

    void Medicamento(const QString &ean, const QString &nome, const QString &preco,
        const QString &ncm = {}, const QString &cest = {})
    {
        Dm->TbMedicamentos->Append();
        Dm->TbMedicamentosEAN->SetAsString(ean);
        Dm->TbMedicamentosNome->SetAsString(nome);
        Dm->TbMedicamentosValor_Venda->SetAsCurrency(Currency::FromString(preco));
        Dm->TbMedicamentosNCM->SetAsString(ncm);
        Dm->TbMedicamentosCEST->SetAsString(cest);
        Dm->TbMedicamentos->Post();
    }

    void Vendedor(const QString &cpf, const QString &nome, const QString &senha)
    {
        Dm->TbVendedores->Append();
        Dm->TbVendedoresCPF->SetAsString(cpf);
        Dm->TbVendedoresNome->SetAsString(nome);
        Dm->TbVendedoresSenha_Vendedor->SetAsString(senha);
        Dm->TbVendedores->Post();
    }

    // ---- the window ----

    // Shows the window as the menu would (FormShow runs) and makes it the
    // active window so focus moves as for an operator.
    void Abre()
    {
        janela->show();
        Ativa();
    }

    void Ativa()
    {
        QApplication::setActiveWindow(janela.get());
        ProcessEvents();
    }

    QWidget *Foco() const { return janela->focusWidget(); }

    // Puts the focus in the field, replaces its text by typing, and leaves
    // it with Tab (its exit handler runs).
    void Digita(QWidget *campo, const QString &texto)
    {
        Entra(campo);
        if (auto *e = qobject_cast<QLineEdit *>(campo)) {
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            e->home(false);
        }
        QTest::keyClicks(campo, texto);
        Sai(campo);
    }

    void Entra(QWidget *campo)
    {
        campo->setFocus(Qt::MouseFocusReason);
        ProcessEvents(1);
    }

    void Sai(QWidget *campo)
    {
        QTest::keyClick(campo, Qt::Key_Tab);
        ProcessEvents(1);
    }

    // Patient, doctor and date typed, leaving each field.
    void Cabecalho(const QString &cpf = kCpfPaciente)
    {
        Digita(janela->EdPreCPFPaciente, cpf);
        Digita(janela->EdPreCRMMedico, QStringLiteral("123456"));
        Digita(janela->EdPreUFMedico, QStringLiteral("sp"));
        Digita(janela->EdPreDtPrescricao, QStringLiteral("05/03/2024"));
    }

    void Item(const QString &ean, const QString &preco, const QString &qtd, const QString &qtdPresc)
    {
        Digita(janela->EdPreCodEANMedicamento, ean);
        if (!preco.isEmpty())
            Digita(janela->EdPrePrecoVenda, preco);
        Digita(janela->EdPreQtdSol, qtd);
        Digita(janela->EdPreQtdPrescrita, qtdPresc);
        janela->BtnRegistraItem->click();
        ProcessEvents(1);
    }

    void VendedorDigitado(const QString &cpf = kCpfVendedor, const QString &senha = "abc123")
    {
        Digita(janela->EdCPFVendedor, cpf);
        Digita(janela->EdSenhaVendedor, senha);
    }

    // Rows of the item list as "EAN|name|price|qtd|presc|aut|ms|pac|status|ncm|cest",
    // money with two decimals, empty for a null field.
    QStringList Itens()
    {
        QStringList linhas;
        db::TClientDataSet *t = janela->TbTempMed;
        t->First();
        while (!t->Eof()) {
            QStringList v;
            for (db::TField *f : {janela->TbTempMedEAN, janela->TbTempMedNome_Medicamento,
                     janela->TbTempMedValor_Apresentacao, janela->TbTempMedQtd_Solicitada,
                     janela->TbTempMedQtd_Diaria_Presc, janela->TbTempMedQtd_Autorizada,
                     janela->TbTempMedValor_MS, janela->TbTempMedValor_Paciente,
                     janela->TbTempMedStatus_Transm_Medic, janela->TbTempMedNCM,
                     janela->TbTempMedCEST}) {
                if (f->IsNull())
                    v << QString();
                else if (f->DataType() == db::ftCurrency)
                    v << f->AsCurrency().ToString(2);
                else if (f->DataType() == db::ftFloat)
                    v << QString::number(f->AsFloat());
                else
                    v << f->AsString();
            }
            linhas << v.join(QLatin1Char('|'));
            t->Next();
        }
        return linhas;
    }

    QList<int> Codigos()
    {
        QList<int> c;
        db::TClientDataSet *t = janela->TbTempMed;
        for (t->First(); !t->Eof(); t->Next())
            c << janela->TbTempMedCodigo->AsInteger();
        return c;
    }

    // First: the program folder and everything the program keeps for the
    // user go into the test's own folders.
    TestUserFolders usuario;
    TempProgramFolder pasta;
    FakeAuthService svc;
    std::unique_ptr<TDm> dm;
    std::unique_ptr<TFrmAguarde> aguarde;
    std::unique_ptr<TFrmLocalizarPaciente> locPaciente;
    std::unique_ptr<TFrmLocalizarMedico> locMedico;
    std::unique_ptr<TFrmLocalizarMedicamentos> locMedicamentos;
    std::unique_ptr<TFrmLocalizarVendedor> locVendedor;
    std::unique_ptr<TFrmConfig> config;
    std::unique_ptr<TFrmFarmaciaPopular> janela;
};

// A sale of three items through the counter window: the first medicine is
// registered (the second, without a name, NCM and CEST, has shares needing
// the fourth decimal; the programme pays nothing for the third).
class ThreeItemSaleTest : public CounterTest
{
protected:
    // The registers of the sale; the items' EANs are made from `base11`
    // ("78910000010" gives ...101, ...102, ...103 with their check digits).
    void CadastrosDaVenda(const QString &base11)
    {
        ean1 = Ean(base11 + QLatin1Char('1'));
        ean2 = Ean(base11 + QLatin1Char('2'));
        ean3 = Ean(base11 + QLatin1Char('3'));
        Medicamento(ean1, "DIPIRONA 500MG", "10", "30049099", "1300100");
        Paciente(kCpfPaciente, QStringLiteral("Maria da Conceição"));
        Medico(QStringLiteral("123456"), QStringLiteral("DR. JOSE"), QStringLiteral("SP"));
        Vendedor(kCpfVendedor, QStringLiteral("Ana Souza"), QStringLiteral("abc123"));
    }

    // With the header typed: the three items and the seller entered, the
    // service pre-authorises request `nu` (the second item's authorised
    // quantity as given), and the requests so far are forgotten.
    void PreAutorizaItens(const QString &nu, double qtdAutorizada2 = 1)
    {
        Item(ean1, "", "2", "1");
        Item(ean2, "25,50", "1", "3");
        Item(ean3, "7,00", "1", "1");
        Digita(janela->EdCPFVendedor, kCpfVendedor);
        svc.OnSolicitacao(FakeAutorizacao("00S", "", nu,
            {FakeMedicamentoAutorizado(ean1, 2, 18.0, 2.0, "00M"),
                FakeMedicamentoAutorizado(ean2, qtdAutorizada2, 12.3456, 0.0001, "00M"),
                FakeMedicamentoAutorizado(ean3, 1, 0, 0, "00M")}));
        DialogScript script;
        script.Yes().Ok();
        janela->BtnProcessaPreAut->click();
        ProcessEvents(1);
        ASSERT_EQ(janela->EdStatus1PreAut->Text(), "00S");
        svc.ClearRequests();
    }

    // The operator presses Confirm.
    void Confirma()
    {
        Ativa();
        janela->BtnAutConfirma->click();
        ProcessEvents(1);
    }

    // The start of the message of a sale the programme confirmed and the
    // tables could not keep.
    static QString VendaNaoGravada(const QString &nu)
    {
        return "A autorização " + nu
            + " foi CONFIRMADA no Farmácia Popular, mas a venda não pôde ser gravada no banco de "
              "dados.\r\nDescrição do Erro: ";
    }

    // Whether a text is that message, whatever its cause, ending in `fim`.
    static ::testing::AssertionResult MensagemVendaNaoGravada(
        const QString &texto, const QString &nu, const QString &fim)
    {
        if (texto.startsWith(VendaNaoGravada(nu)) && texto.endsWith(fim))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << texto.toStdString();
    }

    // Where the message says such a sale was kept.
    static QString VendaGuardadaEm(const QString &arquivo)
    {
        return "O registro da venda (autorização, itens e comprovante) foi guardado em: " + arquivo;
    }

    // The file that message names ("" when it names none).
    static QString ArquivoGuardado(const QString &mensagem)
    {
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("foi guardado em: ([^\r\n]*)")).match(mensagem);
        return m.hasMatch() ? m.captured(1) : QString();
    }

    // The pattern of the file the program makes for sale `nu` under
    // `pasta` (a folder of the places that keep such sales).
    static QString PadraoDoRegistro(const QString &pasta, const QString &nu)
    {
        return QRegularExpression::escape(pasta + "/VendasNaoGravadas/Venda-" + nu)
            + QStringLiteral("-\\d{8}-\\d{6}\\.txt");
    }

    // Whether `arquivo` is such a file, in folder `pasta`, readable by the
    // user alone and holding the sale of document `documento`.
    static ::testing::AssertionResult RegistroDaVenda(
        const QString &arquivo, const QString &pasta, const QString &nu, const QString &documento)
    {
        if (!QRegularExpression(QStringLiteral("^") + PadraoDoRegistro(pasta, nu) + "$")
                 .match(arquivo)
                 .hasMatch())
            return ::testing::AssertionFailure() << "name: " << arquivo.toStdString();
        const QFileInfo info(arquivo);
        if (!info.isFile() || info.isSymLink())
            return ::testing::AssertionFailure() << "not a plain file: " << arquivo.toStdString();
        if (info.permissions()
            != (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser))
            return ::testing::AssertionFailure() << "mode: " << std::oct << int(info.permissions());
        QFile f(arquivo);
        const QString texto
            = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        if (!texto.contains("Autorização: " + nu + "\r\n" + documento + "\r\n"))
            return ::testing::AssertionFailure() << texto.toStdString();
        return ::testing::AssertionSuccess();
    }

    // The lines of the program's log.
    QStringList LinhasDoLog() const
    {
        QFile f(pasta.File(QStringLiteral("tramela.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList linhas = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        if (!linhas.isEmpty() && linhas.last().isEmpty())
            linhas.removeLast();
        return linhas;
    }

    // The log's line of a sale the tables could not keep, without its
    // date: `motivo` why, and `onde` the file it went to.
    static QString LinhaDoLog(const QString &nu, const QString &motivo, const QString &onde)
    {
        return "Venda da autorização " + nu
            + " confirmada no Farmácia Popular e não gravada no banco de dados: " + motivo
            + " Registro da venda guardado em: " + onde;
    }

    // The records of sales being confirmed that the program left.
    QStringList RegistrosEmConfirmacao() const
    {
        return QDir(pasta.File(QStringLiteral("VendasEmConfirmacao")))
            .entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDir::Name);
    }

    QString ean1, ean2, ean3;
};

} // namespace counter_test
