/*
 * The SMS window. The operator writes a text, builds a checked list of mobile numbers (typed in,
 * or taken from patient records), and sends that text to each checked number through an HTTPS
 * gateway using GET requests. Credentials come from ENV.INI, or from the configuration table when
 * ENV.INI lacks them. Each request's reply is written to RET.INI. Requests run on a worker thread
 * while a local event loop keeps painting but ignores user input. A request function set with
 * SetRequisicao replaces net::Get for every window.
 */
#include "sms/PrincipalSMS.h"

#include "datastore/Dados.h"
#include "datastore/Funcoes.h"
#include "platform/db/Table.h"
#include "platform/net/Http.h"
#include "platform/sys/Exception.h"
#include "platform/sys/IniFile.h"
#include "platform/sys/Windows1252.h"
#include "platform/sys/Installation.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/CheckListBox.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Memo.h"
#include "platform/ui/RadioGroup.h"
#include "records/CadBase.h"
#include "shell/Aguarde.h"
#include "sms/AvisoCadastroSMS.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>
#include <thread>

// Made and destroyed by CriaJanelas and DestroiJanelas.
TfrmPrincipalSMS *frmPrincipalSMS = nullptr;

namespace {

// Section names of ENV.INI and RET.INI. Apart from EnviaSMS, a section turns its optional request
// on by holding a Usuario key (see ProcessaArquivo).
const QString kEnviaSMS = QStringLiteral("EnviaSMS");
const QString kAgendamento = QStringLiteral("EnviaSMSAgendamento");
const QString kCancela = QStringLiteral("CancelaAgendamento");
const QString kConsultaEnvio = QStringLiteral("ConsultaEnvio");
const QString kConsultaSaldo = QStringLiteral("ConsultaSaldo");
const QString kUsuario = QStringLiteral("Usuario");
const QString kRetorno = QStringLiteral("Retorno");
const QString kRetornoMsg = QStringLiteral("RetornoMsg");

// The balance label's prefix; each query resets the label to it and then appends the reply.
const QString kSaldo = QStringLiteral("Saldo em Créditos :");
// Edit masks for the 8- and 9-digit number forms, chosen by rgNumDigitoscel items 0 and 1.
const QString kMascara8 = QStringLiteral("!\\(99\\)0000-0000;1;_");
const QString kMascara9 = QStringLiteral("!\\(99\\)00000-0000;1;_");

// Installation settings of the gateway (tramela.ini).
const QString kSecaoInstalacao = QStringLiteral("SMS");

// A function-local static shared by every instance; while it is empty, GetURLAsString uses
// net::Get.
TfrmPrincipalSMS::Requisicao &requisicao()
{
    static TfrmPrincipalSMS::Requisicao r;
    return r;
}

// ENV.INI and RET.INI live in the program folder, not in the working directory.
QString arquivoPrograma(const QString &nome)
{
    return QDir(sys::ProgramFolder()).filePath(nome);
}

// Meaning of the send request's error replies (the whole reply compared).
QString significado(const QString &resposta)
{
    // Unknown replies, including "OK..." and any code not listed, give an empty text, so callers
    // fall back to their own message; for example, "-7" gives the credit message.
    if (resposta == QLatin1String("-2"))
        return QStringLiteral("Formato de numero movel de destintario invalido.");
    if (resposta == QLatin1String("-3"))
        return QStringLiteral("Texto da mensagem esta vazio.");
    if (resposta == QLatin1String("-4"))
        return QStringLiteral("Numero movel invalido.");
    if (resposta == QLatin1String("-5"))
        return QStringLiteral("Sistema indisponivel tente novamente mais tarde.");
    if (resposta == QLatin1String("-7"))
        return QStringLiteral("Credito insuficiente para realizar o envio.");
    if (resposta == QLatin1String("-8"))
        return QStringLiteral("Usuario ou senha invalidos.");
    if (resposta == QLatin1String("-9"))
        return QStringLiteral("Data ou hora de agendamento invalidos.");
    return QString();
}

void informacao(const QString &texto)
{
    ui::MessageBox(texto, QStringLiteral("Informação"), ui::Icon::Information, ui::btOk);
}

void erro(const QString &texto, const QString &titulo)
{
    ui::MessageBox(texto, titulo, ui::Icon::None, ui::btOk);
}

bool pergunta(const QString &texto, const QString &titulo)
{
    // No is the default button, so a stray Enter does not confirm a deletion, a clearing or a
    // send.
    return ui::MessageBox(texto, titulo, ui::Icon::Question, ui::btYes | ui::btNo, ui::mrNo)
        == ui::mrYes;
}

// A gateway's reply is a few words; one can be up to the 1 MiB the client
// accepts. What a reply puts on screen is cut to this many characters and
// kept to one line, so that no reply can stretch a window or a message box.
// RET.INI still records the whole reply.
constexpr int kRespostaNaTela = 200;

QString respostaNaTela(const QString &resposta)
{
    // Example: a 300-character reply keeps 200 characters plus "…"; if character 200 is a high
    // surrogate, 199 are kept.
    qsizetype tamanho = qMin<qsizetype>(resposta.size(), kRespostaNaTela);
    // Never half of a character outside the basic plane.
    if (tamanho < resposta.size() && tamanho > 0 && resposta.at(tamanho - 1).isHighSurrogate())
        --tamanho;
    QString texto = resposta.left(tamanho);
    // Control characters, including CR, LF and tab, become spaces, which keeps the text to one
    // line.
    for (QChar &c : texto)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    if (tamanho < resposta.size())
        texto += QChar(0x2026); // "…"
    return texto;
}

// The balance label: one line that takes the room the row leaves it and
// ends in "…" when its text is wider, instead of widening the window.
class TRotuloSaldo : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        // The text is elided to the label's current width on every paint; because the horizontal
        // size policy is Ignored, that width is whatever the footer row leaves.
        const QString visivel = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area,
            QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
            visivel, foregroundRole());
    }
};

