#pragma once
// The image list of one key: the archived images of an authorisation
// (prescriptions) or of a CPF (documents), from which the scanner window
// opens on the chosen image or for a new scan.
#include "imagearchive/ArquivoImagens.h"
#include "platform/ui/Form.h"

class QLabel;
class QPushButton;
class TScannerImagens;

namespace ui {
class TDBGrid;
}

class TConsImgBase : public ui::TForm
{
    Q_OBJECT
public:
    TConsImgBase(const imagens::Familia &familia, QWidget *parent = nullptr);

    QWidget *pnl1;
    QLabel *lbl1;
    QWidget *pnl2;
    QPushButton *btn_Imagens_Receitas;
    ui::TDBGrid *dbgImagens;

    // The sequence handed to the scanner for a new scan.
    int xSequencia_Img = 0;

    void btn_Imagens_ReceitasClick();
    void dbgImagensDblClick();

    // Title of the separate scanning program's window.
    static QString TituloProgramaEscaneamento() { return QStringLiteral("VekScanner"); }

protected:
    void FormShow() override;
    void FormCloseQuery(bool &canClose) override;
    void FormClose() override;

    // The key of the list (the filter in FormShow).
    virtual QString NumeroDaLista() const = 0;
    // xPar1 of a new scan, and xPar2 from xSequencia_Img.
    virtual QString NumeroNovoEscaneamento() const = 0;
    virtual int SequenciaNovoEscaneamento() = 0;
    virtual TScannerImagens *Scanner() const = 0;
    // Around the scanner's showing (the document list keeps its row).
    virtual void AntesDoScanner() { }
    virtual void DepoisDoScanner() { }

    QString NumeroAutorizacaoAtual() const;
    const imagens::Familia &m_familia;
};
