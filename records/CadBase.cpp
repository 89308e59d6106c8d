/*
 * Builds a register window entirely from a TMembroCad: one label and control per TControleCad, in
 * list order, followed by OK and Cancel. Tag, set before the window is shown, drives FormShow
 * (clear for 1, fill for 2 and 3) and BtnOKClick (write only for 1 and 2). Every failed check goes
 * through recusa, whose sys::Abort ends the handler so nothing after it runs. Controls are found
 * by name in m_controles, and the static_casts in the clear, fill and write switches rely on the
 * constructor having created the widget type that matches each tipo.
 */
#include "records/CadBase.h"

#include "platform/db/Table.h"
#include "platform/sys/Exception.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Memo.h"
#include "platform/ui/NumEdit.h"
#include "platform/ui/Placement.h"
#include "shell/VekEnterTab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

// Keeps only '0' to '9' in order, so "123.456-78" gives "12345678", and text without digits gives
// an empty string.
QString SoNumeros(const QString &texto)
{
    QString out;
    for (const QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

namespace {

// Shows the message of a failed check, puts the focus on `edit` and ends
// the handler.
[[noreturn]] void recusa(QWidget *edit, const QString &mensagem)
{
    ui::ShowMessage(mensagem);
    edit->setFocus(Qt::OtherFocusReason);
    // Never returns: the abort unwinds out of the calling handler, so valida's later checks and
    // BtnOKClick's write and Close are skipped.
    sys::Abort();
}

} // namespace

TFrmCadBase::TFrmCadBase(TMembroCad membro, QWidget *parent)
    : ui::TForm(parent)
    , m_membro(std::move(membro))
{
    setObjectName(m_membro.nomeJanela);
    SetCaption(m_membro.cadastro);

    auto *grade = new QGridLayout;
    int linha = 0;
    QList<QWidget *> ordem;
    for (const TControleCad &c : std::as_const(m_membro.controles)) {
        QWidget *w = nullptr;
        switch (c.tipo) {
        case TTipoControle::Memo: {
            auto *memo = new ui::TMemo(this);
            memo->setFixedHeight(90);
            w = memo;
            break;
        }
        case TTipoControle::Preco: {
            auto *preco = new ui::TNumEdit(this);
            preco->SetDecimalPlaces(2);
            preco->SetDisplayCurrency(true);
            w = preco;
            break;
        }
        // Texto, Email, Senha and Celular all get a TMaskEdit; only Email is forced to lower case,
        // and only Senha keeps the case as typed.
        default: {
            auto *e = new ui::TMaskEdit(this);
            e->SetCharCase(c.tipo == TTipoControle::Email
                    ? ui::ecLowerCase
                    : (c.tipo == TTipoControle::Senha ? ui::ecNormal : ui::ecUpperCase));
            if (c.tipo == TTipoControle::Senha)
                e->SetPasswordChar(QLatin1Char('#'));
            // A mask takes precedence; tamanho caps the length only for unmasked edits, and 0
            // leaves the edit's default length.
            if (!c.mascara.isEmpty()) {
                e->SetEditMask(c.mascara);
            } else {
                if (c.tamanho > 0)
                    e->setMaxLength(c.tamanho);
            }
            w = e;
            break;
        }
        }
        w->setObjectName(c.nome);
        // Names must be unique: a repeated nome replaces the earlier entry in m_controles, while
        // both widgets stay on screen.
        m_controles.insert(c.nome, w);
        ordem.append(w);
        auto *rotulo = new QLabel(c.rotulo, this);
        rotulo->setBuddy(w);
        grade->addWidget(rotulo, linha, 0, Qt::AlignTop);
        grade->addWidget(w, linha, 1);
        ++linha;
        // The hint row goes under the memo; with several memos, LblCtrlEnter keeps only the last
        // label.
        if (c.tipo == TTipoControle::Memo) {
            LblCtrlEnter = new QLabel(QStringLiteral("(Utilize <Ctrl+Enter> para trocar de linhas)"), this);
            LblCtrlEnter->setObjectName(QStringLiteral("LblCtrlEnter"));
            grade->addWidget(LblCtrlEnter, linha, 1);
            ++linha;
        }
    }

    BtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setAutoDefault(false);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setAutoDefault(false);
    SetCancelButton(BtnCancelar);
    ordem << BtnOK << BtnCancelar;
    // Tab order follows the control list and ends on OK, then Cancel.
    for (int i = 1; i < ordem.size(); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grade);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(BtnOK);
    botoes->addWidget(BtnCancelar);
    layout->addLayout(botoes);
    resize(600, sizeHint().height());
    SetFixedBorder();

    VekEnterTab1 = new TVekEnterTab(this);
    VekEnterTab1->setObjectName(QStringLiteral("VekEnterTab1"));
    VekEnterTab1->SetEnterAsTab(true);

    // The ignore list lets a key such as 123.456.789-09 be checked as digits. GTIN is set here
    // only once, because valida's GTIN branch does not set the type, while its CPF branch sets it
    // on each check.
    ACBrValidador1.SetIgnorarChar(QStringLiteral("./-"));
    if (m_membro.validacao == TValidacaoChave::GTIN)
        ACBrValidador1.SetTipoDocto(ui::docGTIN);

    // Only the names in saidasChave that match a created control get the key check on exit; other
    // names are skipped.
    for (const QString &nome : std::as_const(m_membro.saidasChave))
        if (QWidget *w = Controle(nome))
            ui::OnExit(w, this, [this] { ChaveExit(); });
    ui::On(BtnOK, &QPushButton::clicked, this, &TFrmCadBase::BtnOKClick);
    ui::On(BtnCancelar, &QPushButton::clicked, this, &TFrmCadBase::BtnCancelarClick);
}

ui::TMaskEdit *TFrmCadBase::Edit(const QString &nome) const
{
    return qobject_cast<ui::TMaskEdit *>(Controle(nome));
}

ui::TMaskEdit *TFrmCadBase::EdChave() const
{
    // The key is the first control, so controles must not be empty, and the key's widget must be a
    // TMaskEdit or this returns nullptr.
    return Edit(m_membro.controles.first().nome);
}

const TControleCad *TFrmCadBase::controlePorCampo(const QString &campo) const
{
    // The first control with that field wins; the result is nullptr when no control writes the
    // field.
    for (const TControleCad &c : m_membro.controles)
        if (c.campo == campo)
            return &c;
    return nullptr;
}

void TFrmCadBase::limpaControle(const TControleCad &c)
{
    QWidget *w = Controle(c.nome);
    switch (c.tipo) {
    case TTipoControle::Memo:
        static_cast<ui::TMemo *>(w)->Clear();
        break;
    case TTipoControle::Preco:
        static_cast<ui::TNumEdit *>(w)->SetValue(Currency());
        break;
    // Celular is left to MostraCelular, which FormShow calls after clearing or filling.
    case TTipoControle::Celular:
        break;
    default:
        static_cast<ui::TMaskEdit *>(w)->Clear();
        break;
    }
}

void TFrmCadBase::limpa()
{
    for (const TControleCad &c : std::as_const(m_membro.controles))
        limpaControle(c);
}

void TFrmCadBase::preenche(bool consulta)
{
    db::TTable *t = m_membro.tabela();
    for (const TControleCad &c : std::as_const(m_membro.controles)) {
        // In consult mode the listed controls are cleared rather than filled, so a value shown
        // earlier in the same window does not stay visible.
        if (consulta && m_membro.naoMostradosNaConsulta.contains(c.nome)) {
            limpaControle(c);
            continue;
        }
        QWidget *w = Controle(c.nome);
        const db::TField *f = t->FieldByName(c.campo);
        switch (c.tipo) {
        case TTipoControle::Memo:
            static_cast<ui::TMemo *>(w)->SetText(f->AsString());
            break;
        case TTipoControle::Preco:
            static_cast<ui::TNumEdit *>(w)->SetValue(f->AsCurrency());
            break;
        case TTipoControle::Celular:
            break;
        default:
            static_cast<ui::TMaskEdit *>(w)->SetText(f->AsString());
            break;
        }
    }
}

void TFrmCadBase::FormShow()
{
    ui::CenterOnScreen(this);
    const int tag = Tag();
    // Index 0 is never read: the caption changes only for tags 1 to 3, and any other tag keeps the
    // plain caption and neither clears nor fills.
    const char *modo[] = {nullptr, " - Inclusão", " - Alteração", " - Consulta"};
    if (tag >= 1 && tag <= 3)
        SetCaption(m_membro.cadastro + QString::fromUtf8(modo[tag]));
    if (tag == 1)
        limpa();
    else if (tag == 2 || tag == 3)
        preenche(tag == 3);
    if (tag >= 1 && tag <= 3)
        MostraCelular(tag);
    EdChave()->setFocus(Qt::OtherFocusReason);
}

void TFrmCadBase::FormClose()
{
    // A row left pending by a refused post must never stay behind the
    // window (other windows share the table).
    db::TTable *t = m_membro.tabela();
    if (t->State() == db::dsInsert || t->State() == db::dsEdit)
        t->Cancel();
}

void TFrmCadBase::ChaveExit()
{
    if (Tag() != 1)
        return;
    // Searches the key field (the first control's campo) for the typed text; a match in include
    // mode means the key is already taken.
    if (m_membro.tabela()->Locate(m_membro.controles.first().campo, EdChave()->Text(), 0))
        recusa(EdChave(), m_membro.msgDuplicado);
}

void TFrmCadBase::valida()
{
    ui::TMaskEdit *chave = EdChave();
    // An empty key is refused with the member's own message before any document check runs.
    if (chave->Text().isEmpty())
        recusa(chave, m_membro.msgChaveObrigatoria);
    switch (m_membro.validacao) {
    case TValidacaoChave::Nenhuma:
        break;
    case TValidacaoChave::CPF:
        ACBrValidador1.SetDocumento(chave->Text());
        ACBrValidador1.SetTipoDocto(ui::docCPF);
        if (!ACBrValidador1.Validar())
            recusa(chave, ACBrValidador1.MsgErro());
        break;
    case TValidacaoChave::GTIN:
        ACBrValidador1.SetDocumento(chave->Text());
        // The validator's detailed message is replaced by one fixed message for the medicine's
        // code.
        if (!ACBrValidador1.Validar())
            recusa(chave, QStringLiteral("Código EAN do Medicamento é Inválido."));
        break;
    }
    // Requires a control named EdNome that is a TMaskEdit, because the result is used without a
    // null test.
    if (EdNomeCad()->Text().isEmpty())
        recusa(EdNomeCad(), m_membro.msgNomeObrigatorio);
}

void TFrmCadBase::escreveCampo(const TControleCad &c)
{
    db::TField *f = m_membro.tabela()->FieldByName(c.campo);
    QWidget *w = Controle(c.nome);
    switch (c.tipo) {
    case TTipoControle::Memo:
        f->SetAsString(static_cast<ui::TMemo *>(w)->Text());
        break;
    case TTipoControle::Preco:
        f->SetAsCurrency(static_cast<ui::TNumEdit *>(w)->Value());
        break;
    case TTipoControle::Celular:
        f->SetAsString(TextoCelular());
        break;
    default:
        f->SetAsString(static_cast<ui::TMaskEdit *>(w)->Text());
        break;
    }
}

void TFrmCadBase::grava()
{
    db::TTable *t = m_membro.tabela();
    // Tag 1 inserts a new row; any other tag edits the current row, and BtnOKClick calls this only
    // for tags 1 and 2.
    if (Tag() == 1)
        t->Insert();
    else
        t->Edit();
    try {
        // Fields are written in ordemGravacao order; a field with no matching control is skipped.
        for (const QString &campo : std::as_const(m_membro.ordemGravacao))
            if (const TControleCad *c = controlePorCampo(campo))
                escreveCampo(*c);
        t->Post();
    } catch (...) {
        // A refused post (a key that exists) leaves nothing pending: the
        // operator corrects the edits and presses OK again.
        t->Cancel();
        throw;
    }
}

void TFrmCadBase::BtnOKClick()
{
    valida();
    // Consult mode still runs valida, so a refused check keeps the window open even though nothing
    // is written.
    if (Tag() == 1 || Tag() == 2)
        grava();
    Close();
}

void TFrmCadBase::BtnCancelarClick() { Close(); }
