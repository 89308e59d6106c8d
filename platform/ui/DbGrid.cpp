/*
 * Shows a data set as a table: TDBGridModel holds the resolved columns, the row count, the current
 * row and a bounded cache of row values, and TDBGrid wires a data source's signals to that model.
 * Grid rows count from 0 and the data set's record numbers from 1, so the conversion is always
 * plus or minus one. While the grid is hidden, signals only set m_staleRows or m_stalePosition;
 * catchUp, called by showEvent and by each public query, then runs the pending reload or follow.
 * m_following marks moves the grid makes itself, so currentChanged does not send them back to the
 * data set.
 */
#include "platform/ui/DbGrid.h"

#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/ThemeColors.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace ui {

namespace {

// Characters a field's display text takes: a mask shows its literals too.
int displayChars(const db::TField *field)
{
    // Only the part of the mask before the first ';' is the pattern.
    const QString mask = field->EditMask().section(QLatin1Char(';'), 0, 0);
    if (mask.isEmpty())
        return field->DisplayWidth();
    // Each backslash escapes the next character and is not shown itself. Example: the mask \(000\)
    // has 7 characters and 2 backslashes, so it shows 5.
    return int(mask.size() - mask.count(QLatin1Char('\\')));
}

// Rows kept in memory between repaints; a screenful is a few dozen.
constexpr int kCachedRows = 512;
// Width given to a column whose field sets none, in characters at most.
constexpr int kMaxAutoWidth = 50;

// Numeric types are right-aligned in the grid; every other type is left-aligned.
bool isNumeric(db::TFieldType type)
{
    switch (type) {
    case db::ftInteger:
    case db::ftSmallint:
    case db::ftCurrency:
    case db::ftAutoInc:
    case db::ftFloat:
        return true;
    default:
        return false;
    }
}

} // namespace

class TDBGridModel : public QAbstractTableModel
{
public:
    // One column as displayed. field is nullptr when the name is not found or the data set is
    // closed; a width of 0 means the width is worked out from the field or the title.
    struct Shown
    {
        QString fieldName;
        QString title;
        int width = 0;
        db::TField *field = nullptr;
    };

    using QAbstractTableModel::QAbstractTableModel;

    db::TDataSet *dataSet() const
    {
        // nullptr when the source is missing, disabled or closed, so every read below falls back
        // to empty.
        return source && source->IsActive() ? source->DataSet() : nullptr;
    }

    void reload()
    {
        // The reset tells the view that all rows and columns may differ. The cache is cleared
        // because a row number may now stand for another row.
        beginResetModel();
        shown.clear();
        cache.clear();
        rows = 0;
        if (db::TDataSet *ds = dataSet()) {
            if (columns.isEmpty()) {
                for (db::TField *f : ds->Fields())
                    if (f->Visible())
                        shown.append({f->FieldName(), f->DisplayLabel(), 0, f});
            } else {
                for (const TDBGridColumn &c : std::as_const(columns)) {
                    db::TField *f = ds->FindField(c.FieldName);
                    // An explicit title is used first, then the field's label, then (below) the
                    // field name. Example: an untitled column naming an unknown field is titled
                    // with its field name.
                    shown.append({c.FieldName, c.Title.isEmpty() && f ? f->DisplayLabel() : c.Title,
                        c.Width, f});
                    if (shown.last().title.isEmpty())
                        shown.last().title = c.FieldName;
                }
            }
            // The count is read once per reload; follow notices when the record number later
            // exceeds it.
            rows = ds->RecordCount();
        } else {
            // Closed: the titles stay so the window keeps its look.
            for (const TDBGridColumn &c : std::as_const(columns))
                shown.append(
                    {c.FieldName, c.Title.isEmpty() ? c.FieldName : c.Title, c.Width, nullptr});
        }
        endResetModel();
    }

    // The current row's values change while it is edited.
    void refreshRow(int row)
    {
        // Dropping the cached values makes the next paint re-read the row. An out-of-range row, or
        // a grid with no columns, emits nothing.
        cache.remove(row);
        if (row >= 0 && row < rows && !shown.isEmpty())
            emit dataChanged(index(row, 0), index(row, int(shown.size()) - 1));
    }

