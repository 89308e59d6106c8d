#pragma once
// Multi-line plain-text edit addressed by lines.
#include <QStringList>
#include <QTextEdit>

namespace ui {

class TMemo : public QTextEdit
{
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    // The lines of the text (a final line break adds no empty line).
    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    // Appends one line at the end.
    void AddLine(const QString &line);
    int LineCount() const { return int(Lines().size()); }

    // The whole text, lines joined by line feeds.
    QString Text() const { return toPlainText(); }
    void SetText(const QString &text);
    void Clear() { SetText(QString()); }

    // Horizontal alignment of every line (left unless changed).
    void SetAlignment(Qt::Alignment alignment);

    void SetTabStop(bool on) { setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); }

protected:
    // Ctrl+Enter starts a new line (where Enter may move to the next field).
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyAlignment();

    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace ui
