/*
 * Builds the fixed-size terms-of-use dialog: a read-only memo holding the text from Texto and a
 * close button. It has the same structure as the About dialog. The window is made once at start-up
 * through CriaJanelas and reached from the main window's terms item, so its contents never change
 * while the program runs.
 */
#include "shell/TermosUso.h"

#include "platform/ui/Fonts.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Placement.h"

#include <QPushButton>

// Set by CriaJanelas and reset to null by DestroiJanelas; it is null before start-up and after the
// end of the program.
TFrmTermosUso *FrmTermosUso = nullptr;

// Static, so the text is available without the window; the memo shows exactly what it returns.
// Sections are separated by blank lines, which TMemo keeps as empty lines.
QString TFrmTermosUso::Texto()
{
    return QStringLiteral(
        "TERMOS E CONDIÇÕES DE USO DO PROGRAMA TRAMELA\n"
        "\n"
        "Leia com atenção as condições abaixo. A instalação e o uso do programa Tramela "
        "significam a aceitação integral destes termos.\n"
        "\n"
        "1. OBJETO\n"
        "O Tramela é um programa de computador destinado a farmácias e drogarias credenciadas "
        "no Programa Farmácia Popular do Brasil. Ele registra no balcão as solicitações de "
        "autorização de dispensação de medicamentos, comunica-se com o sistema autorizador do "
        "Ministério da Saúde (DATASUS), emite o documento fiscal da venda (cupom fiscal ou "
        "NFC-e) e guarda o registro das autorizações e dos estornos.\n"
        "\n"
        "2. LICENÇA DE USO\n"
        "É concedida ao estabelecimento licenciado uma licença de uso não exclusiva e "
        "intransferível, para instalação nas estações do próprio estabelecimento. É proibido "
        "copiar, vender, alugar, emprestar, ceder, modificar, descompilar ou fazer engenharia "
        "reversa do programa, no todo ou em parte.\n"
        "\n"
        "3. RESPONSABILIDADES DO ESTABELECIMENTO\n"
        "O estabelecimento é o único responsável:\n"
        "a) pela veracidade dos dados informados: CPF do paciente, CRM e UF do médico, data da "
        "receita, medicamentos, quantidades e preços;\n"
        "b) pela guarda das receitas médicas, dos comprovantes assinados pelos pacientes e dos "
        "demais documentos exigidos pelas normas do Programa Farmácia Popular, pelo prazo que "
        "elas determinam;\n"
        "c) pelo sigilo do usuário e da senha de acesso ao sistema autorizador e das senhas "
        "dos vendedores;\n"
        "d) pelo cumprimento da legislação fiscal e sanitária e das regras do Programa;\n"
        "e) pela realização periódica de cópias de segurança dos dados do programa.\n"
        "\n"
        "4. DADOS PESSOAIS\n"
        "Os dados pessoais de pacientes, médicos e vendedores registrados no programa devem "
        "ser tratados pelo estabelecimento de acordo com a Lei Geral de Proteção de Dados "
        "Pessoais (Lei nº 13.709, de 14 de agosto de 2018), somente para as finalidades do "
        "Programa Farmácia Popular e da emissão dos documentos fiscais.\n"
        "\n"
        "5. DISPONIBILIDADE DOS SERVIÇOS\n"
        "As autorizações dependem do funcionamento do sistema autorizador do Ministério da "
        "Saúde, dos serviços da Secretaria da Fazenda e da conexão com a internet, que não "
        "estão sob a responsabilidade da Quorvel Informática. Interrupções nesses serviços "
        "podem impedir temporariamente a emissão de autorizações e de documentos fiscais.\n"
        "\n"
        "6. LIMITAÇÃO DE RESPONSABILIDADE\n"
        "A Quorvel Informática não se responsabiliza por prejuízos decorrentes do uso indevido "
        "do programa, de informações incorretas, de falhas de equipamentos ou da rede, da falta "
        "de cópias de segurança, nem de alterações nas regras do Programa Farmácia Popular ou "
        "na legislação fiscal ainda não contempladas pelo programa.\n"
        "\n"
        "7. ATUALIZAÇÕES E SUPORTE\n"
        "Novas versões podem ser disponibilizadas para adequar o programa às mudanças nas "
        "regras do Programa e na legislação. O suporte técnico é prestado pela Quorvel "
        "Informática nas condições contratadas.\n"
        "\n"
        "8. DISPOSIÇÕES GERAIS\n"
        "Estes termos podem ser alterados a qualquer tempo; a versão em vigor é a que "
        "acompanha o programa instalado. Fica eleito o foro da comarca da sede da Quorvel "
        "Informática para dirimir qualquer questão decorrente destes termos.");
}

TFrmTermosUso::TFrmTermosUso(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmTermosUso"));
    // The caption is set through TForm's SetCaption rather than setWindowTitle, matching the other
    // windows, whose captions are their own texts.
    SetCaption(QStringLiteral("Termos e Condições de Uso do Programa Tramela"));
    // A dialog frame with a title and a close button only; without a minimise or maximise button
    // the fixed size below cannot be changed.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(ui::FormFont(11));
    // Fixed at 765×498: the memo (441 high from y 8) and the button row (31 high from y 459) fill
    // the height with small margins.
    setFixedSize(765, 498);

    Memo1 = new ui::TMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(10, 8, 745, 441);
    // Read only and out of the tab order, so the keyboard focus lands on the close button.
    Memo1->setReadOnly(true);
    Memo1->SetTabStop(false);
    // The text is long, so the memo relies on its own scrolling; no layout resizes it.
    Memo1->SetText(Texto());

    BtnFechar = new QPushButton(QStringLiteral("Fechar"), this);
    BtnFechar->setObjectName(QStringLiteral("BtnFechar"));
    // Right-aligned under the memo: x 655 plus width 100 ends at 755, the memo's right edge.
    BtnFechar->setGeometry(655, 459, 100, 31);
    // Connected through ui::On, the project's helper used for every button signal in these
    // windows.
    ui::On(BtnFechar, &QPushButton::clicked, this, &TFrmTermosUso::BtnFecharClick);

    // Centred once when made; later shows keep wherever the window was left.
    ui::CenterOnScreen(this);
}

void TFrmTermosUso::BtnFecharClick()
{
    // The same Close the window's own close button leads to, so both ways of leaving behave alike.
    Close();
}
