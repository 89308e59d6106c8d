// Reload of the patient's last stored authorisation when the patient's CPF
// field is left: the question, the newest "Autorização" of the patient's
// rows, its items in reverse order of storing, NCM and CEST from the
// register, and the table's order given back.
#include "tests/authorisation/CounterFixture.h"

using namespace counter_test;

namespace {

// The question asked when the CPF field is left and the patient has stored rows; tests compare the
// dialog texts to it exactly, so it must match the program's wording character for character.
const QString kPergunta = QStringLiteral(
    "Paciente já fez Autorizações anteriormente. Deseja carregar a última Autorização realizada?");
// Shown after a "yes" when none of the patient's rows is an "Autorização", as when only reversals
// are stored.
const QString kSemAutorizacao = QStringLiteral(
    "Não Foi Possível Carregar a Última Autorização deste CPF, Por Favor Digite ou Selecione o "
    "\"Cód. de Barras EAN\", Obrigado!");

// One stored row of TbAutorizacoes; the defaults fill every field Grava writes, so a test sets
// only what it checks, and the default price "10" reads back in the list as "10.00".
struct Linha
{
    QString nro;
    QString cpf;
    QString tipo;
    QString ean;
    QString medicamento;
    QString preco = "10";
    int qtd = 1;
    int presc = 1;
    QString crm = "1111";
    QString nomeMedico = "DR. ANTIGO";
    QString uf = "SP";
    QDate prescricao = QDate(2024, 1, 10);
    QString cpfVendedor = kCpfVendedor;
    QString senha = "senha";
    QString nomeVendedor = "VENDEDOR ANTIGO";
    QString nomePaciente = "PACIENTE";
};

class Reload : public CounterTest
{
protected:
    // Appends and posts one row, so rows lie in the order of the calls; every row gets the same
    // Data_Autorizacao, so which authorisation is newest can only follow from the order of
    // storing, not from that date.
    void Grava(const Linha &l)
    {
        db::TTable *t = Dm->TbAutorizacoes;
        t->Append();
        Dm->TbAutorizacoesNro_Autorizacao->SetAsString(l.nro);
        Dm->TbAutorizacoesCPF_Paciente->SetAsString(l.cpf);
        Dm->TbAutorizacoesNome_Paciente->SetAsString(l.nomePaciente);
        Dm->TbAutorizacoesTipo->SetAsString(l.tipo);
        Dm->TbAutorizacoesEAN->SetAsString(l.ean);
        Dm->TbAutorizacoesMedicamento->SetAsString(l.medicamento);
        Dm->TbAutorizacoesValor_Apresentacao->SetAsCurrency(Currency::FromString(l.preco));
        Dm->TbAutorizacoesQtd_Solicitada->SetAsInteger(l.qtd);
        Dm->TbAutorizacoesQtd_Diaria_Presc->SetAsInteger(l.presc);
        Dm->TbAutorizacoesQtd_Autorizada->SetAsInteger(l.qtd);
        Dm->TbAutorizacoesValor_MS->SetAsCurrency(Currency::FromString("1"));
        Dm->TbAutorizacoesCRM_Medico->SetAsString(l.crm);
        Dm->TbAutorizacoesNome_Medico->SetAsString(l.nomeMedico);
        Dm->TbAutorizacoesUF_Medico->SetAsString(l.uf);
        Dm->TbAutorizacoesData_Prescricao->SetAsDate(l.prescricao);
        Dm->TbAutorizacoesCPF_Vendedor->SetAsString(l.cpfVendedor);
        Dm->TbAutorizacoesSenha_Vendedor->SetAsString(l.senha);
        Dm->TbAutorizacoesNome_Vendedor->SetAsString(l.nomeVendedor);
        Dm->TbAutorizacoesData_Autorizacao->SetAsDate(QDate(2024, 2, 1));
        t->Post();
    }

    Linha Aut(const QString &nro, const QString &cpf, const QString &ean, const QString &med)
    {
        Linha l;
        l.nro = nro;
        l.cpf = cpf;
        l.tipo = "Autorização";
        l.ean = ean;
        l.medicamento = med;
        return l;
    }

