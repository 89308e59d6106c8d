#pragma once
// Single-line edits with the behaviours the windows rely on: character
// case, password character, background colour, and the masked edit.
#include "platform/ui/MaskFormat.h"

#include <QColor>
#include <QLineEdit>

namespace ui {

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEdit(QWidget *parent = nullptr);

    // The edit's text (what the program reads and stores).
    virtual QString Text() const { return QLineEdit::text(); }
    // Sets the text; the character case applies to it as to typed text.
    virtual void SetText(const QString &text);
    void Clear() { SetText(QString()); }

    // Upper or lower case turns every character typed, pasted or set.
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase charCase);

    // Shown instead of each character (a null QChar shows the text).
    QChar PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(QChar c);

    // Background colour (read-only display fields are silver).
    void SetColor(const QColor &color);

    // Keeps the control out of the Tab order while still clickable.
    void SetTabStop(bool on) { setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); }

protected:
    QString applyCase(const QString &text) const;

private:
    void caseAfterEdit();

    TEditCharCase m_charCase = ecNormal;
    QChar m_passwordChar;
};

// Masked edit. With a mask (see MaskFormat), typing overwrites the input
// positions and skips the literals; Text() is the plain text the mask
// defines (for example the 11 digits of "999\.999\.999\-99;0;_") and
// EditText() what is shown ("123.456.789-0_"). A click on or after the
// unfilled end of the field puts the caret at its first free position, so
// what is typed lands there. Without a mask it is a plain edit.
class TMaskEdit : public TEdit
{
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget *parent = nullptr);

    QString EditMask() const { return m_mask.Mask(); }
    // Changes the mask; the current plain text is shown under the new one.
    void SetEditMask(const QString &mask);
    bool IsMasked() const { return !m_mask.IsEmpty(); }
    const ui::MaskFormat &Mask() const { return m_mask; }

    QString Text() const override;
    void SetText(const QString &text) override;
    QString EditText() const { return QLineEdit::text(); }
    void SetEditText(const QString &text);

    // Every required position filled.
    bool IsComplete() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void typeText(const QString &typed);
    void clearRange(int from, int to);
    void present(const QString &editText, int cursor, bool edited);

    ui::MaskFormat m_mask;
};

} // namespace ui
