#pragma once
// Read-only grid over a data source: one line per row the data set
// presents, in its order and under its filter. The grid's current line is
// the data set's current row, both ways: moving the data set moves the
// grid, choosing a line moves the data set. Rows are read on demand, so a
// large table opens at once; a grid that is not shown reads nothing (not
// even the count of rows or the current position) until it is shown or
// asked what it shows.
#include "platform/ui/DbDataSource.h"

#include <QColor>
#include <QTableView>
#include <functional>

namespace ui {

struct TDBGridColumn
{
    QString FieldName;
    QString Title; // empty: the field's display label
    int Width = 0; // characters; 0: the field's display width
};

class TDBGridModel;

class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *dataSource);

    // Persistent columns in this order. With none, the grid shows every
    // visible field of the data set in field order, titled by its display
    // label.
    const QList<TDBGridColumn> &Columns() const;
    void SetColumns(const QList<TDBGridColumn> &columns);
    void AddColumn(const QString &fieldName, const QString &title = QString(), int width = 0);
    void ClearColumns() { SetColumns({}); }

    // Columns as shown now (field names, titles).
    int ColumnCount() const;
    QString ColumnFieldName(int column) const;
    QString ColumnTitle(int column) const;
    // Text of a cell as shown (row from 0), for checks and copies.
    QString CellText(int row, int column) const;
    // Lines shown (the data set's record count).
    int RowCount() const;
    // The highlighted line (from 0), -1 when none.
    int CurrentRow() const;

    // Background of the grid, and of every second line (invalid: none).
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    QColor AlternateRowColor() const { return m_alternateRowColor; }
    void SetAlternateRowColor(const QColor &color);

    bool ShowTitles() const;
    void SetShowTitles(bool on);
    // Titles wrap over this many lines, so a long title need not make its
    // column wider than its data.
    void SetTitleLines(int lines);
    // The narrow column at the left marking the current row.
    bool ShowIndicator() const;
    void SetShowIndicator(bool on);
    // Whole rows highlighted (else the current cell).
    void SetRowSelect(bool on);

    // Re-reads every row from the data set.
    void Invalidate();

    // Key-press handler: receives the typed character (Enter is '\r', Esc
    // 27) and may clear it so the grid ignores the key.
    using KeyPressHandler = std::function<void(QObject *sender, QChar &key)>;
    void SetOnKeyPress(KeyPressHandler handler) { m_onKeyPress = std::move(handler); }

signals:
    void DblClick();
    // The current cell changed (row or column).
    void CellChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Each showing starts at the first column, whatever was scrolled to the
    // last time the window was open.
    void showEvent(QShowEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // What the data source's signals call: a hidden grid only notes them.
    void dataChanged();
    void followDataSet();
    // Reads the rows again (count, columns, current row) / finds the
    // current row, now.
    void reload();
    void follow();
    // Catches up with what changed while the grid was not shown.
    void catchUp() const;
    void applyColors();
    void applyWidths();

    TDBGridModel *m_model;
    QColor m_color;
    QColor m_alternateRowColor;
    KeyPressHandler m_onKeyPress;
    bool m_following = false;
    int m_lastColumn = 0;
    bool m_recounting = false;
    // What changed while hidden: the rows (reload) or only the current row.
    mutable bool m_staleRows = true;
    mutable bool m_stalePosition = false;
};

} // namespace ui