QPushButton *botao(QWidget *parent, const char *nome, const QString &texto)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(QLatin1String(nome));
    // Auto-default is off, so a focused button does not take Enter; FormKeyPress turns Enter into
    // a focus move.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmPrincipalSMS::TfrmPrincipalSMS(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("frmPrincipalSMS"));
    SetCaption(QStringLiteral("Envio de SMS "));
    SetKeyPreview(true);
    // Key preview lets FormKeyPress see Esc and Enter before the focused control does.
    SetOnKeyPress([this](QObject *sender, QChar &key) { FormKeyPress(sender, key); });

    // Created in tab order: Enter walks the controls in this order.
    Label1 = new QLabel(QStringLiteral("Texto do SMS"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    edTextoSMS = new ui::TMemo(this);
    edTextoSMS->setObjectName(QStringLiteral("edTextoSMS"));
    edTextoSMS->setAcceptRichText(false);
    edTextoSMS->setTabChangesFocus(true);
    Label1->setBuddy(edTextoSMS);

    Label3 = new QLabel(QStringLiteral("Nº Celular "), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    edTelefoneAdicionar = new ui::TMaskEdit(this);
    edTelefoneAdicionar->setObjectName(QStringLiteral("edTelefoneAdicionar"));
    // The 8-digit mask matches item 0, selected below.
    edTelefoneAdicionar->SetEditMask(kMascara8);
    Label3->setBuddy(edTelefoneAdicionar);
    rgNumDigitoscel = new ui::TRadioGroup(this);
    rgNumDigitoscel->setObjectName(QStringLiteral("rgNumDigitoscel"));
    rgNumDigitoscel->SetCaption(QStringLiteral("Qtde. de Digitos"));
    rgNumDigitoscel->SetColumns(2);
    rgNumDigitoscel->SetItems({QStringLiteral("8-Dig"), QStringLiteral("9-Dig")});
    rgNumDigitoscel->SetItemIndex(0);
    btnInserirLista = botao(this, "btnInserirLista", QString());
    btnInserirLista->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btnInserirLista->setToolTip(QStringLiteral("Insere nº na Lista"));
    btnDeletarLista = botao(this, "btnDeletarLista", QString());
    btnDeletarLista->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    btnDeletarLista->setToolTip(QStringLiteral("Deletar Nº da Lista"));

    Label2 = new QLabel(QStringLiteral("Lista de Telefones para o Envio"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    clbTelefones = new ui::TCheckListBox(this);
    clbTelefones->setObjectName(QStringLiteral("clbTelefones"));
    Label2->setBuddy(clbTelefones);
    btnInserirTodosnaLista
        = botao(this, "btnInserirTodosnaLista", QStringLiteral("Adicionar Todos "));
    btnInserirTodosnaLista->setToolTip(
        QStringLiteral("Inserir Todos os nºs  existentes no Cadastro"));
    BitBtn2 = botao(this, "BitBtn2", QStringLiteral("Limpar a Lista"));
    btnMarcar = botao(this, "btnMarcar", QStringLiteral("Marcar Todos"));
    btnDesmarcar = botao(this, "btnDesmarcar", QStringLiteral("Desmarcar Todos"));

    btnEnviar = botao(this, "btnEnviar", QStringLiteral("Enviar"));
    btnConsultarSaldo = botao(this, "btnConsultarSaldo", QStringLiteral("Consultar Saldo "));
    lb_Saldo = new TRotuloSaldo(kSaldo, this);
    lb_Saldo->setObjectName(QStringLiteral("lb_Saldo"));
    lb_Saldo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The minimum width equals the prefix text, so the prefix always fits and only the appended
    // reply gets elided.
    lb_Saldo->setMinimumWidth(lb_Saldo->fontMetrics().horizontalAdvance(kSaldo));
    btnSair = botao(this, "btnSair", QStringLiteral("Sair"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(edTextoSMS, 1);

    auto *numero = new QHBoxLayout;
    numero->addWidget(Label3);
    numero->addWidget(edTelefoneAdicionar);
    numero->addWidget(rgNumDigitoscel);
    numero->addWidget(btnInserirLista);
    numero->addWidget(btnDeletarLista);
    numero->addStretch();
    layout->addLayout(numero);

    layout->addWidget(Label2);
    auto *lista = new QHBoxLayout;
    lista->addWidget(clbTelefones, 1);
    auto *botoesLista = new QVBoxLayout;
    botoesLista->addWidget(btnInserirTodosnaLista);
    botoesLista->addWidget(BitBtn2);
    botoesLista->addWidget(btnMarcar);
    botoesLista->addWidget(btnDesmarcar);
    botoesLista->addStretch();
    lista->addLayout(botoesLista);
    layout->addLayout(lista, 1);

    auto *rodape = new QHBoxLayout;
    rodape->addWidget(btnEnviar);
    rodape->addWidget(btnConsultarSaldo);
    rodape->addWidget(lb_Saldo, 1);
    rodape->addWidget(btnSair);
    layout->addLayout(rodape);
    resize(560, 520);

    // Entering the memo selects its whole text, so typing replaces the previous message.
    ui::OnEnter(edTextoSMS, this, [this] { edTextoSMSEnter(); });
    ui::On(rgNumDigitoscel, &ui::TRadioGroup::Click, this, &TfrmPrincipalSMS::rgNumDigitoscelClick);
    ui::On(btnInserirLista, &QPushButton::clicked, this, &TfrmPrincipalSMS::btnInserirListaClick);
    ui::On(btnDeletarLista, &QPushButton::clicked, this, &TfrmPrincipalSMS::btnDeletarListaClick);
    ui::On(btnInserirTodosnaLista, &QPushButton::clicked, this,
        &TfrmPrincipalSMS::btnInserirTodosnaListaClick);
    ui::On(BitBtn2, &QPushButton::clicked, this, &TfrmPrincipalSMS::BitBtn2Click);
    ui::On(btnMarcar, &QPushButton::clicked, this, &TfrmPrincipalSMS::btnMarcarClick);
    ui::On(btnDesmarcar, &QPushButton::clicked, this, &TfrmPrincipalSMS::btnDesmarcarClick);
    ui::On(btnEnviar, &QPushButton::clicked, this, &TfrmPrincipalSMS::btnEnviarClick);
    ui::On(
        btnConsultarSaldo, &QPushButton::clicked, this, &TfrmPrincipalSMS::btnConsultarSaldoClick);
    ui::On(btnSair, &QPushButton::clicked, this, &TfrmPrincipalSMS::btnSairClick);
}

TfrmPrincipalSMS::~TfrmPrincipalSMS() = default;

// --- Window -------------------------------------------------------------------

void TfrmPrincipalSMS::FormShow()
{
    // Both INI files are opened anew on every show, so edits made to ENV.INI while the window was
    // closed take effect.
    IniEnv = std::make_unique<sys::TIniFile>(arquivoPrograma(QStringLiteral("ENV.INI")));
    IniRet = std::make_unique<sys::TIniFile>(arquivoPrograma(QStringLiteral("RET.INI")));
    mUsuario = IniEnv->ReadString(kEnviaSMS, kUsuario);
    mSenha = IniEnv->ReadString(kEnviaSMS, QStringLiteral("Senha"));
    edTextoSMS->SetText(IniEnv->ReadString(kEnviaSMS, QStringLiteral("TextoSMS")));
    mCelular = IniEnv->ReadString(kEnviaSMS, QStringLiteral("Celular"));
    // If either value is missing from ENV.INI, both are taken from the configuration table's
    // UsuarioSMS and SenhaSMS, opening the table if it is closed.
    if (mUsuario.isEmpty() || mSenha.isEmpty()) {
        if (!Dm->TbConfig->Active())
            Dm->TbConfig->Open();
        mUsuario = Dm->TbConfig->FieldByName(QStringLiteral("UsuarioSMS"))->AsString();
        mSenha = Dm->TbConfig->FieldByName(QStringLiteral("SenhaSMS"))->AsString();
    }
    if (!mUsuario.isEmpty() && !mSenha.isEmpty()) {
        SetActiveControl(edTextoSMS);
        return;
    }
    // The window still opens without credentials; sending and the balance query check again and
    // show mensagemCredenciais.
    ui::MessageBox(TextoCadastroSMS(), TituloCadastroSMS(), ui::Icon::None, ui::btOk);
}

void TfrmPrincipalSMS::FormClose()
{
    // An INI value holds one line: the further lines of a pasted text would
    // land in ENV.INI as lines of their own (even as sections or keys that
    // switch requests on), so only the first line is kept.
    const QString texto = edTextoSMS->Text();
    // Only text before the first CR or LF is kept; for example, "Oi\nTudo" saves "Oi", and a text
    // that begins with a line break saves an empty value.
    const QString primeiraLinha = texto.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
    // Releases both INI objects on scope exit, even if the write below throws.
    struct Libera
    {
        TfrmPrincipalSMS *w;
        ~Libera()
        {
            w->IniEnv.reset();
            w->IniRet.reset();
        }
    } libera {this};
    // Written through a separate TIniFile, so the save does not depend on IniEnv still being open.
    sys::TIniFile(arquivoPrograma(QStringLiteral("ENV.INI")))
        .WriteString(kEnviaSMS, QStringLiteral("TextoSMS"), primeiraLinha);
}

void TfrmPrincipalSMS::FormKeyPress(QObject *, QChar &Key)
{
    QWidget *ativo = ActiveControl();
    // Esc inside the memo closes the window. Elsewhere, Esc is swallowed and moves the focus back
    // one stop.
    if (Key == QChar(27)) {
        if (ativo == edTextoSMS) {
            Close();
        } else {
            Key = QChar();
            SelectNext(ativo, false, true);
        }
    } else if (Key == QChar(13)) {
        // Enter is swallowed everywhere, the memo included, so the memo gets no line break from
        // Enter and the focus moves forward.
        Key = QChar();
        SelectNext(ativo, true, true);
    }
}

void TfrmPrincipalSMS::edTextoSMSEnter()
{
    edTextoSMS->selectAll();
}

void TfrmPrincipalSMS::rgNumDigitoscelClick()
{
    // The field is cleared before the mask changes, so digits typed under one mask are not
    // refitted to the other.
    edTelefoneAdicionar->Clear();
    edTelefoneAdicionar->SetEditMask(rgNumDigitoscel->ItemIndex() == 0 ? kMascara8 : kMascara9);
    edTelefoneAdicionar->update();
}

void TfrmPrincipalSMS::btnInserirListaClick()
{
    // If SoNumeros leaves nothing, nothing is added. No check is made here for a number already in
    // the list.
    const QString numero = SoNumeros(edTelefoneAdicionar->Text()).trimmed();
    if (numero.isEmpty())
        return;
    clbTelefones->Add(numero);
}

void TfrmPrincipalSMS::btnInserirTodosnaListaClick()
{
    db::TTable *pacientes = Dm->TbPacientes;
    if (!pacientes->Active())
        pacientes->Open();
    // Walks the whole patient table from the first record, leaving its cursor at the end.
    pacientes->First();
    while (!pacientes->Eof()) {
        const QString celular = pacientes->FieldByName(QStringLiteral("TelefoneCel"))->AsString();
        if (!celular.isEmpty()) {
            const QString digitos = SoNumeros(celular);
            // Only results of 10 or 11 characters are added, such as an area code plus an 8- or
            // 9-digit number; shorter or longer values are skipped silently.
            if (digitos.size() == 10 || digitos.size() == 11)
                clbTelefones->Add(digitos);
        }
        pacientes->Next();
    }
}

void TfrmPrincipalSMS::btnDeletarListaClick()
{
    if (clbTelefones->Count() == 0) {
        erro(QStringLiteral("LISTA VAZIA!"), QStringLiteral("Erro"));
        return;
    }
    int marcados = 0;
    int marcado = -1;
    // Counts every checked item and remembers the last one; deletion goes ahead only when exactly
    // one is checked.
    for (int i = 0; i < clbTelefones->Count(); ++i) {
        if (clbTelefones->Checked(i)) {
            ++marcados;
            marcado = i;
        }
    }
    if (marcados == 0) {
        erro(QStringLiteral("MARQUE UM TELEFONE PARA EXCLUIR!"), QStringLiteral("Erro"));
        SetActiveControl(clbTelefones);
        return;
    }
    if (marcados > 1) {
        erro(QStringLiteral("SOMENTE É PERMITIDO EXCLUIR UM TELEFONE POR VEZ!"),
            QStringLiteral("Erro"));
        return;
    }
    if (pergunta(
            QStringLiteral("Excluir o Telefone Marcado?"), QStringLiteral("Confirma Exclusão"))) {
        clbTelefones->Delete(marcado);
        clbTelefones->update();
    }
}

void TfrmPrincipalSMS::BitBtn2Click()
{
    if (clbTelefones->Count() == 0) {
        erro(QStringLiteral("LISTA VAZIA!"), QStringLiteral("Erro"));
        return;
    }
    // Clears every item, checked or not, once the operator confirms.
    if (pergunta(QStringLiteral("Confirma a Limpeza?"), QStringLiteral("Confirmar Limpeza")))
        clbTelefones->Clear();
}

void TfrmPrincipalSMS::btnMarcarClick()
{
    for (int i = 0; i < clbTelefones->Count(); ++i)
        clbTelefones->SetChecked(i, true);
    clbTelefones->update();
}

void TfrmPrincipalSMS::btnDesmarcarClick()
{
    for (int i = 0; i < clbTelefones->Count(); ++i)
        clbTelefones->SetChecked(i, false);
    clbTelefones->update();
}

void TfrmPrincipalSMS::mensagemCredenciais()
{
    erro(QStringLiteral("Verifique a Senha e o Usuário nas Configurações, Qualquer Dúvida, \r\n"
                        "favor entrar em contato com o Suporte da Quorvel, obrigado!"),
        QStringLiteral("Mensagem de Erro"));
}

void TfrmPrincipalSMS::btnEnviarClick()
{
    Marcou = false;
    // The memo's lines joined the way the gateway expects them: CR LF.
    mTextoSMS = edTextoSMS->Text().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Stops at the first checked item; Marcou is a member and stays true after this call.
    for (int i = 0; i < clbTelefones->Count() && !Marcou; ++i)
        Marcou = clbTelefones->Checked(i);
    if (!Marcou) {
        erro(QStringLiteral("MARQUE PELO MENOS UM TELEFONE PARA ENVIO!"),
            QStringLiteral("Mensagem de Erro"));
        SetActiveControl(clbTelefones);
        return;
    }
    if (!pergunta(
            QStringLiteral("Confirma o Envio de SMS?"), QStringLiteral("Confirmação de Envio")))
        return;
    // The empty text is tested only after confirmation; a text of spaces passes this test.
    if (mTextoSMS.isEmpty()) {
        erro(QStringLiteral("Atenção:  Favor Informar o Texto do SMS!"),
            QStringLiteral("Mensagem de Erro"));
        return;
    }
    if (mUsuario.isEmpty() || mSenha.isEmpty()) {
        mensagemCredenciais();
        return;
    }
    ProcessaArquivo();
}

void TfrmPrincipalSMS::btnConsultarSaldoClick()
{
    // Reset first, so a failed query does not leave an older balance on screen.
    lb_Saldo->setText(kSaldo);
    if (mUsuario.isEmpty() || mSenha.isEmpty()) {
        mensagemCredenciais();
        return;
    }
    ConsultaSaldo();
}

void TfrmPrincipalSMS::btnSairClick()
{
    Close();
}

// --- Gateway client ---------------------------------------------------------------

QString TfrmPrincipalSMS::CodificaValor(const QString &texto)
{
    // Worst case is three characters per input character, hence the reservation.
    QString saida;
    saida.reserve(texto.size() * 3);
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        // Example: "a b&c" becomes "a+b%26c". A character up to U+00FF gives two hex digits ("é"
        // U+00E9 gives "%E9"); higher code points give four.
        if (u == u' ')
            saida += QLatin1Char('+');
        else if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
            || u == u'-' || u == u'.' || u == u'_')
            saida += c;
        else
            saida += QLatin1Char('%')
                + QStringLiteral("%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper();
    }
    return saida;
}

QString TfrmPrincipalSMS::URLEncode(const QString &texto)
{
    // The text goes through RemoveAcentos before encoding; the user and password do not.
    return CodificaValor(RemoveAcentos(texto));
}

QString TfrmPrincipalSMS::EnderecoGateway(const QString &caminho)
{
    // The host comes from the installation's SMS/Host setting; the scheme is always https.
    const QString host
        = sys::Installation().ReadString(kSecaoInstalacao, QStringLiteral("Host")).trimmed();
    if (host.isEmpty())
        throw sys::Exception(sys::NotConfiguredText(QStringLiteral("O servidor do serviço de SMS"),
            kSecaoInstalacao, QStringLiteral("Host")));
    return QStringLiteral("https://") + host + caminho;
}

QString TfrmPrincipalSMS::GetURLAsString(const QString &url)
{
    // A fresh client per request; finite time-outs so a gateway that never
    // answers cannot hold the counter.
    const auto &instalacao = sys::Installation();
    const int conexao
        = instalacao.ReadInteger(kSecaoInstalacao, QStringLiteral("TempoConexao"), 20);
    const int limite = instalacao.ReadInteger(kSecaoInstalacao, QStringLiteral("TempoLimite"), 60);
    net::PostOptions opcoes;
    // A setting of zero or less falls back to the default; for example, TempoConexao=0 gives 20000
    // ms, and TempoLimite=90 gives 90000 ms.
    opcoes.connectTimeoutMs = (conexao > 0 ? conexao : 20) * 1000;
    opcoes.totalTimeoutMs = (limite > 0 ? limite : 60) * 1000;
    // The body is capped at 1 MiB, the size respostaNaTela's comment relies on.
    opcoes.maxResponseBytes = 1024 * 1024;
    const QString ca
        = instalacao.ReadString(kSecaoInstalacao, QStringLiteral("ArquivoCA")).trimmed();
    if (!ca.isEmpty())
        opcoes.caFile = QDir(sys::ProgramFolder()).absoluteFilePath(ca);
    net::HttpResponse resposta;
    try {
        // The request runs on a thread of its own; this one keeps painting
        // (timers and paint events, not the operator's input, so no second
        // request starts) until it ends, which the time-outs guarantee.
        const TfrmPrincipalSMS::Requisicao pede = requisicao()
            ? requisicao()
            : [](const QString &u, const net::PostOptions &o) { return net::Get(u, {}, o); };
        TAguardeScope espera(QStringLiteral("Comunicando com o serviço de SMS..."));
        std::exception_ptr falha;
        QEventLoop espera_fim;
        // The lambda captures by reference; join below keeps every captured local alive until the
        // worker ends.
        std::thread trabalho([&] {
            try {
                resposta = pede(url, opcoes);
            } catch (...) {
                falha = std::current_exception();
            }
            // Queued to espera_fim's thread, so a quit posted before exec starts is still
            // delivered once the loop runs, and the wait cannot hang.
            QMetaObject::invokeMethod(&espera_fim, "quit", Qt::QueuedConnection);
        });
        espera_fim.exec(QEventLoop::ExcludeUserInputEvents);
        trabalho.join();
        if (falha)
            std::rethrow_exception(falha);
    } catch (const net::ENetError &e) {
        // The transport names the address it failed on; the query carries
        // the gateway user and password, which have no place in RET.INI.
        const QString semConsulta = url.section(QLatin1Char('?'), 0, 0);
        // Only net::ENetError is rewritten; its message has the full URL replaced by the URL
        // without the query, keeping the code.
        throw net::ENetError(QString(e.Message()).replace(url, semConsulta), e.Code());
    }
    // Example: a 404 reply with reason "Not Found" gives "... código HTTP 404 Not Found."; with an
    // empty reason, trimmed drops the trailing space before the full stop.
    if (resposta.status < 200 || resposta.status > 299)
        throw sys::Exception(QStringLiteral("O serviço de SMS respondeu com o código HTTP %1 %2.")
                                 .arg(resposta.status)
                                 .arg(QString::fromLatin1(resposta.reasonPhrase))
                                 .trimmed());
    // The body is decoded as Windows-1252.
    return sys::FromWindows1252(resposta.body);
}

void TfrmPrincipalSMS::SetRequisicao(Requisicao r)
{
    // An empty function restores net::Get for every window.
    requisicao() = std::move(r);
}

void TfrmPrincipalSMS::novoRetorno()
{
    // Each batch or balance query starts from an empty RET.INI, so the file holds only the replies
    // of that run.
    mArqRet = arquivoPrograma(QStringLiteral("RET.INI"));
    QFile::remove(mArqRet); // a missing or locked file is no reason to stop
    IniRet = std::make_unique<sys::TIniFile>(mArqRet);
}

bool TfrmPrincipalSMS::pedido(const QString &secao, const QString &caminho)
{
    QString resposta;
    try {
        // A missing host, a transport error and an HTTP status outside 200–299 all end up here.
        resposta = GetURLAsString(EnderecoGateway(caminho));
    } catch (const std::exception &e) {
        // Kept for motivoFalha and ConsultaSaldo. mRet is left unchanged on failure, so it may
        // still hold an earlier reply.
        m_erroPedido = sys::MessageOf(e);
        // "-999" is the Retorno value this code writes for any failure to get a reply.
        IniRet->WriteString(secao, kRetorno, QStringLiteral("-999"));
        // An INI value holds one line.
        IniRet->WriteString(secao, kRetornoMsg,
            QString(m_erroPedido).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        return false;
    }
    // Only a successful request replaces mRet, so it always holds the last reply actually
    // received.
    mRet = resposta;
    IniRet->WriteString(secao, kRetorno, resposta);
    return true;
}

// The number goes into the query as it stands; the text goes through URLEncode, the user and
// password through CodificaValor.
QString TfrmPrincipalSMS::enderecoEnvio() const
{
    // The user and password are encoded too: an "&" in either would split
    // the query.
    return QStringLiteral("/api/enviasms/?para=") + mCelular + QStringLiteral("&texto=")
        + URLEncode(mTextoSMS) + QStringLiteral("&usuario=") + CodificaValor(mUsuario)
        + QStringLiteral("&senha=") + CodificaValor(mSenha);
}

bool TfrmPrincipalSMS::pedeSaldo()
{
    if (!pedido(kConsultaSaldo,
            QStringLiteral("/api/consultarsaldo/?usuario=") + CodificaValor(mUsuario)
                + QStringLiteral("&senha=") + CodificaValor(mSenha)))
        return false;
    // Appends to the current text; callers reset the label to the prefix first, giving for example
    // "Saldo em Créditos : 150".
    lb_Saldo->setText(lb_Saldo->text() + QLatin1Char(' ') + respostaNaTela(mRet));
    return true;
}

void TfrmPrincipalSMS::ProcessaArquivo()
{
    novoRetorno();
    // ProcessaArquivo can run after FormClose has released IniEnv, so it is reopened here.
    if (!IniEnv)
        IniEnv = std::make_unique<sys::TIniFile>(arquivoPrograma(QStringLiteral("ENV.INI")));
    // Encoded once for the whole batch.
    const QString usuario = CodificaValor(mUsuario);
    const QString senha = CodificaValor(mSenha);
    const int total = clbTelefones->Count();
    for (int i = 0; i < total; ++i) {
        if (!clbTelefones->Checked(i))
            continue;
        // The list text is cut to 15 characters and trimmed.
        mCelular = clbTelefones->Item(i).left(15).trimmed();
        // Any request of this number that failed makes its outcome a
        // failure, whatever an earlier reply left in mRet.
        bool falhou = false;

        // The reply's meaning goes to RetornoMsg only for "OK" or a known code; each number's
        // replies overwrite the previous number's in RET.INI.
        if (pedido(kEnviaSMS, enderecoEnvio())) {
            if (mRet.startsWith(QLatin1String("OK")))
                IniRet->WriteString(kEnviaSMS, kRetornoMsg, mRet);
            else if (const QString msg = significado(mRet); !msg.isEmpty())
                IniRet->WriteString(kEnviaSMS, kRetornoMsg, msg);
        } else {
            falhou = true;
        }

        // The optional requests run for each number, after the send, in this order; each writes
        // its own RET.INI section.
        if (IniEnv->ValueExists(kAgendamento, kUsuario)) {
            mHora = IniEnv->ReadString(kAgendamento, QStringLiteral("Hora"));
            mData = IniEnv->ReadString(kAgendamento, QStringLiteral("Data"));
            // The hour and date from ENV.INI are appended without encoding.
            if (!pedido(kAgendamento,
                    enderecoEnvio() + QStringLiteral("&hora=") + mHora + QStringLiteral("&data=")
                        + mData))
                falhou = true;
        }
        if (IniEnv->ValueExists(kCancela, kUsuario)) {
            mNroPedido = IniEnv->ReadString(kCancela, QStringLiteral("NroPedido"));
            if (!pedido(kCancela,
                    QStringLiteral("/api/cancelaenvio/?usuario=") + usuario
                        + QStringLiteral("&senha=") + senha + QStringLiteral("&nr_pedido=")
                        + mNroPedido))
                falhou = true;
        }
        if (IniEnv->ValueExists(kConsultaEnvio, kUsuario)) {
            mNroPedido = IniEnv->ReadString(kConsultaEnvio, QStringLiteral("NroPedido"));
            if (!pedido(kConsultaEnvio,
                    QStringLiteral("/api/ConsultaEnvio/?nr_pedido=") + mNroPedido
                        + QStringLiteral("&usuario=") + usuario + QStringLiteral("&senha=")
                        + senha))
                falhou = true;
        }

        // Success depends on the reply to the last request made, not only on the send. Example: a
        // send answered "OK" followed by a ConsultaEnvio answered "-5" is reported as a failure.
        if (falhou || mRet.left(2) != QLatin1String("OK")) {
            informacao(QStringLiteral("Não Foi Possível enviar o SMS!\r\n") + motivoFalha(falhou));
            // A failure shows its own message and the batch goes on to the next checked number.
            continue;
        }
        lb_Saldo->setText(kSaldo);
        // The balance is asked for only when ENV.INI's ConsultaSaldo section holds a Usuario key.
        if (IniEnv->ValueExists(kConsultaSaldo, kUsuario))
            pedeSaldo();
        informacao(QStringLiteral("SMS Enviado com Sucesso!"));
    }
}

QString TfrmPrincipalSMS::motivoFalha(bool falhou) const
{
    // Precedence: the transport error first, then a known gateway code, then the reply itself,
    // shortened. Example: "ERRO X" gives O serviço de SMS respondeu "ERRO X".
    if (falhou)
        return m_erroPedido;
    if (const QString msg = significado(mRet); !msg.isEmpty())
        return msg;
    return QStringLiteral("O serviço de SMS respondeu \"%1\".").arg(respostaNaTela(mRet.trimmed()));
}

void TfrmPrincipalSMS::ConsultaSaldo()
{
    novoRetorno();
    // pedeSaldo fails only when pedido fails, so m_erroPedido describes this query.
    if (!pedeSaldo())
        informacao(QStringLiteral("Não Foi Possível Consultar o Saldo!\r\n") + m_erroPedido);
}