    // A reversal of the same number and EAN, built from Aut with its type changed, so the reload
    // must tell the two apart by Tipo alone.
    Linha Estorno(const QString &nro, const QString &cpf, const QString &ean)
    {
        Linha l = Aut(nro, cpf, ean, "ESTORNADO");
        l.tipo = "Estorno";
        return l;
    }

    // Typing the CPF is the exit from the field that raises the question; each call asks again, as
    // EveryExitAsksAgain shows.
    void SaiDoCpf(const QString &cpf = kCpfPaciente) { Digita(janela->EdPreCPFPaciente, cpf); }
};

} // namespace

// Only another patient's row is stored: no question, and neither the list nor the doctor's fields
// are touched.
TEST_F(Reload, PatientWithoutStoredRowsIsNotAsked)
{
    Grava(Aut("A1", kCpfPaciente2, Ean("789100000201"), "OUTRO"));
    Abre();
    DialogScript script;
    SaiDoCpf();
    EXPECT_TRUE(script.Shown().empty());
    EXPECT_TRUE(Itens().isEmpty());
    EXPECT_EQ(janela->EdPreCRMMedico->Text(), "");
}

// "No" keeps what was typed in the CRM field and loads neither seller nor items.
TEST_F(Reload, AnsweringNoChangesNothing)
{
    Grava(Aut("A1", kCpfPaciente, Ean("789100000202"), "DIPIRONA"));
    Abre();
    janela->EdPreCRMMedico->SetText("123456");
    DialogScript script;
    script.No();
    SaiDoCpf();
    EXPECT_EQ(script.Texts(), QStringList {kPergunta});
    EXPECT_EQ(janela->EdPreCRMMedico->Text(), "123456");
    EXPECT_EQ(janela->EdCPFVendedor->Text(), "");
    EXPECT_TRUE(Itens().isEmpty());
}

// Of A1, A2 and the reversals of kCpfPaciente, only A2's three rows load, listed as e4, e3, e2
// (the reverse of n1, n2, n3); each item reads "EAN|name|price|qty|daily|||||NCM|CEST", where e3
// has no register entry and so ends empty, and "5.5" shows as "5.50".
TEST_F(Reload, NewestAuthorisationLoadsItsItemsInReverseOrder)
{
    const QString e1 = Ean("789100000203"), e2 = Ean("789100000204"), e3 = Ean("789100000205"),
                  e4 = Ean("789100000206");
    Medicamento(e2, "LOSARTANA", "5", "30049069", "1300300");
    Medicamento(e4, "METFORMINA", "6", "30049099", "1300100");
    // An older authorisation of the patient, one of another patient, the
    // newest of the patient with three medicines (the second not in the
    // register), and a reversal stored after it.
    Grava(Aut("A1", kCpfPaciente, e1, "ANTIGO"));
    Grava(Aut("B1", kCpfPaciente2, e1, "DE OUTRO PACIENTE"));
    Linha n1 = Aut("A2", kCpfPaciente, e2, "LOSARTANA 50MG");
    n1.crm = "998877";
    n1.nomeMedico = "DRA. NOVA";
    n1.uf = "RJ";
    n1.prescricao = QDate(2024, 3, 5);
    n1.cpfVendedor = kCpfVendedor;
    n1.senha = "12345678";
    n1.nomeVendedor = "JOAO BALCONISTA";
    n1.nomePaciente = "MARIA DA SILVA";
    n1.preco = "5.5";
    n1.qtd = 30;
    n1.presc = 1;
    Grava(n1);
    // A copy of n1, so it keeps A2's number, doctor, seller and patient and joins the same
    // authorisation.
    Linha n2 = n1;
    n2.ean = e3;
    n2.medicamento = "FORA DO CADASTRO";
    n2.preco = "7";
    n2.qtd = 60;
    n2.presc = 2;
    Grava(n2);
    // Another patient's row between n2 and n3 must not split A2 or be loaded with it.
    Grava(Aut("B2", kCpfPaciente2, e3, "DE OUTRO PACIENTE"));
    Linha n3 = n1;
    n3.ean = e4;
    n3.medicamento = "METFORMINA 850MG";
    n3.preco = "8.25";
    n3.qtd = 90;
    n3.presc = 3;
    Grava(n3);
    // Reversals stored after A2 still leave A2 as the authorisation to load.
    Grava(Estorno("E1", kCpfPaciente, e2));
    Grava(Estorno("E2", kCpfPaciente, e4));

    // An order other than the one the reload searches by, checked to be given back.
    Dm->TbAutorizacoes->SetIndexFieldNames("Nome_Paciente");
    Abre();
    DialogScript script;
    script.Yes();
    SaiDoCpf();
    EXPECT_EQ(script.Texts(), QStringList {kPergunta});

    EXPECT_EQ(janela->EdPreNomePaciente->Text(), "MARIA DA SILVA");
    EXPECT_EQ(janela->EdPreCRMMedico->Text(), "998877");
    EXPECT_EQ(janela->EdPreNomeMedico->Text(), "DRA. NOVA");
    EXPECT_EQ(janela->EdPreUFMedico->Text(), "RJ");
    EXPECT_EQ(janela->EdPreDtPrescricao->Date(), QDate(2024, 3, 5));
    EXPECT_EQ(janela->EdCPFVendedor->Text(), kCpfVendedor);
    EXPECT_EQ(janela->EdSenhaVendedor->Text(), "12345678");
    EXPECT_EQ(janela->EdPreNomeVendedor->Text(), "JOAO BALCONISTA");
    EXPECT_EQ(janela->EdPreCPFPaciente->Text(), kCpfPaciente);
    EXPECT_EQ(Itens(),
        (QStringList {e4 + "|METFORMINA 850MG|8.25|90|3|||||30049099|1300100",
            e3 + "|FORA DO CADASTRO|7.00|60|2||||||",
            e2 + "|LOSARTANA 50MG|5.50|30|1|||||30049069|1300300"}));
    // Codes run 1 to 3 in list order, not in storing order.
    EXPECT_EQ(Codigos(), (QList<int> {1, 2, 3}));
    EXPECT_EQ(Dm->TbAutorizacoes->IndexFieldNames(), "Nome_Paciente");
    // Group 2 is not touched.
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");
}

