#pragma once
// The personal-document image list of one CPF: besides the list, a right
// click deletes an image (row and file) and the patient's CPF follows the
// grid onto the clipboard.
#include "imagearchive/ConsImgBase.h"
#include "platform/db/DataSet.h"

class TFrmConsImgDoc : public TConsImgBase
{
    Q_OBJECT
public:
    explicit TFrmConsImgDoc(QWidget *parent = nullptr);

    // Set by the opener: the CPF in its key form (ddd.ddd.ddd-dd).
    QString xNro_CPF_Img;

    void dbgImagensMouseDown();
    void dbgImagensCellChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QString NumeroDaLista() const override;
    QString NumeroNovoEscaneamento() const override;
    int SequenciaNovoEscaneamento() override;
    TScannerImagens *Scanner() const override;
    void AntesDoScanner() override;
    void DepoisDoScanner() override;

private:
    db::TBookmark m_marca;
};

extern TFrmConsImgDoc *FrmConsImgDoc;
