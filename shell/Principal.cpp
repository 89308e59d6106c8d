/*
 * Builds the main window (menu bar, tool bar, a panel with the product picture and the pharmacy's
 * name, and a status bar with the service environment) and routes each command either to another
 * part's window, shown modally, or to a task on the shared data module Dm, such as fiscal printer
 * tools, backups and database maintenance. Addresses, support settings and service hosts come from
 * sections of the installation file. FormCreate runs once at construction, and FormShow runs on
 * each show: it reloads the ini files, the pharmacy's name and the web-service endpoint. Palette
 * changes redraw the icons and the panel colour.
 */
#include "shell/Principal.h"

#include "authorisation/ConsAut.h"
#include "authorisation/EstornoAut.h"
#include "authorisation/EstornoAutManual.h"
#include "authorisation/FarmaciaPopular.h"
#include "authorisation/RelAutorizacoes.h"
#include "authorisation/ServicoSolicitacaoWS1.h"
#include "platform/soap/HTTPRIO.h"
#include "datastore/Dados.h"
#include "datastore/Funcoes.h"
#include "platform/ecf/ECF.h"
#include "platform/sys/Formats.h"
#include "platform/sys/IniFile.h"
#include "platform/sys/Installation.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Process.h"
#include "platform/sys/Shell.h"
#include "platform/sys/Version.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Intl.h"
#include "platform/ui/ThemeColors.h"
#include "records/CadFarmacia.h"
#include "records/Config.h"
#include "records/ConsFormaPgtoECF.h"
#include "records/MntMedicamentos.h"
#include "records/MntMedicos.h"
#include "records/MntPacientes.h"
#include "records/MntVendedores.h"
#include "records/ProgFormaPG.h"
#include "shell/Aguarde.h"
#include "shell/ImagemProduto.h"
#include "shell/Sobre.h"
#include "shell/TermosUso.h"
#include "sms/AvisoCadastroSMS.h"
#include "sms/PrincipalSMS.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QEvent>
#include <QApplication>
#include <QToolButton>
#include <QVBoxLayout>

// Set by FormCreate from the executable's own version data and put in the title by FormShow; empty
// when that data can't be read.
QString VersaoExecutavel;
TFrmPrincipal *FrmPrincipal = nullptr;

namespace {

// Installation-file section names; two come from constants declared elsewhere and are converted
// once here.
const QString kSecaoServico = QString::fromLatin1(kSecaoServicoAutorizacao);
const QString kSecaoSites = QStringLiteral("Sites");
const QString kSecaoSuporteInst = QString::fromLatin1(kSecaoSuporte);

// Values are trimmed, so a key holding only blanks counts as unset, just like a missing one;
// callers test isEmpty() to treat an item as not configured.
QString installation(const QString &section, const QString &key, const QString &def = {})
{
    return sys::Installation().ReadString(section, key, def).trimmed();
}

// Reads the current record of Dm->TbConfig, so that table must be open; ToolButton6Click opens it
// before calling this.
QString fieldText(const char *name)
{
    return Dm->TbConfig->FieldByName(QString::fromLatin1(name))->AsString();
}

// Shows a window of another part modally (the handler returns when it closes).
template<class W>
void showModal(W *window)
{
    // A window that was never created arrives as null, and the command then does nothing.
    if (window)
        window->ShowModal();
}

} // namespace

// Keeps only the first three version parts: parts 3, 1, 4, 20 give "3.1.4". A file without
// readable version data gives an empty string.
QString VersaoArquivo(const QString &fileName)
{
    const auto v = sys::ReadFileVersion(fileName);
    if (!v)
        return {};
    return QStringLiteral("%1.%2.%3").arg((*v)[0]).arg((*v)[1]).arg((*v)[2]);
}

// Leaves both fields empty for an unknown environment, fills only ambiente when there is no host
// key or no host, and fills both when everything is set. An empty ambiente counts as test.
EscolhaEndpoint EscolheEndpoint(const QString &ambiente, const QString &versaoWS)
{
    // Exact comparisons: accents, case and blanks count.
    const bool teste = ambiente.isEmpty() || ambiente == QStringLiteral("Homologação");
    const bool producao = ambiente == QStringLiteral("Produção");
    EscolhaEndpoint out;
    if (!teste && !producao)
        return out;
    out.ambiente = teste ? QStringLiteral("HOMOLOGAÇÃO") : QStringLiteral("PRODUÇÃO");
    // An empty key means this environment and service version have no host entry; the label is
    // still returned.
    const QString key = ChaveHostServico(ambiente, versaoWS);
    if (key.isEmpty())
        return out;
    // The key's suffix, not versaoWS itself, selects the version-40 path, which is the same for
    // test and production and has no port. Other keys use port 9443 with a test or production
    // path.
    const bool v40 = key.endsWith(QLatin1String("40"));
    const QString host = installation(kSecaoServico, key);
    // An unconfigured host is an unknown endpoint: the client keeps its own.
    if (host.isEmpty())
        return out;
    if (v40)
        out.endpoint = QStringLiteral("https://%1/farmaciapopular-autorizador/services/ServicoSolicitacaoWS").arg(host);
    else if (teste)
        out.endpoint = QStringLiteral("https://%1:9443/farmaciahomologa/services/ServicoSolicitacaoWS").arg(host);
    else
        out.endpoint = QStringLiteral("https://%1:9443/farmaciapopular/services/ServicoSolicitacaoWS").arg(host);
    return out;
}

