/*
 * Builds the fixed-size About dialog: the product picture on the left, a read-only memo filled
 * from Texto on the right, and an OK button that closes the window. Texto is static, so the text
 * can be read without creating the window.
 */
#include "shell/Sobre.h"

#include "platform/ui/Fonts.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Placement.h"
#include "shell/ImagemProduto.h"

#include <QLabel>
#include <QPushButton>

// Made and destroyed by CriaJanelas and DestroiJanelas, like the program's other long-lived
// windows.
TFrmSobre *FrmSobre = nullptr;

QString TFrmSobre::Texto()
{
    return QStringLiteral(
        "Tramela\n"
        "Autorizações do Programa Farmácia Popular do Brasil no balcão da farmácia: "
        "pré-autorização, venda com cupom fiscal ou NFC-e, confirmação e estorno.\n"
        "\n"
        "Desenvolvido por Quorvel Informática.\n"
        "Dúvidas e suporte técnico: Quorvel Informática.\n"
        "\n"
        "Aviso legal: este programa de computador é protegido pela legislação brasileira de "
        "propriedade intelectual de programas de computador e de direitos autorais (Leis "
        "nº 9.609 e nº 9.610, de 19 de fevereiro de 1998). A reprodução, a distribuição ou a "
        "modificação não autorizadas deste programa, no todo ou em parte, sujeitam o infrator "
        "às sanções civis e penais previstas em lei.");
}

TFrmSobre::TFrmSobre(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmSobre"));
    SetCaption(QStringLiteral("Sobre o Tramela"));
    // A dialog frame with a title and a close button only, so the fixed layout below cannot be
    // minimised or maximised.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(ui::FormFont(11));
    setFixedSize(492, 264);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The label scales the pixmap to its own 193×248 box, and ImagemProduto is asked for that same
    // size.
    Image1->setGeometry(8, 8, 193, 248);
    Image1->setScaledContents(true);
    Image1->setPixmap(ImagemProduto(QSize(193, 248)));

    Memo1 = new ui::TMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(209, 8, 275, 209);
    Memo1->setReadOnly(true);
    // A read-only memo is left out of the tab order, so Tab and Enter go straight to the OK
    // button.
    Memo1->SetTabStop(false);
    Memo1->SetText(Texto());

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(384, 225, 100, 31);
    ui::On(BitBtn1, &QPushButton::clicked, this, &TFrmSobre::BitBtn1Click);

    ui::CenterOnScreen(this);
}

void TFrmSobre::BitBtn1Click()
{
    Close();
}
