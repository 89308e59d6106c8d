#pragma once
// Money as whole ten-thousandths of a real in a 64-bit integer: sums and
// stored values stay exact (four decimals), as the tables and the fiscal
// coupon require. Conversions from double round half away from zero.
#include <QString>
#include <QtGlobal>
#include <cmath>
#include <compare>
#include <cstdint>

class Currency
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    // Whole reais: Currency(12) is 12.0000.
    constexpr explicit Currency(int reais)
        : m_raw(qint64(reais) * Scale)
    { }

    static constexpr Currency FromRaw(qint64 tenThousandths)
    {
        Currency c;
        c.m_raw = tenThousandths;
        return c;
    }
    static Currency FromDouble(double value)
    {
        return FromRaw(qint64(std::llround(value * double(Scale))));
    }
    // Accepts "1234.5", "1234,5", "-0,0001", "1.234,56" (dots before a comma
    // are thousands separators) and blanks around; more than four decimals
    // are rounded. An empty or malformed text gives 0 and *ok = false.
    static Currency FromString(const QString &text, bool *ok = nullptr)
    {
        QString t = text.trimmed();
        if (t.contains(QLatin1Char(',')))
            t = t.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
        bool neg = false;
        if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
            neg = t.startsWith(QLatin1Char('-'));
            t = t.mid(1);
        }
        const qsizetype dot = t.indexOf(QLatin1Char('.'));
        const QString whole = dot < 0 ? t : t.left(dot);
        QString frac = dot < 0 ? QString() : t.mid(dot + 1);
        bool good = !t.isEmpty() && (!whole.isEmpty() || !frac.isEmpty()) && whole.size() <= 14;
        for (QChar c : whole + frac)
            good = good && c.isDigit() && c.unicode() < 128;
        if (!good) {
            if (ok)
                *ok = false;
            return {};
        }
        qint64 raw = whole.isEmpty() ? 0 : whole.toLongLong() * Scale;
        const bool roundUp = frac.size() > 4 && frac.at(4).unicode() >= '5';
        frac = frac.left(4).leftJustified(4, QLatin1Char('0'));
        raw += frac.toLongLong() + (roundUp ? 1 : 0);
        if (ok)
            *ok = true;
        return FromRaw(neg ? -raw : raw);
    }

    constexpr qint64 Raw() const { return m_raw; }
    double ToDouble() const { return double(m_raw) / double(Scale); }
    constexpr bool IsZero() const { return m_raw == 0; }

    // Rounded (half away from zero) to 0..4 decimals.
    constexpr Currency Rounded(int decimals) const
    {
        if (decimals >= 4)
            return *this;
        qint64 unit = 1;
        for (int i = decimals; i < 4; ++i)
            unit *= 10;
        const qint64 half = unit / 2;
        const qint64 r = m_raw >= 0 ? (m_raw + half) / unit : -((-m_raw + half) / unit);
        return FromRaw(r * unit);
    }

    // Plain text with exactly `decimals` decimals (0..4, rounded), no
    // thousands separator: ToString(2) of 1234.5 is "1234.50".
    QString ToString(int decimals = 2, QChar decimalSeparator = QLatin1Char('.')) const
    {
        decimals = qBound(0, decimals, 4);
        const qint64 r = Rounded(decimals).m_raw;
        const quint64 a = r < 0 ? quint64(-r) : quint64(r);
        QString s = QString::number(a / Scale);
        if (decimals > 0) {
            const QString f = QString::number(a % Scale).rightJustified(4, QLatin1Char('0'));
            s += decimalSeparator + f.left(decimals);
        }
        return r < 0 ? QLatin1Char('-') + s : s;
    }

    constexpr Currency operator-() const { return FromRaw(-m_raw); }
    constexpr Currency operator+(Currency o) const { return FromRaw(m_raw + o.m_raw); }
    constexpr Currency operator-(Currency o) const { return FromRaw(m_raw - o.m_raw); }
    constexpr Currency operator*(int n) const { return FromRaw(m_raw * n); }
    constexpr Currency operator*(qint64 n) const { return FromRaw(m_raw * n); }
    // Product with a quantity or rate, rounded to four decimals.
    Currency operator*(double factor) const
    {
        return FromRaw(qint64(std::llround(double(m_raw) * factor)));
    }
    Currency &operator+=(Currency o)
    {
        m_raw += o.m_raw;
        return *this;
    }
    Currency &operator-=(Currency o)
    {
        m_raw -= o.m_raw;
        return *this;
    }
    constexpr auto operator<=>(const Currency &) const = default;
    constexpr bool operator==(const Currency &) const = default;

private:
    qint64 m_raw = 0;
};