// Widgets are made in layout order: menu bar, tool bar, the panel, then the status bar.
// aplicaCorPainel needs Panel2 to exist, and aplicaImagensMenu needs the actions that buildMenu
// creates, so these calls must keep their order.
TFrmPrincipal::TFrmPrincipal(QWidget *parent) : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmPrincipal"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(1024, 700);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(MainMenu1);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(40, 40));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    layout->addWidget(ToolBar1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    aplicaCorPainel();
    auto *panelLayout = new QVBoxLayout(Panel2);
    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    // Drawn once at 380 x 475, the 4 x 5 portrait shape the picture is laid out for.
    Image1->setPixmap(ImagemProduto(QSize(380, 475)));
    panelLayout->addWidget(Image1, 1);
    LblNomeFarmacia = new QLabel(QStringLiteral("Nome da Farmácia"), Panel2);
    LblNomeFarmacia->setObjectName(QStringLiteral("LblNomeFarmacia"));
    LblNomeFarmacia->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont nameFont(QStringLiteral("Tahoma"));
    nameFont.setPixelSize(19);
    nameFont.setBold(true);
    LblNomeFarmacia->setFont(nameFont);
    panelLayout->addWidget(LblNomeFarmacia);
    layout->addWidget(Panel2, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFixedWidth(150);
    StatusPanel0->setAlignment(Qt::AlignCenter);
    StatusPanel0->setFrameShape(QFrame::Panel);
    StatusPanel0->setFrameShadow(QFrame::Sunken);
    StatusBar1->addWidget(StatusPanel0);
    layout->addWidget(StatusBar1);

    wwIntl1 = new ui::TwwIntl(this);
    wwIntl1->setObjectName(QStringLiteral("wwIntl1"));
    wwIntl1->Texts = ui::PortugueseTexts();
    wwIntl1->SetConnected(true);

    buildMenu();
    buildToolBar();
    aplicaImagensMenu();
    // FormCreate runs last, through ui::Guard, once every widget exists.
    ui::Guard([this] { FormCreate(); });
}

// A null handler leaves the action unconnected. Each returned action is kept in a member so that
// aplicaImagensMenu and ToolButton8Click can reach it later.
QAction *TFrmPrincipal::addItem(QMenu *menu, const QString &caption, const QString &name,
                                void (TFrmPrincipal::*handler)())
{
    auto *action = menu->addAction(caption);
    action->setObjectName(name);
    if (handler)
        ui::On(action, &QAction::triggered, this, handler);
    return action;
}

