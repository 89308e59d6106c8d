/*
 * Builds the program's settings window, loads it from the settings record and ENV.INI, and writes
 * it back. The constructor creates the controls in five groups laid out by Grade and fixes the tab
 * order. FormShow fills the lists and selects the stored values. GravaConfig copies the controls
 * into the record inside GravaRegistroConfig. OK saves, shows the restart message, writes the SMS
 * user and password to ENV.INI and ends the program. FormShow and gravaEnvIni each replace
 * Dm->IniEnv, and gravaEnvIni leaves it null.
 */
#include "records/Config.h"

#include "datastore/Dados.h"
#include "platform/nfe/CertStore.h"
#include "platform/sys/Exception.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Placement.h"
#include "platform/ui/WaitCursor.h"
#include "records/Encerramento.h"
#include "records/ProgFormaPG.h"
#include "records/RegistroConfig.h"
#include "shell/VekEnterTab.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QVBoxLayout>

TFrmConfig *FrmConfig = nullptr;

// Held as replaceable functions; FormShow calls both on every show, so the lists reflect what is
// installed at that moment.
std::function<QStringList()> TFrmConfig::ImpressorasInstaladas
    = [] { return QPrinterInfo::availablePrinterNames(); };

// Returns full paths, each folder's matches sorted by name, for example /dev/usb/lp0 and then
// /dev/ttyUSB0. A folder that does not exist adds nothing.
std::function<QStringList()> TFrmConfig::PortasInstaladas = [] {
    // Counter printers here are mostly USB: the printer class devices and
    // the USB serial adapters present right now.
    QStringList portas;
    const struct
    {
        const char *pasta;
        const char *padrao;
    } onde[] = {{"/dev/usb", "lp*"}, {"/dev", "ttyUSB*"}, {"/dev", "ttyACM*"}};
    for (const auto &o : onde) {
        const QDir pasta(QString::fromLatin1(o.pasta));
        // QDir::System is needed because device nodes are not regular files, and QDir::Files alone
        // would skip them.
        QStringList nomes = pasta.entryList({QString::fromLatin1(o.padrao)},
            QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &nome : std::as_const(nomes))
            portas << pasta.filePath(nome);
    }
    return portas;
};

