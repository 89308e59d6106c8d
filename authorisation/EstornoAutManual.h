#pragma once
// Manual reversal: reverses at the programme's service an authorisation
// the program holds no row for (the coupon was cancelled before the sale
// was stored). The operator types what the programme's site shows; only
// the service's answer is shown, no table is written.
#include "platform/ui/Form.h"

#include <array>

class QPushButton;

namespace ui {
class TEdit;
class TMaskEdit;
class TMemo;
} // namespace ui

class TFrmEstornoManual : public ui::TForm
{
    Q_OBJECT
public:
    static constexpr int kPares = 10;

    explicit TFrmEstornoManual(QWidget *parent = nullptr);
    ~TFrmEstornoManual() override;

    ui::TMemo *Memo1; // the note on when to use this window
    ui::TMaskEdit *EdAutorizacao;
    ui::TEdit *EdEAN, *EdEAN2, *EdEAN3, *EdEAN4, *EdEAN5, *EdEAN6, *EdEAN7, *EdEAN8, *EdEAN9,
        *EdEAN10;
    ui::TEdit *EdQtAut, *EdQtAut2, *EdQtAut3, *EdQtAut4, *EdQtAut5, *EdQtAut6, *EdQtAut7,
        *EdQtAut8, *EdQtAut9, *EdQtAut10;
    ui::TMaskEdit *EdCPFVendedor;
    ui::TEdit *EdSenhaVendedor;
    QPushButton *BitBtn4; // reverse
    QPushButton *BitBtn1; // close

    // The EAN and quantity edits of pair `n` (1 to 10).
    ui::TEdit *EAN(int n) const { return m_ean.at(n - 1); }
    ui::TEdit *QtAut(int n) const { return m_qtAut.at(n - 1); }

    // ---- handlers ----
    void BitBtn4Click();
    void BitBtn1Click();

protected:
    void FormShow() override;

private:
    void montaTela();

    std::array<ui::TEdit *, kPares> m_ean {};
    std::array<ui::TEdit *, kPares> m_qtAut {};
};

extern TFrmEstornoManual *FrmEstornoManual;
