/*
 * Describes the patients' register for TFrmCadBase and adds mask switching for the mobile-number
 * edit. MostraCelular shows the stored digits under the eight- or nine-digit mask that
 * MostraNoveDigitos picks. Entering the edit picks the mask again from its text. Typing under the
 * eight-digit mask switches to nine once fewer than ten digits remain. TextoCelular() hands back
 * only the digits.
 */
#include "records/CadPacientes.h"

#include "datastore/Dados.h"
#include "platform/ui/Edit.h"
#include "records/CadMembros.h"

#include <QTimer>

TFrmCadPacientes *FrmCadPacientes = nullptr;

const QString TFrmCadPacientes::kMascaraNoveDigitos = QStringLiteral("!\\(99\\)99999-9999;1;_");
const QString TFrmCadPacientes::kMascaraOitoDigitos = QStringLiteral("!\\(99\\)9999-9999;1;_");
// The pictures are 14 and 13 characters long, the widths of the two masks with their brackets and
// hyphen.
const QString TFrmCadPacientes::kVazioNoveDigitos = QStringLiteral("(  )     -    ");
const QString TFrmCadPacientes::kVazioOitoDigitos = QStringLiteral("(  )    -    ");

namespace {

TMembroCad membro()
{
    using T = TTipoControle;
    TMembroCad m;
    m.nomeJanela = QStringLiteral("FrmCadPacientes");
    m.cadastro = QStringLiteral("Cadastro de Pacientes");
    m.tabela = [] { return Dm->TbPacientes; };
    m.controles = {
        {QStringLiteral("EdCPF"), QStringLiteral("CPF Paciente"), QStringLiteral("CPF"), T::Texto, kMascaraEdCPF, 0},
        {QStringLiteral("EdNome"), QStringLiteral("Nome"), QStringLiteral("Nome"), T::Texto, {}, 65},
    };
    m.controles += ControlesEndereco(QStringLiteral("Telefone Fixo"));
    m.controles += {
        {QStringLiteral("edTelefoneCel"), QStringLiteral("Telefone Celular"), QStringLiteral("TelefoneCel"),
            T::Celular, {}, 0},
        {QStringLiteral("EdEmail"), QStringLiteral("E-mail"), QStringLiteral("Email"), T::Email, {}, 100},
        {QStringLiteral("EdObs"), QStringLiteral("Observações"), QStringLiteral("Observacoes"), T::Memo, {}, 0},
    };
    m.ordemGravacao = {QStringLiteral("CPF"), QStringLiteral("Nome"), QStringLiteral("Endereco"),
        QStringLiteral("Bairro"), QStringLiteral("Cidade"), QStringLiteral("UF"), QStringLiteral("CEP"),
        QStringLiteral("Telefone"), QStringLiteral("Observacoes"), QStringLiteral("Email"),
        QStringLiteral("TelefoneCel")};
    m.saidasChave = {QStringLiteral("EdCPF")};
    m.msgDuplicado = QStringLiteral("CPF já cadastrado.");
    m.msgChaveObrigatoria = QStringLiteral("CPF do Paciente é obrigatório.");
    m.validacao = TValidacaoChave::CPF;
    m.msgNomeObrigatorio = QStringLiteral("Nome do Paciente é obribatório.");
    return m;
}

// Seventeen state codes, compared exactly; callers pass the state uppercased.
const char *const kUFsNoveDigitos[] = {"SP", "RJ", "ES", "MG", "BA", "SE", "AL", "PE", "PB", "RN",
    "PI", "CE", "MA", "PA", "AM", "RR", "AP"};

} // namespace

TFrmCadPacientes::TFrmCadPacientes(QWidget *parent)
    : TFrmCadBase(membro(), parent)
    , EdCPF(Edit(QStringLiteral("EdCPF")))
    , EdNome(Edit(QStringLiteral("EdNome")))
    , EdUF(Edit(QStringLiteral("EdUF")))
    , edTelefoneCel(Edit(QStringLiteral("edTelefoneCel")))
{
    // 13 is the width of the eight-digit picture, the mask the edit starts with.
    edTelefoneCel->setMaxLength(13);
    edTelefoneCel->SetEditMask(kMascaraOitoDigitos);
    ui::OnEnter(edTelefoneCel, this, [this] { edTelefoneCelEnter(); });
    // textEdited is QLineEdit's signal for user edits only, so text set by the program does not
    // trigger the mask switch.
    connect(edTelefoneCel, &QLineEdit::textEdited, this, [this] { aoEditarCelular(); });
}