// Each item's object name matches its member's name. The tool bar reuses these handlers, so a menu
// item and its button run the same code.
void TFrmPrincipal::buildMenu()
{
    using F = TFrmPrincipal;
    QMenu *cad = MainMenu1->addMenu(QStringLiteral("Cadastros"));
    Pacientes1 = addItem(cad, QStringLiteral("Pacientes"), QStringLiteral("Pacientes1"), &F::Pacientes1Click);
    Mdicos1 = addItem(cad, QStringLiteral("Médicos"), QStringLiteral("Mdicos1"), &F::Mdicos1Click);
    Vendedores1 = addItem(cad, QStringLiteral("Vendedores"), QStringLiteral("Vendedores1"), &F::Vendedores1Click);
    Medicamentos1 = addItem(cad, QStringLiteral("Medicamentos"), QStringLiteral("Medicamentos1"), &F::Medicamentos1Click);
    cad->addSeparator();
    Sair1 = addItem(cad, QStringLiteral("Sair"), QStringLiteral("Sair1"), &F::Sair1Click);

    QMenu *aut = MainMenu1->addMenu(QStringLiteral("Autorizações"));
    FazerAutorizaoFarmciaPopular1 = addItem(aut, QStringLiteral("Fazer Autorização Farmácia Popular"),
        QStringLiteral("FazerAutorizaoFarmciaPopular1"), &F::FazerAutorizaoFarmciaPopular1Click);
    aut->addSeparator();
    ConsultaAutorizaes1 = addItem(aut, QStringLiteral("Consulta Autorizações"),
        QStringLiteral("ConsultaAutorizaes1"), &F::ConsultaAutorizaes1Click);
    aut->addSeparator();
    EstornodeAutorizaes1 = addItem(aut, QStringLiteral("Estorno de Autorizações"),
        QStringLiteral("EstornodeAutorizaes1"), &F::EstornodeAutorizaes1Click);

    QMenu *rel = MainMenu1->addMenu(QStringLiteral("Relatórios"));
    Autorizaes1 = addItem(rel, QStringLiteral("Autorizações"), QStringLiteral("Autorizaes1"), &F::Autorizaes1Click);

    QMenu *sites = MainMenu1->addMenu(QStringLiteral("Sites"));
    AmbientedePRODUOFarmciaPopular1 = addItem(sites, QStringLiteral("Ambiente de PRODUÇÃO Farmácia Popular"),
        QStringLiteral("AmbientedePRODUOFarmciaPopular1"), &F::AmbientedePRODUOFarmciaPopular1Click);
    AmbientedeHOMOLOGAOFarmciaPopular1 = addItem(sites, QStringLiteral("Ambiente de HOMOLOGAÇÃO Farmácia Popular"),
        QStringLiteral("AmbientedeHOMOLOGAOFarmciaPopular1"), &F::AmbientedeHOMOLOGAOFarmciaPopular1Click);
    sites->addSeparator();
    InformaesFarmciaPopularMinistriodaSade1 = addItem(sites,
        QStringLiteral("Informações Farmácia Popular - Ministério da Saúde"),
        QStringLiteral("InformaesFarmciaPopularMinistriodaSade1"), &F::InformaesFarmciaPopularMinistriodaSade1Click);
    InformaesFarmciaPopularCaixaFederal1 = addItem(sites, QStringLiteral("Informações Farmácia Popular - Caixa Federal"),
        QStringLiteral("InformaesFarmciaPopularCaixaFederal1"), &F::InformaesFarmciaPopularCaixaFederal1Click);
    sites->addSeparator();
    TramelaQuorvelInformtica1 = addItem(sites, QStringLiteral("Tramela - Quorvel Informática"),
        QStringLiteral("TramelaQuorvelInformtica1"), &F::TramelaQuorvelInformtica1Click);

    QMenu *sis = MainMenu1->addMenu(QStringLiteral("Sistema"));
    ConfiguraesdoPrograma1 = addItem(sis, QStringLiteral("Configurações do Programa"),
        QStringLiteral("ConfiguraesdoPrograma1"), &F::ConfiguraesdoPrograma1Click);
    mniCadastrodaFarmcia1 = addItem(sis, QStringLiteral("Cadastro da Farmácia"),
        QStringLiteral("mniCadastrodaFarmcia1"), &F::mniCadastrodaFarmcia1Click);
    sis->addSeparator();
    IdentificaoTerminal1 = addItem(sis, QStringLiteral("Cadastro do Computador"),
        QStringLiteral("IdentificaoTerminal1"), &F::IdentificaoTerminal1Click);
    sis->addSeparator();
    // The printer tools sit in a submenu under the system menu, with no tool bar buttons.
    UtilitriosECF1 = sis->addMenu(QStringLiteral("Utilitários ECF"));
    UtilitriosECF1->setObjectName(QStringLiteral("UtilitriosECF1"));
    EstadodaECF1 = addItem(UtilitriosECF1, QStringLiteral("Estado da ECF"), QStringLiteral("EstadodaECF1"), &F::EstadodaECF1Click);
    UtilitriosECF1->addSeparator();
    ProgramarFormadePagamento1 = addItem(UtilitriosECF1, QStringLiteral("Programar Forma de Pagamento"),
        QStringLiteral("ProgramarFormadePagamento1"), &F::ProgramarFormadePagamento1Click);
    ConsultaFormasdePagamento1 = addItem(UtilitriosECF1, QStringLiteral("Consulta Formas de Pagamento"),
        QStringLiteral("ConsultaFormasdePagamento1"), &F::ConsultaFormasdePagamento1Click);
    UtilitriosECF1->addSeparator();
    ImprimirLeituraX1 = addItem(UtilitriosECF1, QStringLiteral("Imprimir Leitura X"),
        QStringLiteral("ImprimirLeituraX1"), &F::ImprimirLeituraX1Click);
    ImprimirReduoZ1 = addItem(UtilitriosECF1, QStringLiteral("Imprimir Redução Z"),
        QStringLiteral("ImprimirReduoZ1"), &F::ImprimirReduoZ1Click);
    sis->addSeparator();
    EstornoManual1 = addItem(sis, QStringLiteral("Estorno Manual de Autorização"),
        QStringLiteral("EstornoManual1"), &F::EstornoManual1Click);
    sis->addSeparator();
    CpiadeSegurana1 = addItem(sis, QStringLiteral("Cópia de Segurança"), QStringLiteral("CpiadeSegurana1"), &F::CpiadeSegurana1Click);
    RestauraodeCpia1 = addItem(sis, QStringLiteral("Restauração de Cópia de Seg."),
        QStringLiteral("RestauraodeCpia1"), &F::RestauraodeCpia1Click);
    sis->addSeparator();
    SuporteRemoto1 = addItem(sis, QStringLiteral("Suporte Remoto"), QStringLiteral("SuporteRemoto1"), &F::SuporteRemoto1Click);
    sis->addSeparator();
    ReorganizarBancodeDados1 = addItem(sis, QStringLiteral("Reorganizar Banco de Dados"),
        QStringLiteral("ReorganizarBancodeDados1"), &F::ReorganizarBancodeDados1Click);
    AtualizarBancodeDados1 = addItem(sis, QStringLiteral("Atualizar Banco de Dados"),
        QStringLiteral("AtualizarBancodeDados1"), &F::AtualizarBancodeDados1Click);

    QMenu *reg = MainMenu1->addMenu(QStringLiteral("Registro"));
    ermoseCondiesdeUsodoPrograma1 = addItem(reg, QStringLiteral("Termos e Condições de Uso do Programa"),
        QStringLiteral("ermoseCondiesdeUsodoPrograma1"), &F::ermoseCondiesdeUsodoPrograma1Click);

    QMenu *help = MainMenu1->addMenu(QStringLiteral("?"));
    Sobre1 = addItem(help, QStringLiteral("Sobre.."), QStringLiteral("Sobre1"), &F::Sobre1Click);
    help->addSeparator();
    ManualdoTramela1 = addItem(help, QStringLiteral("Manual do Tramela"), QStringLiteral("ManualdoTramela1"), &F::ManualdoTramela1Click);
}

