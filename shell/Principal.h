#pragma once
// The main window: menu, tool bar and status bar from which every function
// of the program is reached.
#include "platform/ui/Form.h"

#include <QIcon>
#include <QString>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QToolButton;
class QWidget;
namespace ui {
class TwwIntl;
}

// The program's version text ("3.0.39"), made when the main window is
// created; empty when the program file carries no version.
extern QString VersaoExecutavel;

// Version text (major.minor.release) of a program file; empty when the file
// has no version record.
QString VersaoArquivo(const QString &fileName);

// Endpoint of the authorisation service and environment text for the
// settings `Ambiente` and `Versao_WS`. `endpoint` is empty when the client
// keeps its settings; `ambiente` is empty when the status bar is not set.
struct EscolhaEndpoint
{
    QString endpoint;
    QString ambiente;
};
EscolhaEndpoint EscolheEndpoint(const QString &ambiente, const QString &versaoWS);

class TFrmPrincipal : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmPrincipal(QWidget *parent = nullptr);

    // Menu and tool bar.
    QMenuBar *MainMenu1 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QWidget *Panel2 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *LblNomeFarmacia = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel0 = nullptr; // panel 0 of the status bar
    // The grid pack's Portuguese texts (locate and filter dialogs, date
    // pickers), connected for the whole program.
    ui::TwwIntl *wwIntl1 = nullptr;

    QAction *Pacientes1 = nullptr, *Mdicos1 = nullptr, *Vendedores1 = nullptr,
            *Medicamentos1 = nullptr, *Sair1 = nullptr;
    QAction *FazerAutorizaoFarmciaPopular1 = nullptr, *ConsultaAutorizaes1 = nullptr,
            *EstornodeAutorizaes1 = nullptr;
    QAction *Autorizaes1 = nullptr;
    QAction *AmbientedePRODUOFarmciaPopular1 = nullptr,
            *AmbientedeHOMOLOGAOFarmciaPopular1 = nullptr,
            *InformaesFarmciaPopularMinistriodaSade1 = nullptr,
            *InformaesFarmciaPopularCaixaFederal1 = nullptr, *TramelaQuorvelInformtica1 = nullptr;
    QAction *ConfiguraesdoPrograma1 = nullptr, *mniCadastrodaFarmcia1 = nullptr,
            *IdentificaoTerminal1 = nullptr, *EstadodaECF1 = nullptr,
            *ProgramarFormadePagamento1 = nullptr, *ConsultaFormasdePagamento1 = nullptr,
            *ImprimirLeituraX1 = nullptr, *ImprimirReduoZ1 = nullptr, *EstornoManual1 = nullptr,
            *CpiadeSegurana1 = nullptr, *RestauraodeCpia1 = nullptr, *SuporteRemoto1 = nullptr,
            *ReorganizarBancodeDados1 = nullptr, *AtualizarBancodeDados1 = nullptr;
    QMenu *UtilitriosECF1 = nullptr;
    QAction *ermoseCondiesdeUsodoPrograma1 = nullptr;
    QAction *Sobre1 = nullptr, *ManualdoTramela1 = nullptr;
    QToolButton *ToolButton1 = nullptr, *ToolButton2 = nullptr, *ToolButton4 = nullptr,
                *ToolButton3 = nullptr, *ToolButton5 = nullptr, *ToolButton7 = nullptr,
                *ToolButton6 = nullptr, *ToolButton8 = nullptr;

    // Creation and first show.
    void FormCreate();
    void FormShow() override;

    // Commands.
    void Pacientes1Click();
    void Mdicos1Click();
    void Vendedores1Click();
    void Medicamentos1Click();
    void Sair1Click();
    void FazerAutorizaoFarmciaPopular1Click();
    void ConsultaAutorizaes1Click();
    void EstornodeAutorizaes1Click();
    void Autorizaes1Click();
    void AmbientedePRODUOFarmciaPopular1Click();
    void AmbientedeHOMOLOGAOFarmciaPopular1Click();
    void InformaesFarmciaPopularMinistriodaSade1Click();
    void InformaesFarmciaPopularCaixaFederal1Click();
    void TramelaQuorvelInformtica1Click();
    void ConfiguraesdoPrograma1Click();
    void mniCadastrodaFarmcia1Click();
    void IdentificaoTerminal1Click();
    void EstadodaECF1Click();
    void ProgramarFormadePagamento1Click();
    void ConsultaFormasdePagamento1Click();
    void ImprimirLeituraX1Click();
    void ImprimirReduoZ1Click();
    void EstornoManual1Click();
    void CpiadeSegurana1Click();
    void RestauraodeCpia1Click();
    void SuporteRemoto1Click();
    void ReorganizarBancodeDados1Click();
    void AtualizarBancodeDados1Click();
    void ermoseCondiesdeUsodoPrograma1Click();
    void Sobre1Click();
    void ManualdoTramela1Click();
    void ToolButton6Click();
    void ToolButton8Click();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildMenu();
    void buildToolBar();
    QAction *addItem(QMenu *menu, const QString &caption, const QString &name,
                     void (TFrmPrincipal::*handler)());
    QToolButton *addButton(const QString &name, const QString &hint, const QString &picture,
                           void (TFrmPrincipal::*handler)());
    // The panel's colour, from the palette in force.
    void aplicaCorPainel();
    void aplicaImagensMenu();
    // The tool bar's pictures again, in the colours of the palette in force.
    void aplicaImagensBarra();
    static QIcon Imagem(const QString &name);
    void leituraOuReducao(bool reducao);
    void openPage(const QString &address);
};

extern TFrmPrincipal *FrmPrincipal;
