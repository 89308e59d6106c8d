#pragma once
// Read-only data controls: show one field of the data source's current row
// and follow it as the row moves or changes.
#include "platform/ui/DbDataSource.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace ui {

// One line: the field's display text (masks, dates and money formatted).
class TDBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDBEdit(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_link->DataSource(); }
    void SetDataSource(TDataSource *dataSource) { m_link->SetDataSource(dataSource); }
    QString DataField() const { return m_link->FieldName(); }
    void SetDataField(const QString &fieldName) { m_link->SetFieldName(fieldName); }
    db::TField *Field() const { return m_link->Field(); }

    QString Text() const { return text(); }

    // Background colour (display fields are grey) and tab-stop switch.
    void SetColor(const QColor &color);
    void SetTabStop(bool on) { setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); }

private:
    void refresh();
    TFieldDataLink *m_link;
};

// Several lines: the field's whole text, line breaks kept.
class TDBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_link->DataSource(); }
    void SetDataSource(TDataSource *dataSource) { m_link->SetDataSource(dataSource); }
    QString DataField() const { return m_link->FieldName(); }
    void SetDataField(const QString &fieldName) { m_link->SetFieldName(fieldName); }
    db::TField *Field() const { return m_link->Field(); }

    QString Text() const { return toPlainText(); }
    QStringList Lines() const;

private:
    void refresh();
    TFieldDataLink *m_link;
};

} // namespace ui