// The picture name is kept as a property on the button, so aplicaImagensBarra can rebuild the icon
// after a theme change without a separate table.
QToolButton *TFrmPrincipal::addButton(const QString &name, const QString &hint, const QString &picture,
                                      void (TFrmPrincipal::*handler)())
{
    auto *button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setFixedSize(65, 57);
    button->setIconSize(QSize(40, 40));
    button->setProperty("tramela_picture", picture);
    button->setIcon(Imagem(picture));
    ToolBar1->addWidget(button);
    ui::On(button, &QToolButton::clicked, this, handler);
    return button;
}

void TFrmPrincipal::buildToolBar()
{
    using F = TFrmPrincipal;
    // The buttons are added in this order, not in the order of the numbers in their names;
    // ToolButton4 comes before ToolButton3.
    ToolButton1 = addButton(QStringLiteral("ToolButton1"), QStringLiteral("Clique aqui para abrir o Cadastro de Pacientes"),
        QStringLiteral("pacientes"), &F::Pacientes1Click);
    ToolButton2 = addButton(QStringLiteral("ToolButton2"), QStringLiteral("Clique aqui para abrir o Cadastro de Médicos"),
        QStringLiteral("medicos"), &F::Mdicos1Click);
    ToolButton4 = addButton(QStringLiteral("ToolButton4"), QStringLiteral("Clique aqui para abrir o Cadastro de Vendedores"),
        QStringLiteral("vendedores"), &F::Vendedores1Click);
    ToolButton3 = addButton(QStringLiteral("ToolButton3"), QStringLiteral("Clique aqui para abrir o Cadastro de Medicamentos"),
        QStringLiteral("medicamentos"), &F::Medicamentos1Click);
    ToolBar1->addSeparator();
    ToolButton5 = addButton(QStringLiteral("ToolButton5"),
        QStringLiteral("Clique aqui para fazer uma Autorização da Farmácia Popular"), QStringLiteral("autorizacao"),
        &F::FazerAutorizaoFarmciaPopular1Click);
    ToolBar1->addSeparator();
    ToolButton7 = addButton(QStringLiteral("ToolButton7"),
        QStringLiteral("Clique aqui para Escanear Receitas e Consultar Autorizações"), QStringLiteral("consulta"),
        &F::ConsultaAutorizaes1Click);
    // The SMS button has no menu item. Its handler picks between the SMS window and a registration
    // notice.
    ToolButton6 = addButton(QStringLiteral("ToolButton6"), QStringLiteral("Clique aqui para Enviar SMS "),
        QStringLiteral("sms"), &F::ToolButton6Click);
    ToolButton8 = addButton(QStringLiteral("ToolButton8"),
        QStringLiteral("Clique aqui para ver o Manual de Orientações do Sistema"), QStringLiteral("manual"),
        &F::ToolButton8Click);
}

QIcon TFrmPrincipal::Imagem(const QString &name)
{
    // The pictures travel inside the program: a counter PC may have no
    // desktop icon theme at all.
    static const bool registered = [] {
        // The static local runs this registration once, on the first call to Imagem, before any
        // resource path is read.
        Q_INIT_RESOURCE(imagens);
        return true;
    }();
    Q_UNUSED(registered)
    // Drawn in the theme's text colour: the one-colour pictures would vanish
    // on a dark tool bar.
    return ui::PictureInTextColour(
        QStringLiteral(":/imagens/") + name + QStringLiteral(".png"), QApplication::palette());
}

