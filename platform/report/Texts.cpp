/*
 * Turns text components into laid-out items: Layout measures Text() with font metrics cached per
 * resolution and font, converts pixels to microns at 25400 per inch, and sets the alignment indent
 * and clip. Subclasses supply the text: a field formatted by its type, a system value from the
 * report's page state, or a running sum the report resets and accumulates row by row.
 */
#include "platform/report/Texts.h"

#include "platform/db/DataSet.h"
#include "platform/report/DBPipeline.h"
#include "platform/report/DisplayFormat.h"
#include "platform/report/Report.h"
#include "platform/sys/Formats.h"

#include <QPaintDevice>
#include <QtMath>

namespace report {

namespace {

// The component's own pipeline wins; otherwise the report's, and null when the component has no
// report or the report has none.
TppDBPipeline *pipelineOf(const TppComponent *c, TppDBPipeline *own)
{
    if (own)
        return own;
    const TppReport *r = c->Report();
    return r ? r->DataPipeline : nullptr;
}

db::TField *fieldOf(
    const TppComponent *c, TppDBPipeline *own, const QString &name, db::TField *&cached)
{
    TppDBPipeline *p = pipelineOf(c, own);
    if (!p)
        throw EReportError(
            QStringLiteral("O campo \"%1\" do relatório não tem dados de onde ser lido.")
                .arg(name));
    // The cached field is looked up again only when empty, from another data set or named
    // differently ignoring case, so many rows cost one lookup; BeginLayout clears the cache.
    if (!cached || cached->DataSet() != p->DataSet()
        || cached->FieldName().compare(name, Qt::CaseInsensitive) != 0)
        cached = p->FieldByName(name);
    return cached;
}

double numberOf(const db::TField *field)
{
    const QVariant v = field->Value();
    if (v.userType() == qMetaTypeId<Currency>())
        return v.value<Currency>().ToDouble();
    return v.toDouble();
}

} // namespace

// ---------------------------------------------------------------- TppText

TppText::TppText(TppBand *band)
    : TppComponent(band)
{
    Font = QFont(QStringLiteral("Arial"));
    Font.setPointSize(8);
}

TppOutput TppText::Layout(QPaintDevice *device) const
{
    TppOutput out;
    if (!Visible)
        return out;
    const int dpi = device->logicalDpiX();
    // Metrics are rebuilt only when absent, when the horizontal resolution changed or when the
    // font changed; the ascent is kept in microns, e.g. 50 pixels at 600 dpi give about 2117.
    if (!m_metrics || dpi != m_dpi || !(Font == m_sourceFont)) {
        m_sourceFont = Font;
        m_paintFont = PrintableFont(Font);
        m_metrics = std::make_unique<QFontMetricsF>(m_paintFont, device);
        m_dpi = dpi;
        m_ascent = m_metrics->ascent() * 25400.0 / device->logicalDpiY();
    }
    const QString text = Text();
    qreal width = mmWidth;
    qreal height = mmHeight;
    if (AutoSize) {
        // Pixels become microns, rounded up plus one: 120 pixels at 600 dpi give 5080, so the
        // width is 5081.
        width = qCeil(m_metrics->horizontalAdvance(text) * 25400.0 / dpi) + 1;
        height = qCeil(m_metrics->height() * 25400.0 / device->logicalDpiY());
    }
    out.height = int(height);
    // An invalid Color leaves out the background even when Transparent is false.
    if (!Transparent && Color.isValid()) {
        TppItem back;
        back.rect = QRectF(mmLeft, mmTop, width, height);
        back.fill = Color;
        out.items.append(back);
    }
    TppItem item;
    item.rect = QRectF(mmLeft, mmTop, width, height);
    item.text = text;
    item.font = m_paintFont;
    item.color = FontColor;
    item.ascent = m_ascent;
    if (!item.text.isEmpty()) {
        // Measured once here, so painting needs no clip for a text that fits.
        const qreal textWidth = m_metrics->horizontalAdvance(item.text) * 25400.0 / dpi;
        const qreal room = item.rect.width() - textWidth;
        // Only a text wider than its box is clipped; a box of 10000 and a text of 7000 leave room
        // 3000, all of it indent when right-justified, 1500 when centred.
        item.clip = room < 0;
        if (room > 0) {
            if (Alignment == taRightJustify)
                item.indent = room;
            else if (Alignment == taCenter)
                item.indent = room / 2;
        }
    }
    out.items.append(item);
    return out;
}

// ---------------------------------------------------------------- TppDBText

TppDBText::TppDBText(TppBand *band)
    : TppText(band)
{ }

QString TppDBText::Text() const
{
    const db::TField *field = fieldOf(this, DataPipeline, DataField, m_field);
    // A null field prints empty whatever the format.
    if (field->IsNull())
        return QString();
    if (DisplayFormat.isEmpty())
        return field->DisplayText();
    switch (field->DataType()) {
    case db::ftString:
    case db::ftMemo:
        // The mask is rebuilt only when DisplayFormat changed.
        if (m_maskOf != DisplayFormat) {
            m_mask = ui::MaskFormat(DisplayFormat);
            m_maskOf = DisplayFormat;
        }
        return m_mask.EditTextFromText(field->AsString());
    case db::ftDate:
    case db::ftDateTime:
        return sys::FormatDateTime(DisplayFormat, field->AsDateTime());
    case db::ftBoolean:
    case db::ftUnknown:
        return field->DisplayText();
    default:
        // Every other type is formatted as a number.
        return FormatFloat(DisplayFormat, numberOf(field));
    }
}

// ---------------------------------------------------------------- system variable

TppSystemVariable::TppSystemVariable(TppBand *band)
    : TppText(band)
{ }

QString TppSystemVariable::Text() const
{
    const TppReport *r = Report();
    // With no report: the current time, page 1 and count 0, so the page count prints empty and the
    // description reads "Página 1".
    const QDateTime when = r ? r->PrintDateTime() : QDateTime::currentDateTime();
    const int page = r ? r->CurrentPageNo() : 1;
    const int count = r ? r->CurrentPageCount() : 0;
    switch (VarType) {
    case vtPrintDateTime:
        return sys::DateTimeToStr(when);
    case vtDate:
        return sys::DateToStr(when.date());
    case vtTime:
        return sys::FormatDateTime(sys::LongTimeFormat(), when);
    case vtPageNo:
        return QString::number(page);
    case vtPageCount:
        return count > 0 ? QString::number(count) : QString();
    case vtPageNoDesc:
        return count > 0 ? QStringLiteral("Página %1 de %2").arg(page).arg(count)
                         : QStringLiteral("Página %1").arg(page);
    }
    return QString();
}

// ---------------------------------------------------------------- calc

TppDBCalc::TppDBCalc(TppBand *band)
    : TppText(band)
{ }

void TppDBCalc::Reset()
{
    m_value = 0;
    m_raw = 0;
    m_count = 0;
}

void TppDBCalc::Accumulate()
{
    const db::TField *field = fieldOf(this, DataPipeline, DataField, m_field);
    // Null values are neither counted nor summed.
    if (field->IsNull())
        return;
    ++m_count;
    if (DBCalcType == ctCount) {
        m_value = double(m_count);
        return;
    }
    // Money adds up exactly, in ten-thousandths.
    const QVariant v = field->Value();
    // Currency adds its raw ten-thousandths, which Value divides back: two values of 1.2345 give
    // m_raw 24690, shown as 2.469.
    if (v.userType() == qMetaTypeId<Currency>())
        m_raw += v.value<Currency>().Raw();
    else
        m_value += v.toDouble();
}

QString TppDBCalc::Text() const
{
    return FormatFloat(DisplayFormat, Value());
}

} // namespace report