namespace {

const QString kMascaraCNPJ = QStringLiteral("99\\.999\\.999\\/9999\\-99;0;_");
const QString kReinicie
    = QStringLiteral("Reinicie o Programa para que as configurações entrem em vigor.");

// Names the widget and returns it with its own type, so creating, naming and assigning fit in one
// expression.
template <class W> W *nomeia(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

ui::TEdit *edit(QWidget *parent, const char *name, int maxLength)
{
    auto *e = nomeia(new ui::TEdit(parent), name);
    e->setMaxLength(maxLength);
    return e;
}

ui::TMaskEdit *maskEdit(QWidget *parent, const char *name, const QString &mask)
{
    auto *e = nomeia(new ui::TMaskEdit(parent), name);
    e->SetEditMask(mask);
    return e;
}

QComboBox *lista(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = nomeia(new QComboBox(parent), name);
    c->addItems(items);
    // With no item selected, a combo shows nothing until FormShow picks the stored value.
    c->setCurrentIndex(-1);
    return c;
}

// Places "label: control" pairs in a group, two pairs per line.
class Grade
{
public:
    explicit Grade(QGroupBox *group)
        : m_group(group)
        , m_grid(new QGridLayout(group))
    {
        // Columns 0 and 2 hold labels and columns 1 and 3 hold controls; only the control columns
        // grow.
        m_grid->setColumnStretch(1, 1);
        m_grid->setColumnStretch(3, 1);
    }
    void add(const QString &label, QWidget *control, int span = 1)
    {
        // A control that does not fit in the line's two slots starts a new line. Example: after
        // one pair m_col is 1, so a span-2 add wraps to column 0.
        if (m_col + span > 2) {
            ++m_row;
            m_col = 0;
        }
        // An empty label leaves the label cell empty.
        if (!label.isEmpty()) {
            auto *l = new QLabel(label, m_group);
            l->setBuddy(control);
            m_grid->addWidget(l, m_row, m_col * 2);
        }
        // The control covers span*2-1 columns: 1 for one slot, or 3 for two, taking in the second
        // slot's label column.
        m_grid->addWidget(control, m_row, m_col * 2 + 1, 1, span * 2 - 1);
        m_col += span;
    }
    // A long label on a line of its own, its control on the next one.
    void addBelow(const QString &label, QWidget *control)
    {
        // Moves to a fresh line only if the current one holds a control. The next add then starts
        // on a new line, because m_col is back to 0 on an advanced row.
        if (m_col > 0)
            ++m_row;
        auto *l = new QLabel(label, m_group);
        l->setBuddy(control);
        // The label and the control each span all four columns, so the call uses two rows.
        m_grid->addWidget(l, m_row++, 0, 1, 4);
        m_grid->addWidget(control, m_row++, 0, 1, 4);
        m_col = 0;
    }
    void addRow(QWidget *control)
    {
        if (m_col > 0)
            ++m_row;
        m_grid->addWidget(control, m_row, 0, 1, 4);
        ++m_row;
        m_col = 0;
    }

private:
    QGroupBox *m_group;
    QGridLayout *m_grid;
    int m_row = 0;
    int m_col = 0;
};

} // namespace

TFrmConfig::TFrmConfig(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmConfig"));
    SetCaption(QStringLiteral("Configurações do Programa - Tramela"));

    // ---- Dados da Farmácia
    GrpFarmacia = nomeia(new QGroupBox(QStringLiteral("Dados da Farmácia"), this), "GrpFarmacia");
    // The same CNPJ mask serves EdCNPJ_NFCe below.
    EdCNPJ = maskEdit(GrpFarmacia, "EdCNPJ", kMascaraCNPJ);
    EdRazaoSocial = edit(GrpFarmacia, "EdRazaoSocial", 65);
    EdNomeFantasia = edit(GrpFarmacia, "EdNomeFantasia", 65);
    EdRespLegal = edit(GrpFarmacia, "EdRespLegal", 65);
    Grade farmacia(GrpFarmacia);
    farmacia.add(QStringLiteral("CNPJ"), EdCNPJ);
    farmacia.add(QStringLiteral("Razão Social"), EdRazaoSocial);
    farmacia.add(QStringLiteral("Nome Fantasia"), EdNomeFantasia);
    farmacia.add(QStringLiteral("Reponsável Legal da Empresa"), EdRespLegal);

    // ---- Informações para Farmácia Popular
    GrpFarmaciaPopular
        = nomeia(new QGroupBox(QStringLiteral("Informações para Farmácia Popular"), this),
            "GrpFarmaciaPopular");
    EdUsuarioFP = maskEdit(GrpFarmaciaPopular, "EdUsuarioFP", QStringLiteral("99999999;0;_"));
    EdSenhaFP = edit(GrpFarmaciaPopular, "EdSenhaFP", 8);
    CbAmbiente = lista(GrpFarmaciaPopular, "CbAmbiente",
        {QStringLiteral("Homologação"), QStringLiteral("Produção")});
    CbVersaoWS
        = lista(GrpFarmaciaPopular, "CbVersaoWS", {QStringLiteral("4.0"), QStringLiteral("3.3")});
    cbEscanear_Receita = lista(
        GrpFarmaciaPopular, "cbEscanear_Receita", {QStringLiteral("Sim"), QStringLiteral("Não")});
    Grade fp(GrpFarmaciaPopular);
    fp.add(QStringLiteral("Usuário"), EdUsuarioFP);
    fp.add(QStringLiteral("Senha"), EdSenhaFP);
    fp.add(QStringLiteral("Ambiente FP"), CbAmbiente);
    fp.add(QStringLiteral("Versão WebService"), CbVersaoWS);
    fp.add(QStringLiteral("Escaneamento de Receitas"), cbEscanear_Receita);

    // ---- Fiscal printer
    GrpECF
        = nomeia(new QGroupBox(QStringLiteral("Configurações da Impressora Fiscal (ECF) - Vendas "
                                              "Farmácia Popular"),
                     this),
            "GrpECF");
    CbECF = lista(GrpECF, "CbECF", {});
    CbECF->setMinimumWidth(140);
    CbPortaECF = lista(GrpECF, "CbPortaECF", {});
    // Any other device or file may be typed (a relative name is a file in
    // the program folder), up to the width of the stored setting.
    CbPortaECF->setEditable(true);
    // NoInsert keeps a typed port out of the item list. It lives only in the edit text, which
    // currentText returns when saving.
    CbPortaECF->setInsertPolicy(QComboBox::NoInsert);
    CbPortaECF->lineEdit()->setMaxLength(20);
    CbPortaECF->setToolTip(QStringLiteral(
        "COM1 a COM9, uma impressora USB da lista ou o caminho de outro dispositivo ou arquivo"));
    CbBaudRate = lista(GrpECF, "CbBaudRate", {QStringLiteral("9600"), QStringLiteral("115200")});
    EdCodFP = maskEdit(GrpECF, "EdCodFP", QStringLiteral("99;0;_"));
    BitBtn1
        = nomeia(new QPushButton(QStringLiteral("Cadastrar Forma Pagamento"), GrpECF), "BitBtn1");
    BitBtn1->setAutoDefault(false);
    BitBtn1->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    EdMensagemCupom = edit(GrpECF, "EdMensagemCupom", 48);
    Grade ecf(GrpECF);
    ecf.add(QStringLiteral("Impressora Fiscal (ECF)"), CbECF);
    ecf.add(QStringLiteral("Porta ECF"), CbPortaECF);
    ecf.add(QStringLiteral("Baud Rate"), CbBaudRate);
    auto *forma = new QWidget(GrpECF);
    auto *formaLayout = new QHBoxLayout(forma);
    formaLayout->setContentsMargins(0, 0, 0, 0);
    formaLayout->addWidget(EdCodFP);
    formaLayout->addWidget(BitBtn1);
    ecf.add(QStringLiteral("Cód. Forma  Pagamento"), forma);
    ecf.addBelow(QStringLiteral("Mensagem Promocional no Cupom Fiscal (Rodapé)"), EdMensagemCupom);

    // ---- NFC-e
    GrpNFCe = nomeia(new QGroupBox(QStringLiteral("Informações para Nota Fiscal de Consumidor "
                                                  "Eletrônica (NFC-e)"),
                         this),
        "GrpNFCe");
    chkNFCe = nomeia(
        new QCheckBox(
            QStringLiteral("Imprimir Nota Fiscal de Consumidor Eletrônica (NFC-e)"), GrpNFCe),
        "chkNFCe");
    EdNUMSERIE_CERTIFICADO = edit(GrpNFCe, "EdNUMSERIE_CERTIFICADO", 100);
    btnBtCertificado = nomeia(new QPushButton(QStringLiteral("..."), GrpNFCe), "btnBtCertificado");
    btnBtCertificado->setAutoDefault(false);
    btnBtCertificado->setFixedWidth(32);
    btnBtCertificado->setToolTip(QStringLiteral("Selecionar o certificado digital"));
    EdtSenhaCertificado = edit(GrpNFCe, "EdtSenhaCertificado", 15);
    EdtSenhaCertificado->SetPasswordChar(QLatin1Char('*'));
    EdSERIE_NFCE = edit(GrpNFCe, "EdSERIE_NFCE", 5);
    EdtNOTA_NFCE = edit(GrpNFCe, "EdtNOTA_NFCE", 11);
    CbImpressoraCupom = nomeia(new QComboBox(GrpNFCe), "CbImpressoraCupom");
    CbImpressoraCupom->setEditable(true);
    CbImpressoraCupom->setInsertPolicy(QComboBox::NoInsert);
    CbImpressoraCupom->lineEdit()->setMaxLength(100);
    EdID_CSC = edit(GrpNFCe, "EdID_CSC", 10);
    EdCSC = edit(GrpNFCe, "EdCSC", 100);
    CbAmbienteNFCe = lista(
        GrpNFCe, "CbAmbienteNFCe", {QStringLiteral("Homologação"), QStringLiteral("Produção")});
    EdCNPJ_NFCe = maskEdit(GrpNFCe, "EdCNPJ_NFCe", kMascaraCNPJ);
    CbVersaoLayoutNFe
        = lista(GrpNFCe, "CbVersaoLayoutNFe", {QStringLiteral("ve310"), QStringLiteral("ve400")});
    Grade nfce(GrpNFCe);
    nfce.addRow(chkNFCe);
    auto *certificado = new QWidget(GrpNFCe);
    auto *certificadoLayout = new QHBoxLayout(certificado);
    certificadoLayout->setContentsMargins(0, 0, 0, 0);
    certificadoLayout->addWidget(EdNUMSERIE_CERTIFICADO, 1);
    certificadoLayout->addWidget(btnBtCertificado);
    nfce.add(QStringLiteral("Número de Série do Certificado"), certificado);
    nfce.add(QStringLiteral("Senha Certificado"), EdtSenhaCertificado);
    nfce.add(QStringLiteral("Série da NFC-e"), EdSERIE_NFCE);
    nfce.add(QStringLiteral("Número Nota NFC-e"), EdtNOTA_NFCE);
    nfce.add(QStringLiteral("Impressora para NFC-e"), CbImpressoraCupom);
    nfce.add(QStringLiteral("ID CSC (Token)"), EdID_CSC);
    nfce.add(QStringLiteral("Código CSC (Token)"), EdCSC);
    nfce.add(QStringLiteral("Ambiente NFC-e"), CbAmbienteNFCe);
    nfce.add(QStringLiteral("CNPJ Empresa para NFC-e"), EdCNPJ_NFCe);
    nfce.add(QStringLiteral("Versão Layout NF-e"), CbVersaoLayoutNFe);

    // ---- Text messages
    GrpSMS
        = nomeia(new QGroupBox(QStringLiteral("Informações para Controle de SMS"), this), "GrpSMS");
    edUsuarioSMS = edit(GrpSMS, "edUsuarioSMS", 10);
    edSenhaSMS = edit(GrpSMS, "edSenhaSMS", 20);
    Grade sms(GrpSMS);
    sms.add(QStringLiteral("Usuário"), edUsuarioSMS);
    sms.add(QStringLiteral("Senha"), edSenhaSMS);

    // ---- Bottom panel
    BtnOK = nomeia(new QPushButton(QStringLiteral("&OK"), this), "BtnOK");
    BtnOK->setAutoDefault(false);
    BtnCancelar = nomeia(new QPushButton(QStringLiteral("&Cancelar"), this), "BtnCancelar");
    BtnCancelar->setAutoDefault(false);
    SetCancelButton(BtnCancelar);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GrpFarmacia);
    layout->addWidget(GrpFarmaciaPopular);
    layout->addWidget(GrpECF);
    layout->addWidget(GrpNFCe);
    layout->addWidget(GrpSMS);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(BtnOK);
    botoes->addWidget(BtnCancelar);
    layout->addLayout(botoes);
    // The width is fixed at 860 and the height is what the layout asks for, set before
    // SetFixedBorder.
    resize(860, sizeHint().height());
    SetFixedBorder();