// Visits every QToolButton under ToolBar1. A button without the property, for example one not made
// by addButton, keeps its icon.
void TFrmPrincipal::aplicaImagensBarra()
{
    for (QToolButton *button : ToolBar1->findChildren<QToolButton *>()) {
        const QString picture = button->property("tramela_picture").toString();
        if (!picture.isEmpty())
            button->setIcon(Imagem(picture));
    }
}

void TFrmPrincipal::changeEvent(QEvent *event)
{
    ui::TForm::changeEvent(event);
    // The desktop theme changed: pictures follow its text colour.
    if (event->type() == QEvent::PaletteChange && ToolBar1) {
        // All three redraws follow the new palette: tool bar icons, menu icons and the panel
        // colour.
        aplicaImagensBarra();
        aplicaImagensMenu();
        aplicaCorPainel();
    }
}

void TFrmPrincipal::aplicaCorPainel()
{
    // Money green under a light theme; under a dark one the same hue in the
    // theme's own dark tone, so the pharmacy's name, in the theme's text
    // colour, can be read on it.
    const QColor verde(0xC0, 0xDC, 0xC0);
    const QColor janela = palette().color(QPalette::Window);
    // A window lightness of 230 keeps the fixed green. A lightness of 45 gives the green's hue and
    // saturation at lightness 45, so the panel is exactly as dark as the window.
    const QColor cor = janela.lightness() >= 128
        ? verde
        : QColor::fromHsl(verde.hslHue(), verde.hslSaturation(), janela.lightness());
    QPalette pal = Panel2->palette();
    pal.setColor(QPalette::Window, cor);
    Panel2->setPalette(pal);
}

void TFrmPrincipal::aplicaImagensMenu()
{
    // Actions missing from this list, such as the site links and the printer tools, get no icon;
    // the "estorno" picture serves two actions.
    const std::pair<QAction *, const char *> imagens[] = {
        {Pacientes1, "pacientes"}, {Mdicos1, "medicos"}, {Vendedores1, "vendedores"},
        {Medicamentos1, "medicamentos"}, {Sair1, "sair"}, {FazerAutorizaoFarmciaPopular1, "autorizacao"},
        {ConsultaAutorizaes1, "consulta"}, {EstornodeAutorizaes1, "estorno"}, {Autorizaes1, "relatorio"},
        {ConfiguraesdoPrograma1, "configuracoes"}, {EstornoManual1, "estorno"}, {CpiadeSegurana1, "copia"},
        {RestauraodeCpia1, "restauracao"}, {Sobre1, "sobre"}, {ManualdoTramela1, "manual"}};
    for (const auto &[action, name] : imagens)
        action->setIcon(Imagem(QString::fromLatin1(name)));
}

// Runs once from the constructor; VersaoExecutavel must be set here before any FormShow builds the
// title from it.
void TFrmPrincipal::FormCreate()
{
    sys::SetShortDateFormat(QStringLiteral("dd/mm/yyyy"));
    VersaoExecutavel = VersaoArquivo(QCoreApplication::applicationFilePath());
}

// Runs on every show. The old ini objects are freed and replaced, so each show rereads ENV.INI and
// RET.INI from the program folder. The SMS user and password are copied from ENV.INI's EnviaSMS
// section into Dm.
void TFrmPrincipal::FormShow()
{
    const QString folder = sys::ProgramFolder() + QLatin1Char('/');
    delete Dm->IniEnv;
    delete Dm->IniRet;
    Dm->IniEnv = new sys::TIniFile(folder + QStringLiteral("ENV.INI"));
    Dm->IniRet = new sys::TIniFile(folder + QStringLiteral("RET.INI"));
    Dm->mUsuario = Dm->IniEnv->ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("Usuario"), QString());
    Dm->mSenha = Dm->IniEnv->ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("Senha"), QString());

    SetCaption(QStringLiteral("Tramela - Software Autorizador da Farmácia Popular - versão ") + VersaoExecutavel);

    // The company name, then " - " and the trade name when one exists: "A" and "B" give "A - B
    // ". The trailing spaces keep the right-aligned text off the panel's edge.
    QString nome = fieldText("Razao_Social_Farmacia");
    const QString fantasia = fieldText("Nome_Fantasia");
    if (!fantasia.isEmpty())
        nome += QStringLiteral(" - ") + fantasia;
    LblNomeFarmacia->setText(nome + QStringLiteral("     "));

    // FrmFarmaciaPopular's service client is repointed only when an endpoint was found and that
    // window exists; otherwise it keeps its own settings. The WSDL address is the endpoint with
    // "?wsdl" appended.
    const EscolhaEndpoint escolha = EscolheEndpoint(fieldText("Ambiente"), fieldText("Versao_WS"));
    if (!escolha.endpoint.isEmpty() && FrmFarmaciaPopular) {
        auto *hr1 = FrmFarmaciaPopular->HR1;
        hr1->SetWSDLLocation(escolha.endpoint + QStringLiteral("?wsdl"));
        hr1->SetURL(escolha.endpoint);
        hr1->SetService(QString::fromLatin1(kServicoSolicitacaoWSService));
        hr1->SetPort(QString::fromLatin1(kServicoSolicitacaoWSPort));
    }
    // With an unknown environment the status panel keeps whatever text it had.
    if (!escolha.ambiente.isEmpty())
        StatusPanel0->setText(escolha.ambiente);
}

