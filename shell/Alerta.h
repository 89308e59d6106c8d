#pragma once
// Alert window: a small always-on-top box with a message in bold blue on
// pale yellow. The caller creates one per alert, adds the text to mMsgm,
// places it, shows it (not modally), then closes and frees it.
#include "platform/ui/Form.h"

namespace ui {
class TMemo;
}

class TfrmAlerta : public ui::TForm
{
    Q_OBJECT
public:
    explicit TfrmAlerta(QWidget *AOwner = nullptr);

    ui::TMemo *mMsgm;

protected:
    void FormShow() override;
};

// The alert being shown; empty otherwise (set and cleared by the caller).
extern TfrmAlerta *frmAlerta;
