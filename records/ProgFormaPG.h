#pragma once
// Programs a new payment form into the fiscal printer (the printer picks
// the slot; linked coupons allowed), so the sale can be paid with it.
#include "platform/ui/Form.h"

#include <QLabel>
#include <QPushButton>

namespace ui {
class TEdit;
}
class TVekEnterTab;

class TFrmProgFormaPG : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmProgFormaPG(QWidget *parent = nullptr);

    QLabel *Label1;
    ui::TEdit *EdForma;
    QPushButton *OK;
    QPushButton *BitBtn1;
    TVekEnterTab *VekEnterTab1;

    void OKClick();
    void BitBtn1Click();
};

extern TFrmProgFormaPG *FrmProgFormaPG;
