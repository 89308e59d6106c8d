#pragma once
// List window of the patients' register, with two more commands: a text
// message to the current patient and the patient's document images.
#include "records/MntBase.h"

class TFrmMntPacientes : public TFrmMntBase
{
    Q_OBJECT
public:
    explicit TFrmMntPacientes(QWidget *parent = nullptr);

    QPushButton *BitBtn9; // "&SMS"
    QPushButton *BtnEscanear; // "Es&canear"

    void BitBtn9Click();
    void BtnEscanearClick();
};

extern TFrmMntPacientes *FrmMntPacientes;

// Said where a window of the program is not part of this build yet.
QString TextoJanelaIndisponivel(const QString &janela);
