#pragma once
// The personal-document scanner: images filed under the patient's CPF.
#include "imagearchive/ScannerImagens.h"

class TfrmPrincipalScannerDoc : public TScannerImagens
{
    Q_OBJECT
public:
    explicit TfrmPrincipalScannerDoc(QWidget *parent = nullptr);

    // The key chosen in the naming dialog (the shared field under this
    // family's name).
    QString &xEdtNumCPF = xEdtNumAut;

protected:
    QString NumeroDoFiltro() const override;
    void MostraNomeImagem() override;
    void AtualizaLista() override;
};

extern TfrmPrincipalScannerDoc *frmPrincipalScannerDoc;
