#pragma once
// Terms-of-use window.
#include "platform/ui/Form.h"

class QPushButton;
namespace ui {
class TMemo;
}

class TFrmTermosUso : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmTermosUso(QWidget *parent = nullptr);

    ui::TMemo *Memo1;
    QPushButton *BtnFechar;

    // The terms shown in the memo.
    static QString Texto();

private:
    void BtnFecharClick();
};

extern TFrmTermosUso *FrmTermosUso;
