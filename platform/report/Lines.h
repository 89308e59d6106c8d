#pragma once
// The lines of a memo, with the classic string-list behaviour the callers
// rely on: Text ends every line with CR LF, and setting Text splits at CR
// LF, CR or LF, a final line break adding no empty line. So
// `SetText(Text() + more)` starts `more` on a new line.
#include <QString>
#include <QStringList>

namespace report {

class TppLines
{
public:
    void Clear() { m_lines.clear(); }
    void Add(const QString &line) { m_lines.append(line); }
    int Count() const { return int(m_lines.size()); }
    const QString &operator[](int index) const { return m_lines.at(index); }

    QString Text() const;
    void SetText(const QString &text);

    const QStringList &Strings() const { return m_lines; }
    void SetStrings(const QStringList &lines) { m_lines = lines; }

private:
    QStringList m_lines;
};

} // namespace report
