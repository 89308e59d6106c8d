#include "platform/ui/DbControls.h"

namespace ui {

namespace {

// The row being inserted has no stored values yet; a closed data set or a
// missing field shows nothing.
QString fieldText(db::TField *field, bool display)
{
    if (!field)
        return {};
    db::TDataSet *ds = field->DataSet();
    if (ds->State() != db::dsInsert && ds->State() != db::dsEdit && ds->IsEmpty())
        return {};
    return display ? field->DisplayText() : field->AsString();
}

} // namespace

TDBEdit::TDBEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_link(new TFieldDataLink([this] { refresh(); }, this))
{
    setReadOnly(true);
}

void TDBEdit::SetColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

void TDBEdit::refresh()
{
    const QString t = fieldText(m_link->Field(), true);
    if (t != text()) {
        setText(t);
        setCursorPosition(0);
    }
}

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_link(new TFieldDataLink([this] { refresh(); }, this))
{
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QStringList TDBMemo::Lines() const
{
    QString t = toPlainText();
    if (t.isEmpty())
        return {};
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t.split(QLatin1Char('\n'));
}

void TDBMemo::refresh()
{
    QString t = fieldText(m_link->Field(), false);
    // Stored receipts may carry CR LF pairs.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t != toPlainText())
        setPlainText(t);
}

} // namespace ui
