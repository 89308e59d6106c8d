#pragma once
// The prescription scanner: images filed under the authorisation number.
#include "imagearchive/ScannerImagens.h"

class TfrmPrincipalScanner : public TScannerImagens
{
    Q_OBJECT
public:
    explicit TfrmPrincipalScanner(QWidget *parent = nullptr);

protected:
    QString NumeroDoFiltro() const override;
    void MostraNomeImagem() override;
    void AtualizaLista() override;
};

extern TfrmPrincipalScanner *frmPrincipalScanner;