void TFrmPrincipal::Pacientes1Click() { showModal(FrmMntPacientes); }
void TFrmPrincipal::Mdicos1Click() { showModal(FrmMntMedicos); }
void TFrmPrincipal::Vendedores1Click() { showModal(FrmMntVendedores); }
void TFrmPrincipal::Medicamentos1Click() { showModal(FrmMntMedicamentos); }
void TFrmPrincipal::ConsultaAutorizaes1Click() { showModal(FrmConsAut); }
void TFrmPrincipal::EstornodeAutorizaes1Click() { showModal(FrmEstornoAut); }
void TFrmPrincipal::Autorizaes1Click() { showModal(FrmRelAutorizacoes); }
void TFrmPrincipal::EstornoManual1Click() { showModal(FrmEstornoManual); }

void TFrmPrincipal::Sair1Click() { Close(); }

// With no pharmacy CNPJ in the configuration, the command silently does nothing.
void TFrmPrincipal::FazerAutorizaoFarmciaPopular1Click()
{
    if (!fieldText("CNPJ_Farmacia").isEmpty())
        showModal(FrmFarmaciaPopular);
}

void TFrmPrincipal::openPage(const QString &address)
{
    // An empty address is ignored rather than handed to the shell.
    if (!address.isEmpty())
        sys::ShellOpen(address);
}

namespace {
// One line naming the key of tramela.ini an unconfigured command needs.
void naoConfigurado(const QString &oQue, const QString &secao, const QString &chave)
{
    ui::ShowMessage(sys::NotConfiguredText(oQue, secao, chave));
}

// An empty scheme makes the configured value the whole address, opened as it is; otherwise the
// address is the scheme, "://", the configured host and the path joined. A missing key shows which
// section and key to fill in, and nothing opens.
void abreSite(const QString &key, const QString &scheme, const QString &path)
{
    const QString host = installation(kSecaoSites, key);
    if (host.isEmpty()) {
        naoConfigurado(QStringLiteral("O endereço desta página"), kSecaoSites, key);
        return;
    }
    sys::ShellOpen(scheme.isEmpty() ? host : scheme + QStringLiteral("://") + host + path);
}
} // namespace


void TFrmPrincipal::AmbientedePRODUOFarmciaPopular1Click()
{
    abreSite(QStringLiteral("PortalProducao"), QStringLiteral("https"), QStringLiteral("/farmaciapopular-portal"));
}

void TFrmPrincipal::AmbientedeHOMOLOGAOFarmciaPopular1Click()
{
    abreSite(QStringLiteral("PortalHomologacao"), QStringLiteral("https"), QStringLiteral("/farmaciapopular-portal"));
}

void TFrmPrincipal::InformaesFarmciaPopularMinistriodaSade1Click()
{
    abreSite(QStringLiteral("Ministerio"), QStringLiteral("http"), QStringLiteral("/acoes-e-programas/farmacia-popular"));
}

void TFrmPrincipal::InformaesFarmciaPopularCaixaFederal1Click()
{
    abreSite(QStringLiteral("Caixa"), QStringLiteral("http"), QStringLiteral("/farmaciapopular"));
}

void TFrmPrincipal::TramelaQuorvelInformtica1Click()
{
    // No scheme or path: the manufacturer entry holds the complete address.
    abreSite(QStringLiteral("Fabricante"), QString(), QString());
}

void TFrmPrincipal::ConfiguraesdoPrograma1Click() { showModal(FrmConfig); }
void TFrmPrincipal::mniCadastrodaFarmcia1Click() { showModal(FrmCadFarmacia); }

void TFrmPrincipal::IdentificaoTerminal1Click()
{
    // Looked up in the program's folder first, then along PATH; not waited for.
    const QString name = installation(kSecaoSuporteInst, QStringLiteral("IdentificacaoTerminal"),
                                      QStringLiteral("Identicacao_Terminal.exe"));
    const QString local = QDir(sys::ProgramFolder()).filePath(name);
    // The command is refused only when no file of that name is in the program folder and no
    // executable of that name is on PATH.
    if (!QFile::exists(local) && QStandardPaths::findExecutable(name).isEmpty()) {
        ui::ShowMessage(QStringLiteral("O programa de identificação do terminal \"%1\" não está "
                                       "instalado na pasta do programa (chave [Suporte] "
                                       "IdentificacaoTerminal do arquivo tramela.ini).")
                            .arg(name));
        return;
    }
    // A copy in the program folder wins over one on PATH. Either way it starts with the program
    // folder as its working directory.
    sys::StartDetached(QFile::exists(local) ? local : name, {}, sys::ProgramFolder());
}

