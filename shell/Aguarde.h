#pragma once
// Wait window: a borderless, always-on-top box with one line of text shown
// while long work blocks the program. Callers set the text, show it, do the
// work and hide it on every way out; TAguardeScope does that for them.
#include "platform/ui/Form.h"

class QLabel;

class TFrmAguarde : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmAguarde(QWidget *parent = nullptr);

    // Sets the text, shows the window (not modally) above the others and
    // paints it at once.
    void Mostra(const QString &texto);
    // Hides the window; its text stays until the next caller sets its own.
    void Esconde();

    QLabel *Label1;
};

extern TFrmAguarde *FrmAguarde;

// Shows FrmAguarde with `texto` for the lifetime of the object and hides it
// on every way out, exceptions included. A scope opened inside another one
// puts the outer text back when it ends and leaves the window shown.
class TAguardeScope
{
public:
    explicit TAguardeScope(const QString &texto);
    ~TAguardeScope();
    TAguardeScope(const TAguardeScope &) = delete;
    TAguardeScope &operator=(const TAguardeScope &) = delete;

private:
    QString m_textoAnterior;
    bool m_ativo = false;
    bool m_externo = false;
};