    void setCurrentRow(int row)
    {
        if (row == currentRow)
            return;
        const int old = currentRow;
        currentRow = row;
        // Both the old and the new header sections repaint, so the indicator arrow moves.
        if (old >= 0 && old < rows)
            emit headerDataChanged(Qt::Vertical, old, old);
        if (row >= 0 && row < rows)
            emit headerDataChanged(Qt::Vertical, row, row);
    }

    const QVariantList &values(int row) const
    {
        auto it = cache.constFind(row);
        if (it != cache.constEnd())
            return *it;
        // Past kCachedRows entries the whole cache is dropped rather than one row. The returned
        // reference is used at once by text, before any later insert can clear the cache.
        if (cache.size() >= kCachedRows)
            cache.clear();
        db::TDataSet *ds = dataSet();
        // RowValues takes a 1-based record number, hence row + 1. With no data set an empty list
        // is cached.
        return *cache.insert(row, ds ? ds->RowValues(row + 1) : QVariantList());
    }

    QString text(int row, int column) const
    {
        if (column < 0 || column >= shown.size() || row < 0 || row >= rows)
            return {};
        db::TField *f = shown[column].field;
        if (!f)
            return {};
        db::TDataSet *ds = dataSet();
        // The row being edited shows its edit buffer, not what is stored.
        if (ds && ds->State() == db::dsEdit && row == currentRow)
            return f->DisplayText();
        // The field's Index picks its slot in the row's value list; an index past the list's end
        // gives an invalid QVariant.
        return f->DisplayTextOf(values(row).value(f->Index()));
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : rows;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(shown.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return text(index.row(), index.column());
        case Qt::TextAlignmentRole: {
            db::TField *f = shown.value(index.column()).field;
            return QVariant::fromValue(Qt::AlignVCenter
                | (f && isNumeric(f->DataType()) ? Qt::AlignRight : Qt::AlignLeft));
        }
        case Qt::BackgroundRole:
            // Odd rows (the second, fourth and so on) take the alternate colour when it is set,
            // else the background. With neither set, the view's palette paints the row.
            if (index.row() % 2 == 1 && alternate.isValid())
                return alternate;
            if (background.isValid())
                return background;
            return {};
        case Qt::ForegroundRole: {
            // Rows on a colour of the window's own: text that reads on it,
            // whatever the desktop theme's text colour.
            const QColor fundo
                = index.row() % 2 == 1 && alternate.isValid() ? alternate : background;
            if (fundo.isValid())
                return ContrastingText(fundo);
            return {};
        }
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return shown.value(section).title;
        // The row indicator marks the current row.
        return section == currentRow ? QStringLiteral("\u25B6") : QString();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Cells can be selected but never edited.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    QPointer<TDataSource> source;
    QList<QMetaObject::Connection> connections;
    QList<TDBGridColumn> columns;
    QList<Shown> shown;
    int rows = 0;
    // -1 means no current row: during an insert, or when the data set is empty or closed.
    int currentRow = -1;
    QColor alternate;
    QColor background;
    // Mutable because values() fills it from the const data().
    mutable QHash<int, QVariantList> cache;
};

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new TDBGridModel(this))
{
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the grid instead of moving between its cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The indicator column is about one text line wide.
    verticalHeader()->setFixedWidth(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

TDBGrid::~TDBGrid() = default;

TDataSource *TDBGrid::DataSource() const
{
    return m_model->source.data();
}

void TDBGrid::SetDataSource(TDataSource *dataSource)
{
    // The same source returns without reconnecting or reloading.
    if (m_model->source == dataSource)
        return;
    for (const auto &c : std::as_const(m_model->connections))
        disconnect(c);
    m_model->connections.clear();
    m_model->source = dataSource;
    if (dataSource) {
        // DataChanged and destruction re-read everything, Scrolled only moves the current row, and
        // state or record changes only repaint the current row.
        m_model->connections
            << connect(dataSource, &TDataSource::DataChanged, this, &TDBGrid::dataChanged)
            << connect(dataSource, &TDataSource::Scrolled, this, &TDBGrid::followDataSet)
            << connect(dataSource, &TDataSource::StateChanged, this,
                   [this] { m_model->refreshRow(m_model->currentRow); })
            << connect(dataSource, &TDataSource::RecordChanged, this,
                   [this] { m_model->refreshRow(m_model->currentRow); })
            << connect(dataSource, &QObject::destroyed, this, &TDBGrid::dataChanged);
    }
    // Runs for a null source too, so the grid empties.
    dataChanged();
}

const QList<TDBGridColumn> &TDBGrid::Columns() const
{
    return m_model->columns;
}

void TDBGrid::SetColumns(const QList<TDBGridColumn> &columns)
{
    m_model->columns = columns;
    // The shown columns and their widths derive from this list, so the whole model is rebuilt.
    dataChanged();
}

void TDBGrid::AddColumn(const QString &fieldName, const QString &title, int width)
{
    m_model->columns.append({fieldName, title, width});
    dataChanged();
}

int TDBGrid::ColumnCount() const
{
    // Each query catches up first, so a hidden grid still answers with current data.
    catchUp();
    return m_model->columnCount();
}

QString TDBGrid::ColumnFieldName(int column) const
{
    catchUp();
    return m_model->shown.value(column).fieldName;
}

QString TDBGrid::ColumnTitle(int column) const
{
    catchUp();
    return m_model->shown.value(column).title;
}

QString TDBGrid::CellText(int row, int column) const
{
    catchUp();
    return m_model->text(row, column);
}

int TDBGrid::RowCount() const
{
    catchUp();
    return m_model->rows;
}

int TDBGrid::CurrentRow() const
{
    catchUp();
    return m_model->currentRow;
}

void TDBGrid::showEvent(QShowEvent *event)
{
    // Pending work runs before the base show event, so the first paint already has current rows.
    catchUp();
    QTableView::showEvent(event);
    // The current cell goes back to the first column too, or the grid would
    // scroll to it again as soon as it follows its data set.
    m_lastColumn = 0;
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.column() != 0) {
        // This move is the grid's own and must not be sent to the data set.
        m_following = true;
        setCurrentIndex(m_model->index(current.row(), 0));
        m_following = false;
    }
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

void TDBGrid::SetColor(const QColor &color)
{
    m_color = color;
    applyColors();
}

void TDBGrid::SetAlternateRowColor(const QColor &color)
{
    m_alternateRowColor = color;
    applyColors();
}

void TDBGrid::applyColors()
{
    m_model->alternate = m_alternateRowColor;
    m_model->background = m_color;
    QPalette p = palette();
    // An invalid colour leaves the palette's Base as it was.
    if (m_color.isValid())
        p.setColor(QPalette::Base, m_color);
    setPalette(p);
    // The model's colour roles are read at paint time and the model emits nothing, so the viewport
    // is repainted here.
    viewport()->update();
}

bool TDBGrid::ShowTitles() const
{
    return !horizontalHeader()->isHidden();
}

void TDBGrid::SetShowTitles(bool on)
{
    horizontalHeader()->setVisible(on);
}

bool TDBGrid::ShowIndicator() const
{
    return !verticalHeader()->isHidden();
}

void TDBGrid::SetShowIndicator(bool on)
{
    verticalHeader()->setVisible(on);
}

void TDBGrid::SetRowSelect(bool on)
{
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TDBGrid::Invalidate()
{
    dataChanged();
}

void TDBGrid::catchUp() const
{
    // catchUp is const so that const queries can call it, but reloading changes the view and the
    // model, hence the cast.
    auto *self = const_cast<TDBGrid *>(this);
    // A row reload also finds the current row, so it clears the position flag as well.
    if (m_staleRows) {
        m_staleRows = false;
        m_stalePosition = false;
        self->reload();
    } else if (m_stalePosition) {
        m_stalePosition = false;
        self->follow();
    }
}

void TDBGrid::dataChanged()
{
    // Counting the rows and finding the current one cost reads of the
    // table: a hidden grid leaves them for when it is shown (windows are
    // made at start, long before most of them show).
    if (!isVisible()) {
        // m_staleRows starts true, so a grid that has never been shown has never read anything.
        m_staleRows = true;
        return;
    }
    reload();
}

void TDBGrid::reload()
{
    m_staleRows = false;
    m_stalePosition = false;
    // The column is taken before the reset loses the current index; follow falls back to it
    // through m_lastColumn.
    const int column = qMax(currentIndex().column(), 0);
    // Set around the reset, so any change of current index it causes is not sent to the data set.
    m_following = true;
    // Forcing -1 makes the later setCurrentRow see a change and repaint the indicator even when
    // the row is the same.
    m_model->currentRow = -1;
    m_model->reload();
    m_following = false;
    applyWidths();
    m_lastColumn = column;
    follow();
}

void TDBGrid::SetTitleLines(int lines)
{
    QHeaderView *header = horizontalHeader();
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (lines > 1)
        alignment |= Qt::Alignment(Qt::TextWordWrap);
    header->setDefaultAlignment(alignment);
    // Example: 2 lines with a line spacing of 16 make a 40-pixel header.
    header->setFixedHeight(lines * fontMetrics().lineSpacing() + 8);
}

void TDBGrid::applyWidths()
{
    // A digit is as wide as the widest usual character of the numbers,
    // dates and codes these grids show.
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int i = 0; i < m_model->shown.size(); ++i) {
        const auto &s = m_model->shown[i];
        int chars = s.width;
        if (chars <= 0)
            chars = s.field ? qMin(displayChars(s.field), kMaxAutoWidth) : 10;
        const int titleWidth = fontMetrics().horizontalAdvance(s.title) + 12;
        // Automatic widths grow to fit the title plus 12 pixels, while an explicit width ignores
        // the title. Example: 10 characters at 7 pixels each give 78 pixels unless the title is
        // wider.
        setColumnWidth(i, qMax(chars * charWidth + 8, s.width > 0 ? 0 : titleWidth));
    }
}

void TDBGrid::followDataSet()
{
    // A pending reload finds the current row anyway.
    if (m_staleRows)
        return;
    if (!isVisible()) {
        m_stalePosition = true;
        return;
    }
    follow();
}

void TDBGrid::follow()
{
    db::TDataSet *ds = m_model->dataSet();
    int row = -1;
    // A row being inserted is not among the counted rows, so no line is highlighted; RecNo is
    // 1-based.
    if (ds && ds->State() != db::dsInsert && m_model->rows > 0)
        row = ds->RecNo() - 1;
    if (row >= m_model->rows) {
        // Rows came without a DataChanged: count again, once.
        if (!m_recounting) {
            // m_recounting stops the reload's own follow from reloading again; if the count still
            // falls short, the grid shows no current row.
            m_recounting = true;
            reload();
            m_recounting = false;
            return;
        }
        row = -1;
    }
    m_model->setCurrentRow(row);
    m_following = true;
    if (row >= 0) {
        // Keeps the column the user was on; after a reset, when the current index is invalid, the
        // column remembered before the reset is used. qBound keeps it inside a shorter column
        // list.
        const int column = currentIndex().isValid() ? currentIndex().column() : m_lastColumn;
        const QModelIndex target
            = m_model->index(row, qBound(0, column, m_model->columnCount() - 1));
        if (target != currentIndex())
            setCurrentIndex(target);
        scrollTo(target);
    } else {
        // With no current row, nothing stays highlighted.
        selectionModel()->clearSelection();
        setCurrentIndex(QModelIndex());
    }
    m_following = false;
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Only a user's move to another row moves the data set; moves within the same row and moves
    // the grid makes itself are skipped.
    if (!m_following && current.isValid() && current.row() != m_model->currentRow) {
        if (db::TDataSet *ds = m_model->dataSet()) {
            Guard([&] { ds->SetRecNo(current.row() + 1); });
            // The data set may have refused to move (a post failed): show
            // where it really is.
            followDataSet();
        }
    }
    // Emitted for the grid's own moves as well as the user's.
    if (current.row() != previous.row() || current.column() != previous.column())
        emit CellChanged();
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    QChar key = KeyChar(*event);
    // The handler sees only keys that produce a character; clearing the character swallows the
    // key, and the grid ignores it.
    if (m_onKeyPress && !key.isNull()) {
        Guard([&] { m_onKeyPress(this, key); });
        if (key.isNull()) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    emit DblClick();
}

} // namespace ui
