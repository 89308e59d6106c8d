#pragma once
// Lists the payment forms the fiscal printer holds, with their indexes, so
// the operator can enter the right index in the settings.
#include "platform/ui/Form.h"

#include <QPushButton>

namespace ui {
class TMemo;
}

class TFrmConsFormaPgtoECF : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmConsFormaPgtoECF(QWidget *parent = nullptr);

    ui::TMemo *Memo1;
    QPushButton *BitBtn1;

    void BitBtn1Click();

protected:
    void FormShow() override;
};

extern TFrmConsFormaPgtoECF *FrmConsFormaPgtoECF;