bool TFrmCadPacientes::UFCelularNoveDigitos(const QString &uf)
{
    for (const char *codigo : kUFsNoveDigitos)
        if (uf == QLatin1String(codigo))
            return true;
    return false;
}

bool TFrmCadPacientes::MostraNoveDigitos(const QString &digitos, const QString &uf)
{
    // Examples: empty gives nine; "11987654321" (11 digits) gives nine; "1134567890" (10) gives
    // eight; a 9-digit partial number gives nine for "BA" and eight for "SC".
    if (digitos.isEmpty() || digitos.size() == 11)
        return true;
    if (digitos.size() == 10)
        return false;
    return UFCelularNoveDigitos(uf);
}

QString TFrmCadPacientes::TextoCelular(const QString &d, bool noveDigitos)
{
    // Example: "11987654321" with nine gives "(11)98765-4321"; "1134567890" with eight gives
    // "(11)3456-7890".
    const int primeiro = noveDigitos ? 5 : 4;
    return QLatin1Char('(') + d.mid(0, 2) + QLatin1Char(')') + d.mid(2, primeiro)
        + QLatin1Char('-') + d.mid(2 + primeiro, 4);
}

void TFrmCadPacientes::escolheMascara(bool noveDigitos)
{
    edTelefoneCel->SetEditMask(noveDigitos ? kMascaraNoveDigitos : kMascaraOitoDigitos);
}

void TFrmCadPacientes::MostraCelular(int tag)
{
    // Tag 1 shows the empty nine-digit picture without reading the record.
    if (tag == 1) {
        escolheMascara(true);
        edTelefoneCel->SetText(kVazioNoveDigitos);
        return;
    }
    const QString digitos = Dm->TbPacientesTelefoneCel->AsString();
    // The state is read from EdUF as typed and uppercased, so "sp" counts as SP.
    const bool nove = MostraNoveDigitos(digitos, EdUF->Text().toUpper());
    escolheMascara(nove);
    edTelefoneCel->SetText(digitos.isEmpty() ? (nove ? kVazioNoveDigitos : kVazioOitoDigitos)
                                             : TextoCelular(digitos, nove));
    edTelefoneCel->update();
}

void TFrmCadPacientes::edTelefoneCelEnter()
{
    // New numbers are typed under the nine-digit mask in every state; a
    // 10-digit number already there keeps the mask it reads right under.
    escolheMascara(MostraNoveDigitos(SoNumeros(edTelefoneCel->Text()), EdUF->Text().toUpper()));
    // After the edit's own focus handling, which would select everything
    // again when entered by Tab.
    QTimer::singleShot(0, edTelefoneCel, [this] {
        // Runs one turn of the event loop later. It selects the whole picture; for tag 1 it then
        // puts the caret at position 1, just after the opening bracket.
        edTelefoneCel->selectAll();
        if (Tag() == 1) {
            edTelefoneCel->deselect();
            edTelefoneCel->setCursorPosition(1);
        }
    });
}

void TFrmCadPacientes::aoEditarCelular()
{
    // An old 10-digit number being replaced: once it has fewer digits it
    // is a new number, typed under the nine-digit mask.
    if (edTelefoneCel->EditMask() != kMascaraOitoDigitos)
        return;
    // Only the eight-digit mask reaches this point.
    const QString digitos = SoNumeros(edTelefoneCel->Text());
    // Ten or more digits still fit the eight-digit mask, so the mask stays.
    if (digitos.size() >= 10)
        return;
    // Counted before the mask changes, on EditText, the picture with its blanks, up to the caret.
    // Example: "(11)3456-789_" with the caret at 12 gives 9.
    const int antes = int(SoNumeros(edTelefoneCel->EditText().left(edTelefoneCel->cursorPosition())).size());
    escolheMascara(true);
    // The digits before the caret stay before it.
    const ui::MaskFormat &mascara = edTelefoneCel->Mask();
    // Defaults to the end when there were more digits before the caret than the new mask has
    // editable positions.
    int posicao = mascara.Length();
    for (int i = 0, n = 0; i < mascara.Length(); ++i) {
        if (mascara.IsLiteral(i))
            continue;
        // n counts editable positions from 0, so with 9 digits before the caret the match is the
        // tenth editable position, right after the ninth digit.
        if (n++ == antes) {
            posicao = i;
            break;
        }
    }
    edTelefoneCel->setCursorPosition(posicao);
}

QString TFrmCadPacientes::TextoCelular() const
{
    // Empty for an empty picture, since every literal and blank is dropped.
    return SoNumeros(edTelefoneCel->Text()).trimmed();
}
