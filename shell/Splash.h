#pragma once
// Splash window shown while the program starts.
#include "platform/ui/Form.h"

class QFrame;
class QLabel;

class TFrmSplash : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget *parent = nullptr);

    // Shows the window and paints it at once (start-up blocks the event
    // loop until the other windows exist).
    void ShowAndPaint();

    QFrame *Panel1;
    QLabel *Image1;
    QLabel *Label1;
};
