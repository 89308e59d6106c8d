#pragma once
// About window: the product's picture, the maker's credits and the legal
// notice.
#include "platform/ui/Form.h"

class QLabel;
class QPushButton;
namespace ui {
class TMemo;
}

class TFrmSobre : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmSobre(QWidget *parent = nullptr);

    QLabel *Image1;
    ui::TMemo *Memo1;
    QPushButton *BitBtn1;

    // The text of the memo.
    static QString Texto();

private:
    void BitBtn1Click();
};

extern TFrmSobre *FrmSobre;