// Release's destructor deactivates the printer on every way out, including an exception from
// configuring, activating or reading the state. It runs only after the message box is closed, so
// the device stays active while the box is open.
void TFrmPrincipal::EstadodaECF1Click()
{
    struct Release
    {
        ~Release() { Dm->ECF->Desativar(); }
    } release;
    Dm->ConfiguraECF();
    Dm->ECF->Ativar();
    ui::ShowMessage(QStringLiteral("Estado Atual da ECF: ") + Dm->EstadoECF());
}

void TFrmPrincipal::ProgramarFormadePagamento1Click() { showModal(FrmProgFormaPG); }
void TFrmPrincipal::ConsultaFormasdePagamento1Click() { showModal(FrmConsFormaPgtoECF); }

// Only an explicit Yes goes ahead; any other result, such as closing the dialog, cancels. On
// success the device is deactivated inside the try. On a sys::Exception it is deactivated again,
// and a second failure is swallowed so that the message shows the first error. Other exception
// types are not caught here.
void TFrmPrincipal::leituraOuReducao(bool reducao)
{
    const QString pergunta = reducao
        ? QStringLiteral("Confirma a Impressão da Redução Z?\r\nUMA REDUÇÃO Z FEITA NO MOMENTO ERRADO "
                         "PODERÁ BLOQUEAR A ECF DURANTE TODO O DIA.")
        : QStringLiteral("Confirma a Impressão da Leitura X");
    if (ui::MessageDlg(pergunta, ui::Icon::Question, ui::btYes | ui::btNo) != ui::mrYes)
        return;
    try {
        Dm->ConfiguraECF();
        Dm->ECF->Ativar();
        if (reducao)
            Dm->ECF->ReducaoZ(QDateTime());
        else
            Dm->ECF->LeituraX();
        Dm->ECF->Desativar();
    } catch (const sys::Exception &e) {
        try {
            Dm->ECF->Desativar();
        } catch (const sys::Exception &) {
        }
        ui::ShowMessage(QStringLiteral("Ocorreu um Erro na Impressora Fiscal.\r\nErro: ") + e.Message());
    }
}

void TFrmPrincipal::ImprimirLeituraX1Click() { leituraOuReducao(false); }
void TFrmPrincipal::ImprimirReduoZ1Click() { leituraOuReducao(true); }

// Only an explicit No stops here; any other dialog result goes on to the copy. The restore below
// works the same way.
void TFrmPrincipal::CpiadeSegurana1Click()
{
    if (ui::MessageDlg(QStringLiteral("Confirma a Gravação da Cópia de Segurança?"), ui::Icon::Question,
                       ui::btYes | ui::btNo) == ui::mrNo)
        return;
    Dm->CopiaSeg();
}

void TFrmPrincipal::RestauraodeCpia1Click()
{
    if (ui::MessageDlg(QStringLiteral("Confirma a Restauração da Cópia de Segurança?"), ui::Icon::Question,
                       ui::btYes | ui::btNo) == ui::mrNo)
        return;
    Dm->RestCopiaSeg();
}

// PastaExclusiva is held through the close, reorganize and reopen sequence and released when the
// method returns. The tables are closed before Reorganiza and reopened after it.
void TFrmPrincipal::ReorganizarBancodeDados1Click()
{
    if (ui::MessageDlg(QStringLiteral("Este procedimento irá fazer uma Reorganização no Banco de Dados do "
                                      "Programa.\r\nDeseja continuar?"),
                       ui::Icon::Question, ui::btYes | ui::btNo) == ui::mrNo)
        return;
    // Refused while another copy has the tables open: they stay open here.
    const TDm::PastaExclusiva pasta(*Dm, QStringLiteral("A reorganização do banco de dados"));
    Dm->FechaTabelas();
    Dm->Reorganiza();
    Dm->AbreTabelas();
}

// Same sequence as the reorganization, with Atualiza in place of Reorganiza.
void TFrmPrincipal::AtualizarBancodeDados1Click()
{
    if (ui::MessageDlg(QStringLiteral("Este procedimento irá fazer uma Atualização no Banco de Dados do "
                                      "Programa.\r\nDeseja continuar?"),
                       ui::Icon::Question, ui::btYes | ui::btNo) == ui::mrNo)
        return;
    // Refused while another copy has the tables open: they stay open here.
    const TDm::PastaExclusiva pasta(*Dm, QStringLiteral("A atualização do banco de dados"));
    Dm->FechaTabelas();
    Dm->Atualiza();
    Dm->AbreTabelas();
}

