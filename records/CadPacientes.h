#pragma once
// Edit window of the patients' register: the CPF checked by its check
// digits, and the mobile number typed under a mask and stored as digits.
#include "records/CadBase.h"

class TFrmCadPacientes : public TFrmCadBase
{
    Q_OBJECT
public:
    explicit TFrmCadPacientes(QWidget *parent = nullptr);

    ui::TMaskEdit *EdCPF;
    ui::TMaskEdit *EdNome;
    ui::TMaskEdit *EdUF;
    ui::TMaskEdit *edTelefoneCel;

    void EdCPFExit() { ChaveExit(); }
    void edTelefoneCelEnter();

    // The two masks of the mobile edit and their empty pictures.
    static const QString kMascaraNoveDigitos;
    static const QString kMascaraOitoDigitos;
    static const QString kVazioNoveDigitos;
    static const QString kVazioOitoDigitos;
    // True for the state codes whose mobile numbers have had nine digits
    // since before the whole country moved to nine.
    static bool UFCelularNoveDigitos(const QString &uf);
    // The mask a mobile number is shown under: a 10-digit number (typed
    // before every mobile had nine digits) under the eight-digit mask, an
    // empty or 11-digit one under the nine-digit mask, any other length by
    // the state.
    static bool MostraNoveDigitos(const QString &digitos, const QString &uf);
    // The edit text of stored digits under either mask.
    static QString TextoCelular(const QString &digitos, bool noveDigitos);

protected:
    void MostraCelular(int tag) override;
    QString TextoCelular() const override;

private:
    void escolheMascara(bool noveDigitos);
    void aoEditarCelular();
};

extern TFrmCadPacientes *FrmCadPacientes;