    // Tab order: group by group, top to bottom, as the table of controls.
    const QList<QWidget *> ordem
        = {EdCNPJ, EdRazaoSocial, EdNomeFantasia, EdRespLegal, EdUsuarioFP, EdSenhaFP, CbAmbiente,
            CbVersaoWS, cbEscanear_Receita, CbECF, CbPortaECF, CbBaudRate, EdCodFP, EdMensagemCupom,
            chkNFCe, EdNUMSERIE_CERTIFICADO, btnBtCertificado, EdtSenhaCertificado, EdSERIE_NFCE,
            EdtNOTA_NFCE, CbImpressoraCupom, EdID_CSC, EdCSC, CbAmbienteNFCe, EdCNPJ_NFCe,
            CbVersaoLayoutNFe, edUsuarioSMS, edSenhaSMS, BtnOK, BtnCancelar};
    // Each widget is chained to the one before it, so the list's order is the tab order; BitBtn1
    // is left out of it.
    for (int i = 1; i < ordem.size(); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    VekEnterTab1 = nomeia(new TVekEnterTab(this), "VekEnterTab1");
    VekEnterTab1->SetEnterAsTab(true);

    ui::On(BtnOK, &QPushButton::clicked, this, &TFrmConfig::BtnOKClick);
    ui::On(BtnCancelar, &QPushButton::clicked, this, &TFrmConfig::BtnCancelarClick);
    ui::On(BitBtn1, &QPushButton::clicked, this, &TFrmConfig::BitBtn1Click);
    ui::On(btnBtCertificado, &QPushButton::clicked, this, &TFrmConfig::btnBtCertificadoClick);
}

void TFrmConfig::FormShow()
{
    ui::CenterOnScreen(this);

    // The settings table, opened when no other window has.
    if (!Dm->TbConfig->Active())
        Dm->TbConfig->Open();

    // Installed printers, in the system's order.
    CbImpressoraCupom->clear();
    {
        // The print system may look for printers on the network first.
        ui::TWaitCursor ocupado;
        // The names are added in the order ImpressorasInstaladas returns them; the stored printer
        // is set later as edit text.
        CbImpressoraCupom->addItems(ImpressorasInstaladas());
    }

    // Settings files; the objects of an earlier show are released here.
    delete Dm->IniEnv;
    delete Dm->IniRet;
    Dm->IniEnv = new sys::TIniFile(sys::ProgramFolder() + QStringLiteral("/ENV.INI"));
    // IniRet is opened here but not read in this window.
    Dm->IniRet = new sys::TIniFile(sys::ProgramFolder() + QStringLiteral("/RET.INI"));
    // Kept in Dm->mUsuario and Dm->mSenha; the SMS edits below show the record's values instead.
    Dm->mUsuario
        = Dm->IniEnv->ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("Usuario"), QString());
    Dm->mSenha
        = Dm->IniEnv->ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("Senha"), QString());

    // The pharmacy's identity.
    EdCNPJ->SetText(TextoConfig(Dm->TbConfigCNPJ_Farmacia));
    EdRazaoSocial->SetText(TextoConfig(Dm->TbConfigRazao_Social_Farmacia));
    EdNomeFantasia->SetText(TextoConfig(Dm->TbConfigNome_Fantasia));
    EdRespLegal->SetText(TextoConfig(Dm->TbConfigResponsavel_Legal));

    // The programme's environment; an unknown value selects nothing.
    CbAmbiente->setCurrentIndex(-1);
    CbAmbiente->setEnabled(true);
    const QString ambiente = TextoConfig(Dm->TbConfigAmbiente);
    if (ambiente == QStringLiteral("Homologação"))
        CbAmbiente->setCurrentIndex(0);
    else if (ambiente == QStringLiteral("Produção"))
        CbAmbiente->setCurrentIndex(1);

    // The pharmacy's credentials at the programme.
    EdUsuarioFP->SetText(TextoConfig(Dm->TbConfigUsuario_FP));
    EdSenhaFP->SetText(TextoConfig(Dm->TbConfigSenha_FP));

    // The only comparison that ignores case.
    cbEscanear_Receita->setCurrentIndex(
        TextoConfig(Dm->tbConfigEscanear_Receita).toUpper() == QStringLiteral("S") ? 0 : 1);

    // From the settings record, not from ENV.INI.
    edUsuarioSMS->SetText(TextoConfig(Dm->TbConfigUsuarioSMS));
    edSenhaSMS->SetText(TextoConfig(Dm->TbConfigSenhaSMS));

    // The fiscal printer models, the stored one selected by its exact name.
    CbECF->clear();
    CbECF->addItems({QStringLiteral("Bematech"), QStringLiteral("Daruma"), QStringLiteral("Epson"),
        QStringLiteral("Elgin"), QStringLiteral("Sweda"), QStringLiteral("Não Fiscal")});
    CbECF->setCurrentIndex(-1);
    // findText gives -1 for a model not in the list, so nothing is selected; "bematech" in
    // lowercase fails the case-sensitive match.
    CbECF->setCurrentIndex(CbECF->findText(
        TextoConfig(Dm->TbConfigModelo_ECF), Qt::MatchExactly | Qt::MatchCaseSensitive));

    // The sale's document: NFC-e only for "S".
    chkNFCe->setChecked(TextoConfig(Dm->TbConfigImprimir_Cupom_Eletronico) == QStringLiteral("S"));

    // A printer that is not installed is still shown as stored.
    EdNUMSERIE_CERTIFICADO->SetText(TextoConfig(Dm->TbConfigNUMSERIE_CERTIFICADO));
    EdtSenhaCertificado->SetText(TextoConfig(Dm->TbConfigSENHA_CERTIFICADO));
    EdSERIE_NFCE->SetText(TextoConfig(Dm->TbConfigSERIE_NFCE));
    EdtNOTA_NFCE->SetText(TextoConfig(Dm->TbConfigNOTA_NFCE));
    CbImpressoraCupom->setEditText(TextoConfig(Dm->TbConfigIMPRESSORA_CUPOM));
    EdID_CSC->SetText(TextoConfig(Dm->TbConfigID_CSC));
    EdCSC->SetText(TextoConfig(Dm->TbConfigCSC));

    // The printer ports: COM1 to COM9, then the devices present.
    CbPortaECF->clear();
    for (int i = 1; i <= 9; ++i)
        CbPortaECF->addItem(QStringLiteral("COM%1").arg(i));
    CbPortaECF->addItems(PortasInstaladas());
    // The list is rebuilt on each show, so a port no longer present disappears unless it is the
    // stored one.
    CbPortaECF->setCurrentIndex(-1);
    // A port typed earlier is shown as stored, so saving again keeps it.
    const QString porta = TextoConfig(Dm->TbConfigPorta_ECF);
    const int indicePorta = CbPortaECF->findText(porta, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Example: a stored "COM3" selects item 2; a stored "ecf.txt" is not in the list and becomes
    // the edit text.
    if (indicePorta >= 0)
        CbPortaECF->setCurrentIndex(indicePorta);
    else
        CbPortaECF->setEditText(porta);

    // The coupon's payment form and message.
    EdCodFP->SetText(TextoConfig(Dm->TbConfigForma_PG_ECF));
    EdMensagemCupom->SetText(TextoConfig(Dm->TbConfigMensagem_Cupom));

    // Any other value leaves the selection as it was.
    const QString ambienteNFCe = TextoConfig(Dm->TbConfigAmbiente_NFCe);
    if (ambienteNFCe == QStringLiteral("Homologação"))
        CbAmbienteNFCe->setCurrentIndex(0);
    else if (ambienteNFCe == QStringLiteral("Produção"))
        CbAmbienteNFCe->setCurrentIndex(1);

    // Baud rate: anything but 9600 (or nothing) is the second choice.
    const int baud = Dm->TbConfigBaud_Rate_ECF->AsInteger();
    // Example: 115200 selects index 1. A stored 4800 also selects 115200, and saving would then
    // write 115200.
    CbBaudRate->setCurrentIndex(baud == 0 || baud == 9600 ? 0 : 1);

    // The NFC-e issuer's CNPJ.
    EdCNPJ_NFCe->SetText(TextoConfig(Dm->TbConfigCNPJ_NFCe));

    // The NF-e layout; nothing stored means 3.10.
    const QString layout = TextoConfig(Dm->TbConfigVersao_Layout_NFe);
    // Example: "ve400" or any other text selects index 1, so an unknown layout is saved back as
    // ve400.
    CbVersaoLayoutNFe->setCurrentIndex(
        layout.isEmpty() || layout == QStringLiteral("ve310") ? 0 : 1);

    // The service version; nothing stored means 4.0.
    const QString versao = TextoConfig(Dm->TbConfigVersao_WS);
    // Likewise "3.3" and any other text select 3.3, and saving writes "3.3".
    CbVersaoWS->setCurrentIndex(versao.isEmpty() || versao == QStringLiteral("4.0") ? 0 : 1);

    EdCNPJ->setFocus();
}

