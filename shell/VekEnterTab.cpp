#include "shell/VekEnterTab.h"

#include "platform/sys/Exception.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>

QObject *TVekEnterTab::checkedOwner(QObject *owner)
{
    if (!qobject_cast<ui::TForm *>(owner))
        throw sys::Exception(
            QStringLiteral("\"Owner\" do componente VekEnterTab deve ser do tipo TForm"));
    return owner;
}

TVekEnterTab::TVekEnterTab(QObject *AOwner)
    : QObject(checkedOwner(AOwner))
{
    FOldKeyPreview = form()->KeyPreview();
    FOldOnKeyPress = form()->OnKeyPress();
}

TVekEnterTab::~TVekEnterTab()
{
    ui::TForm *owner = form();
    if (owner && !ui::IsFormDestroying(owner)) {
        owner->SetKeyPreview(FOldKeyPreview);
        owner->SetOnKeyPress(FOldOnKeyPress);
    }
}

ui::TForm *TVekEnterTab::form() const
{
    QObject *owner = parent();
    if (!owner || ui::IsFormDestroying(owner))
        return nullptr;
    return static_cast<ui::TForm *>(owner);
}

void TVekEnterTab::SetEnterAsTab(bool Value)
{
    if (Value == FEnterAsTab)
        return;
    if (ui::TForm *owner = form()) {
        if (Value) {
            owner->SetKeyPreview(true);
            owner->SetOnKeyPress(
                [this](QObject *sender, QChar &key) { DoEnterAsTab(sender, key); });
        } else {
            owner->SetKeyPreview(FOldKeyPreview);
            owner->SetOnKeyPress(FOldOnKeyPress);
        }
    }
    FEnterAsTab = Value;
}

void TVekEnterTab::DoEnterAsTab(QObject *Sender, QChar &Key)
{
    // The previous handler runs and Enter is cleared whatever happens here;
    // an error of a click or focus move is passed on afterwards.
    std::exception_ptr failure;
    try {
        auto *owner = qobject_cast<ui::TForm *>(Sender);
        if (owner && Key == QChar(13)) {
            // Enter is the operator's Tab: the control it reaches, or the
            // button it presses, shows the focus frame a Tab would show.
            // Qt's styles draw that frame only in a window marked as moved
            // through by the keyboard, which Qt does for Tab alone.
            owner->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            QWidget *active = owner->ActiveControl();
            if (active)
                active->update();
            auto *button = qobject_cast<QAbstractButton *>(active);
            if (button && FAllowDefault) {
                if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
                    // Only the click notification: the mark stays as it is.
                    emit button->clicked(button->isChecked());
                } else {
                    button->click();
                }
            } else {
                owner->SelectNext(active, true, true);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (FOldOnKeyPress)
            FOldOnKeyPress(Sender, Key);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (Key == QChar(13))
        Key = QChar();
    if (failure)
        std::rethrow_exception(failure);
}