// The checks run in order (phone, download address, then https) before any notice or download.
// Each failed check shows one message and stops.
void TFrmPrincipal::SuporteRemoto1Click()
{
    const QString telefone = installation(kSecaoSuporteInst, QStringLiteral("Telefone"));
    const QString horario = installation(kSecaoSuporteInst, QStringLiteral("Horario"),
        QStringLiteral("das 8:30 às 11:45 e das 13:30 às 18:00, de segunda a sexta-feira"));
    // Nothing to call and nothing to fetch: say so before any notice.
    if (telefone.isEmpty()) {
        naoConfigurado(QStringLiteral("O suporte remoto"), kSecaoSuporteInst, QStringLiteral("Telefone"));
        return;
    }
    const QString endereco = installation(kSecaoSuporteInst, QStringLiteral("Download"));
    if (endereco.isEmpty()) {
        naoConfigurado(QStringLiteral("O suporte remoto"), kSecaoSuporteInst, QStringLiteral("Download"));
        return;
    }
    // The tool is saved in the current directory, not the program folder, and the same path is
    // removed, downloaded to and opened below.
    const QString arquivo = QDir::current().filePath(QStringLiteral("VekSuporte_SC.exe"));
    // The tool is started as soon as it arrives: over plain http anyone on
    // the way could hand the operator another program.
    if (!net::IsHttpsAddress(endereco)) {
        QFile::remove(arquivo); // as after a failed download: no old copy stays
        ui::ShowMessage(QStringLiteral("O endereço da chave [Suporte] Download do arquivo tramela.ini não é "
                                       "https: o suporte remoto só é baixado por https."));
        return;
    }
    ui::ShowMessage(QStringLiteral("Atenção: Antes de solicitar suporte é necessário entrar em contato com a "
                                   "Quorvel pelo fone %1.\r\nHorário de atendimento: %2.\r\nObrigado!")
                        .arg(telefone, horario));
    // Hide's destructor hides the waiting window on every way out, including an exception from the
    // download.
    struct Hide
    {
        ~Hide() { FrmAguarde->hide(); }
    } hide;
    FrmAguarde->Label1->setText(QStringLiteral("Baixando arquivo VekSuporte_SC.exe ..."));
    FrmAguarde->show();
    // repaint() draws the box immediately, before the download call runs.
    FrmAguarde->repaint();
    // An outdated copy must never be started.
    QFile::remove(arquivo);
    net::DownloadOptions opcoes;
    opcoes.httpsOnly = true;
    // A CA of the installer's own (a test or in-house server); the system's
    // store is always trusted as well.
    if (const QString ca = installation(kSecaoSuporteInst, QStringLiteral("ArquivoCA")); !ca.isEmpty())
        opcoes.caFile = QDir(sys::ProgramFolder()).absoluteFilePath(ca);
    QString causa;
    if (BaixaArquivo(endereco, arquivo, opcoes, &causa)) {
        // The box is hidden before the tool opens so it does not stay over it; the later hide from
        // Hide's destructor repeats this with no further effect.
        FrmAguarde->hide();
        // Adds execute permission for the owner and keeps the file's other permission bits.
        QFile(arquivo).setPermissions(QFile(arquivo).permissions() | QFileDevice::ExeOwner);
        sys::ShellOpen(arquivo);
    } else {
        FrmAguarde->hide();
        // The cause follows: a refused certificate or redirect is not the
        // connection's fault.
        ui::ShowMessage(QStringLiteral("Ocorreu um erro para baixar o arquivo VekSuporte_SC.exe. Verifique sua "
                                       "conexão com a internet e tente novmente.")
            + (causa.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + causa));
    }
}

void TFrmPrincipal::ermoseCondiesdeUsodoPrograma1Click() { showModal(FrmTermosUso); }
void TFrmPrincipal::Sobre1Click() { showModal(FrmSobre); }

// The manual must be in the program folder under this fixed name; otherwise the message shows the
// full path that was looked for.
void TFrmPrincipal::ManualdoTramela1Click()
{
    const QString manual = QDir(sys::ProgramFolder()).filePath(QStringLiteral("Manual Tramela.pdf"));
    if (!QFile::exists(manual)) {
        ui::ShowMessage(QStringLiteral("O manual não está instalado: o arquivo \"%1\" não foi "
                                       "encontrado.")
                            .arg(manual));
        return;
    }
    sys::ShellOpen(manual);
}

// Triggering the menu action runs ManualdoTramela1Click through its connection, so the button and
// the menu item share one check.
void TFrmPrincipal::ToolButton8Click() { ManualdoTramela1->trigger(); }

// TbConfig is opened first because fieldText reads its current record. Both UsuarioSMS and
// SenhaSMS must be filled to open the SMS window; otherwise the registration notice is shown with
// a single OK button.
void TFrmPrincipal::ToolButton6Click()
{
    if (!Dm->TbConfig->Active())
        Dm->TbConfig->Open();
    if (!fieldText("UsuarioSMS").isEmpty() && !fieldText("SenhaSMS").isEmpty()) {
        showModal(frmPrincipalSMS);
        return;
    }
    ui::MessageBox(TextoCadastroSMS(), TituloCadastroSMS(), ui::Icon::None, ui::btOk);
}