void TFrmConfig::GravaConfig()
{
    // Every field write runs inside the lambda passed to GravaRegistroConfig.
    GravaRegistroConfig([this] {
        Dm->TbConfigCNPJ_Farmacia->SetAsString(EdCNPJ->Text());
        Dm->TbConfigRazao_Social_Farmacia->SetAsString(EdRazaoSocial->Text());
        Dm->TbConfigNome_Fantasia->SetAsString(EdNomeFantasia->Text());
        Dm->TbConfigUsuario_FP->SetAsString(EdUsuarioFP->Text());
        Dm->TbConfigSenha_FP->SetAsString(EdSenhaFP->Text());

        // currentText is empty when nothing is selected, so an unknown environment loaded by
        // FormShow is saved as empty text.
        Dm->TbConfigAmbiente->SetAsString(CbAmbiente->currentText());
        Dm->TbConfigModelo_ECF->SetAsString(CbECF->currentText());
        // For an editable combo, currentText is the edit text, so a typed port is saved as typed.
        Dm->TbConfigPorta_ECF->SetAsString(CbPortaECF->currentText());

        Dm->TbConfigForma_PG_ECF->SetAsString(EdCodFP->Text());

        // "Sim" gives "S" and "Não" gives "N", the form FormShow reads back.
        Dm->tbConfigEscanear_Receita->SetAsString(
            cbEscanear_Receita->currentText().toUpper().left(1));

        Dm->TbConfigMensagem_Cupom->SetAsString(EdMensagemCupom->Text());
        Dm->TbConfigResponsavel_Legal->SetAsString(EdRespLegal->Text());

        Dm->TbConfigImprimir_Cupom_Eletronico->SetAsString(
            chkNFCe->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));

        Dm->TbConfigNUMSERIE_CERTIFICADO->SetAsString(EdNUMSERIE_CERTIFICADO->Text());
        Dm->TbConfigSENHA_CERTIFICADO->SetAsString(EdtSenhaCertificado->Text());
        Dm->TbConfigSERIE_NFCE->SetAsString(EdSERIE_NFCE->Text());
        // Not trimmed for the empty test, so a text that trims to nothing reaches the conversion
        // and fails.
        const QString nota = EdtNOTA_NFCE->Text();
        if (nota.isEmpty()) {
            Dm->TbConfigNOTA_NFCE->Clear();
        } else {
            bool ok = false;
            const int numero = nota.trimmed().toInt(&ok);
            // Example: " 15 " trims and converts to 15, while "12a" fails. The throw leaves the
            // lambda here, so the fields below are not written by this call.
            if (!ok)
                throw sys::Exception(QStringLiteral(
                    "\"%1\" não é um número inteiro válido para o Número Nota NFC-e.")
                                         .arg(nota));
            Dm->TbConfigNOTA_NFCE->SetAsInteger(numero);
        }

        Dm->TbConfigIMPRESSORA_CUPOM->SetAsString(CbImpressoraCupom->currentText());
        Dm->TbConfigID_CSC->SetAsString(EdID_CSC->Text());
        Dm->TbConfigCSC->SetAsString(EdCSC->Text());
        // The SMS user and password go to the record here and to ENV.INI in gravaEnvIni.
        Dm->TbConfigUsuarioSMS->SetAsString(edUsuarioSMS->Text());
        Dm->TbConfigSenhaSMS->SetAsString(edSenhaSMS->Text());

        Dm->TbConfigAmbiente_NFCe->SetAsString(CbAmbienteNFCe->currentText());
        // An empty selection converts to 0, which FormShow shows as 9600.
        Dm->TbConfigBaud_Rate_ECF->SetAsInteger(CbBaudRate->currentText().toInt());

        Dm->TbConfigCNPJ_NFCe->SetAsString(EdCNPJ_NFCe->Text());
        Dm->TbConfigVersao_Layout_NFe->SetAsString(CbVersaoLayoutNFe->currentText());
        Dm->TbConfigVersao_WS->SetAsString(CbVersaoWS->currentText());
    });
}

