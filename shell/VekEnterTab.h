#pragma once
// Makes Enter act like Tab on a data-entry form: it moves the focus to the
// next tab stop, or presses the focused button. Placed on the form as a
// component owned by it; it takes over the form's key preview and key-press
// handler and passes every key on to the handler the form had before.
#include "platform/ui/Form.h"

#include <QObject>

class TVekEnterTab : public QObject
{
    Q_OBJECT
public:
    // `AOwner` must be a ui::TForm; anything else raises sys::Exception
    // before the component exists.
    explicit TVekEnterTab(QObject *AOwner);
    ~TVekEnterTab() override;

    bool EnterAsTab() const { return FEnterAsTab; }
    void SetEnterAsTab(bool Value);

    // Enter on a focused button-like control (push button, check box, radio
    // button) presses it instead of moving on.
    bool AllowDefault() const { return FAllowDefault; }
    void SetAllowDefault(bool Value) { FAllowDefault = Value; }

    // The key-press handler installed on the owner form.
    void DoEnterAsTab(QObject *Sender, QChar &Key);

private:
    static QObject *checkedOwner(QObject *owner);
    ui::TForm *form() const;

    bool FAllowDefault = true;
    bool FEnterAsTab = false;
    bool FOldKeyPreview = false;
    ui::KeyPressHandler FOldOnKeyPress;
};
