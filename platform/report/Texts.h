#pragma once
// One-line texts of a report (the caption is in Label.h): a field of the data
// pipeline's current row, a system value (date, page number) and a sum
// over the printed rows. Each prints in its box on one line, aligned left,
// right or centred, cut at the box's edges when it does not fit.
#include "platform/report/Component.h"
#include "platform/ui/MaskFormat.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <memory>

namespace db {
class TField;
}

namespace report {

class TppDBPipeline;

enum TppAlignment { taLeftJustify, taRightJustify, taCenter };

class TppText : public TppComponent
{
    Q_OBJECT
public:
    explicit TppText(TppBand *band);

    QFont Font;
    QColor FontColor = Qt::black;
    QColor Color = Qt::white; // background, unless Transparent
    bool Transparent = true;
    TppAlignment Alignment = taLeftJustify;
    // The box takes the width and height of the text (left edge kept).
    bool AutoSize = false;

    // The text printed now.
    virtual QString Text() const = 0;

    TppOutput Layout(QPaintDevice *device) const override;
    int FixedHeight() const override { return AutoSize ? -1 : mmHeight; }

private:
    // Font and measures at the last device's resolution, kept for the
    // thousands of rows a report prints.
    mutable QFont m_paintFont;
    mutable QFont m_sourceFont;
    mutable int m_dpi = 0;
    mutable qreal m_ascent = 0;
    mutable std::unique_ptr<QFontMetricsF> m_metrics;
};

class TppDBText : public TppText
{
    Q_OBJECT
public:
    explicit TppDBText(TppBand *band);

    TppDBPipeline *DataPipeline = nullptr; // the report's when null
    QString DataField;
    // Numbers: a number format (DisplayFormat.h); texts: an edit mask such
    // as "999\.999\.999\-99;0;_"; dates: a date format ("dd/mm/yyyy").
    // Empty: the field's own display text.
    QString DisplayFormat;

    QString Text() const override;
    void BeginLayout() const override { m_field = nullptr; }

private:
    mutable db::TField *m_field = nullptr;
    mutable QString m_maskOf;
    mutable ui::MaskFormat m_mask;
};

enum TppVarType {
    vtPrintDateTime, // date and time the printing began
    vtDate,
    vtTime,
    vtPageNo, // "3"
    vtPageCount, // "12"
    vtPageNoDesc, // "Página 3 de 12" ("Página 3" when the count is unknown)
};

class TppSystemVariable : public TppText
{
    Q_OBJECT
public:
    explicit TppSystemVariable(TppBand *band);
    TppVarType VarType = vtPrintDateTime;
    QString Text() const override;
};

enum TppCalcType { ctSum, ctCount };

// A sum (or count) of a field over every row the report prints; shown in
// the summary band it is the total.
class TppDBCalc : public TppText
{
    Q_OBJECT
public:
    explicit TppDBCalc(TppBand *band);

    TppDBPipeline *DataPipeline = nullptr; // the report's when null
    QString DataField;
    QString DisplayFormat; // number format
    TppCalcType DBCalcType = ctSum;

    double Value() const { return m_value + double(m_raw) / 10000.0; }
    QString Text() const override;

    void BeginLayout() const override { m_field = nullptr; }

    // Called by the report: before the first row, and for each row.
    void Reset();
    void Accumulate();

private:
    double m_value = 0;
    qint64 m_raw = 0; // money, in ten-thousandths
    qint64 m_count = 0;
    mutable db::TField *m_field = nullptr;
};

} // namespace report