void TFrmConfig::gravaEnvIni()
{
    delete Dm->IniEnv;
    // The object FormShow opened is replaced by a new one on the same file before writing.
    Dm->IniEnv = new sys::TIniFile(sys::ProgramFolder() + QStringLiteral("/ENV.INI"));
    try {
        Dm->IniEnv->WriteString(
            QStringLiteral("EnviaSMS"), QStringLiteral("Usuario"), edUsuarioSMS->Text());
        Dm->IniEnv->WriteString(
            QStringLiteral("EnviaSMS"), QStringLiteral("Senha"), edSenhaSMS->Text());
    } catch (...) {
        // On a failing write, the object is released and the pointer nulled before rethrowing, so
        // Dm->IniEnv never points at a deleted object.
        delete Dm->IniEnv;
        Dm->IniEnv = nullptr;
        throw;
    }
    // Released after the two writes; the next show opens a new one.
    delete Dm->IniEnv;
    // From here until the next FormShow, code that reads Dm->IniEnv finds it null.
    Dm->IniEnv = nullptr;
}

void TFrmConfig::BtnOKClick()
{
    // If saving throws, the message, the ENV.INI write and the ending do not happen.
    GravaConfig();
    ui::ShowMessage(kReinicie);
    gravaEnvIni();
    // Ends the program only after the record and ENV.INI have both been written.
    EncerraAplicacao();
}

void TFrmConfig::FormClose()
{
    // Writes the SMS edits to ENV.INI apart from GravaConfig, so they reach the file even when the
    // record was not saved.
    gravaEnvIni();
}

void TFrmConfig::BtnCancelarClick()
{
    Close();
}

void TFrmConfig::btnBtCertificadoClick()
{
    // The returned value replaces the serial text as it is; the typed certificate password is
    // passed along to the selection.
    EdNUMSERIE_CERTIFICADO->SetText(nfe::SelecionarCertificado(EdtSenhaCertificado->Text(), this));
}

void TFrmConfig::BitBtn1Click()
{
    // Saved at once, without the restart message: the printer is
    // programmed with the settings just typed.
    GravaConfig();
    // Opens only after GravaConfig returns; a failed save throws before this window appears.
    FrmProgFormaPG->ShowModal();
    if (ui::Confirm(
            QStringLiteral("Imprimir Leitura X para verificar as novas configurações na ECF?"))) {
        // ConfiguraECF runs before Ativar, so the settings just saved are applied before the X
        // reading; Desativar follows it.
        Dm->ConfiguraECF();
        Dm->ECF->Ativar();
        Dm->ECF->LeituraX();
        Dm->ECF->Desativar();
    }
}
