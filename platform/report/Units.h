#pragma once
// Units of a report's measures. Every measure is kept in thousandths of a
// millimetre (microns), so a layout never drifts when the units change;
// the units only say how the values are read and written.
#include <QtGlobal>

namespace report {

enum TppUnitType {
    utMillimeters,
    utInches,
    utMMThousandths,
    utScreenPixels, // 96 per inch
    utPrinterPixels, // 600 per inch
};

inline double MicronsPerUnit(TppUnitType units)
{
    switch (units) {
    case utMillimeters:
        return 1000.0;
    case utInches:
        return 25400.0;
    case utMMThousandths:
        return 1.0;
    case utScreenPixels:
        return 25400.0 / 96.0;
    case utPrinterPixels:
        return 25400.0 / 600.0;
    }
    return 1000.0;
}

inline int ToMicrons(double value, TppUnitType units)
{
    return qRound(value * MicronsPerUnit(units));
}

inline double FromMicrons(int microns, TppUnitType units)
{
    return microns / MicronsPerUnit(units);
}

} // namespace report
