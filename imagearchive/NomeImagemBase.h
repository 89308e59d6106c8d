#pragma once
// The naming dialog shown at every filing: it states the key the image
// will be filed under and settles, with the operator, whether the image is
// added to the key's images or replaces one of them. It writes nothing
// itself; the scanner files after it has closed.
#include "imagearchive/ArquivoImagens.h"
#include "platform/ui/Form.h"

class QLabel;
class QPushButton;
class QCloseEvent;
class TScannerImagens;

namespace ui {
class TMaskEdit;
}

class TNomeImagemBase : public ui::TForm
{
    Q_OBJECT
public:
    TNomeImagemBase(const imagens::Familia &familia, QWidget *parent = nullptr);

    // The scanner this dialog answers (set before it is shown).
    void SetScanner(TScannerImagens *scanner) { m_scanner = scanner; }
    TScannerImagens *Scanner() const { return m_scanner; }

    QWidget *pnl1;
    QLabel *Lb1;
    QPushButton *btnSalvar;
    QPushButton *btnCancelar;

    // The key field (edtAutorizacaoImagem / edtCPFImagem).
    ui::TMaskEdit *CampoNumero() const { return m_numero; }
    bool Cancelado() const { return xCancelado; }

    void btnSalvarClick();
    void btnCancelarClick();

protected:
    void FormShow() override;
    void FormCloseQuery(bool &canClose) override;
    void closeEvent(QCloseEvent *event) override;

    ui::TMaskEdit *m_numero;

private:
    const imagens::Familia &m_familia;
    TScannerImagens *m_scanner = nullptr;
    QString xDirAux;
    bool xCancelado = false;
};
