#pragma once
// Reading pictures of real windows: how far a colour stands out from
// another (the contrast ratio of the web's accessibility guidelines: 1 for
// the same colour, 21 for black on white; 4.5 is comfortable text), and a
// dark desktop theme to show windows in.
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace testing_support {

inline double Luminancia(const QColor &c)
{
    const auto canal = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * canal(c.red()) + 0.7152 * canal(c.green()) + 0.0722 * canal(c.blue());
}

inline double Contraste(const QColor &a, const QColor &b)
{
    const double la = Luminancia(a), lb = Luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast of a pixel of `area` with `fundo`.
inline double MaiorContraste(const QImage &imagem, const QRect &area, const QColor &fundo)
{
    double maior = 1;
    const QRect r = area.intersected(imagem.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            maior = std::max(maior, Contraste(imagem.pixelColor(x, y), fundo));
    return maior;
}

// Pixels of `area` that stand out from `fundo` by at least `razao`.
inline int PixelsQueSobressaem(const QImage &imagem, const QRect &area, const QColor &fundo, double razao)
{
    int n = 0;
    const QRect r = area.intersected(imagem.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Contraste(imagem.pixelColor(x, y), fundo) >= razao)
                ++n;
    return n;
}

// A dark desktop theme: dark grey windows and fields, white text.
inline QPalette PaletaEscura()
{
    QPalette p(QColor(53, 53, 53)); // derives light, mid and dark tones
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(35, 35, 35));
    p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

} // namespace testing_support