// The list holds two items of another header; "yes" leaves only A1's item, and its code starts
// again at 1.
TEST_F(Reload, ReloadReplacesItemsAlreadyInTheList)
{
    const QString e1 = Ean("789100000207");
    Grava(Aut("A1", kCpfPaciente, e1, "DIPIRONA"));
    Abre();
    Cabecalho(kCpfPaciente2);
    Item(Ean("789100000208"), "1,00", "1", "1");
    Item(Ean("789100000209"), "1,00", "1", "1");
    DialogScript script;
    script.Yes();
    SaiDoCpf();
    EXPECT_EQ(Itens(), QStringList {e1 + "|DIPIRONA|10.00|1|1||||||"});
    EXPECT_EQ(Codigos(), QList<int> {1});
}

// A reversal of the patient and an authorisation of another: the question, then the message, with
// no field or item filled and the Data_Autorizacao order given back.
TEST_F(Reload, OnlyReversalsCannotBeLoaded)
{
    Grava(Estorno("E1", kCpfPaciente, Ean("789100000210")));
    Grava(Aut("B1", kCpfPaciente2, Ean("789100000211"), "DE OUTRO PACIENTE"));
    Dm->TbAutorizacoes->SetIndexFieldNames("Data_Autorizacao");
    Abre();
    DialogScript script;
    script.Yes().Ok();
    SaiDoCpf();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSemAutorizacao}));
    EXPECT_EQ(janela->EdPreCRMMedico->Text(), "");
    EXPECT_TRUE(Itens().isEmpty());
    EXPECT_EQ(Dm->TbAutorizacoes->IndexFieldNames(), "Data_Autorizacao");
}

// Two exits with two "No" answers give the question twice; the answer is not remembered.
TEST_F(Reload, EveryExitAsksAgain)
{
    Grava(Aut("A1", kCpfPaciente, Ean("789100000212"), "DIPIRONA"));
    Abre();
    DialogScript script;
    script.No().No();
    SaiDoCpf();
    SaiDoCpf();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kPergunta}));
}
