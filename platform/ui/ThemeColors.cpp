#include "platform/ui/ThemeColors.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ui {

namespace {

// A little over 4.5:1, so the edges of the letters read as well.
constexpr double kReadable = 4.6;

QColor mix(const QColor &a, const QColor &b)
{
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// Lives on the field and puts its colours back when the theme changes.
class ReadOnlyLook : public QObject
{
public:
    ReadOnlyLook(QWidget *field, bool grey)
        : QObject(field)
        , m_field(field)
        , m_grey(grey)
    {
        setObjectName(QStringLiteral("tramela_readonly_look"));
        field->installEventFilter(this);
    }

    void SetGrey(bool grey)
    {
        m_grey = grey;
        Apply();
    }

    void Apply()
    {
        if (!m_field || m_applying)
            return;
        m_applying = true;
        const QPalette theme = QApplication::palette(m_field);
        QPalette p = m_field->palette();
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QPalette themeGroup = theme;
            themeGroup.setCurrentColorGroup(g);
            p.setColor(g, QPalette::Base,
                m_grey ? ReadOnlyBackground(themeGroup) : theme.color(g, QPalette::Base));
            p.setColor(g, QPalette::Text, theme.color(g, QPalette::Text));
        }
        // A disabled display field (one that shows a number it does not
        // let the operator change) still has to be read on its grey.
        p.setColor(QPalette::Disabled, QPalette::Text,
            ReadableDisabledText(theme.color(QPalette::Disabled, QPalette::Text),
                theme.color(QPalette::Active, QPalette::Text),
                p.color(QPalette::Disabled, QPalette::Base)));
        if (p != m_field->palette())
            m_field->setPalette(p);
        m_applying = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The theme's new colours reach the field as a change of its own
        // palette (the roles it does not set itself follow the theme).
        if (watched == m_field
            && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange))
            Apply();
        return false;
    }

private:
    QPointer<QWidget> m_field;
    bool m_grey;
    bool m_applying = false;
};

// Lives on a window and gives its disabled texts colours that can be
// read on what they are painted on, again whenever the theme changes.
class DisabledTextLook : public QObject
{
public:
    explicit DisabledTextLook(QWidget *widget)
        : QObject(widget)
        , m_widget(widget)
    {
        setObjectName(QStringLiteral("tramela_disabled_text_look"));
        widget->installEventFilter(this);
    }

    void Apply()
    {
        if (!m_widget || m_applying)
            return;
        m_applying = true;
        // The theme's own disabled colours, not the ones set here before;
        // the window's own colours over the theme's, even while a change
        // of theme has not reached the window yet.
        // Only the disabled texts become the window's own colours: the rest
        // keeps following the theme.
        const QPalette theme = QApplication::palette(m_widget);
        const QPalette now = m_widget->palette().resolve(theme);
        QPalette p = m_widget->palette();
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> roles[] = {
            {QPalette::WindowText, QPalette::Window},
            {QPalette::Text, QPalette::Base},
            {QPalette::ButtonText, QPalette::Button},
        };
        for (const auto &[text, background] : roles)
            p.setColor(QPalette::Disabled, text,
                ReadableDisabledText(theme.color(QPalette::Disabled, text),
                    now.color(QPalette::Active, text), now.color(QPalette::Disabled, background)));
        if (p != m_widget->palette())
            m_widget->setPalette(p);
        m_applying = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget
            && (event->type() == QEvent::ApplicationPaletteChange
                || event->type() == QEvent::PaletteChange))
            Apply();
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    bool m_applying = false;
};

// Lives on a control whose text colour the window's design fixes and
// keeps that colour readable on what the control is painted on: again when
// its colours or those around it change (a change of theme reaches the
// control as a change of its palette, once the colours it inherits are
// the theme's new ones), when it moves to another parent and when it shows.
class FixedTextLook : public QObject
{
public:
    explicit FixedTextLook(QWidget *widget)
        : QObject(widget)
        , m_widget(widget)
    {
        setObjectName(QStringLiteral("tramela_fixed_text_look"));
        widget->installEventFilter(this);
    }

    void Set(const QColor &colour, std::initializer_list<QPalette::ColorRole> roles)
    {
        m_colour = colour;
        m_roles.assign(roles.begin(), roles.end());
        Apply();
    }

    void Apply()
    {
        if (!m_widget || m_applying)
            return;
        m_applying = true;
        const QPalette now = m_widget->palette();
        QPalette p = now;
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor text = ReadableFixedText(m_colour, PaintedBackground(m_widget, g));
            for (QPalette::ColorRole role : m_roles)
                p.setColor(g, role, text);
        }
        if (p != now || p.resolveMask() != now.resolveMask())
            m_widget->setPalette(p);
        m_applying = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange
                || event->type() == QEvent::Show))
            Apply();
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    QColor m_colour;
    std::vector<QPalette::ColorRole> m_roles;
    bool m_applying = false;
};

// Controls that paint their own field behind their text.
bool PaintsItsField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
        || qobject_cast<const QAbstractItemView *>(w);
}

} // namespace

QColor ReadOnlyBackground(const QPalette &palette)
{
    // A light theme keeps the classic silver of display fields, under its
    // dark text; a dark theme gets a grey of its own tones under its light
    // text.
    const QColor window = palette.color(QPalette::Window);
    if (window.lightness() >= 128)
        return QColor(0xC0, 0xC0, 0xC0);
    return mix(window, palette.color(QPalette::Mid));
}

void SetReadOnlyLook(QWidget *field, bool grey)
{
    if (!field)
        return;
    // Found by its name: the helper has no meta-object of its own.
    auto *look = static_cast<ReadOnlyLook *>(field->findChild<QObject *>(
        QStringLiteral("tramela_readonly_look"), Qt::FindDirectChildrenOnly));
    if (!look)
        look = new ReadOnlyLook(field, grey);
    look->SetGrey(grey);
}

QColor ContrastingText(const QColor &background)
{
    // Perceived lightness (ITU-R BT.601 weights).
    const int light = (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
    return light >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

double ContrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableDisabledText(const QColor &disabled, const QColor &enabled, const QColor &background)
{
    if (ContrastRatio(disabled, background) >= kReadable)
        return disabled;
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor c = QColor::fromRgbF(disabled.redF() + (enabled.redF() - disabled.redF()) * t,
            disabled.greenF() + (enabled.greenF() - disabled.greenF()) * t,
            disabled.blueF() + (enabled.blueF() - disabled.blueF()) * t);
        if (ContrastRatio(c, background) >= kReadable)
            return c;
    }
    // Not even the theme's enabled text reads there: whichever of black and
    // white reads better, by the same measure.
    return ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background)
        ? QColor(Qt::black)
        : QColor(Qt::white);
}

QColor ReadableFixedText(const QColor &colour, const QColor &background)
{
    if (ContrastRatio(colour, background) >= kReadable)
        return colour;
    // Towards white on a dark background, towards black on a light one:
    // the same hue and saturation, only the lightness moves.
    const bool lighter
        = ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background);
    const QColor hsl = colour.toHsl();
    const float hue = std::max(0.0f, hsl.hslHueF()); // a grey has none
    const float saturation = hsl.hslSaturationF();
    // As it is painted: eight bits a channel.
    const auto at = [&](double lightness) {
        const QColor c = QColor::fromHslF(hue, saturation, float(lightness)).toRgb();
        return QColor(c.red(), c.green(), c.blue());
    };
    double far = lighter ? 1.0 : 0.0; // white or black: reads if anything does
    if (ContrastRatio(at(far), background) < kReadable)
        return at(far);
    // The least move that reads: the contrast grows steadily along the way.
    double near = hsl.lightnessF();
    for (int i = 0; i < 24; ++i) {
        const double middle = (near + far) / 2;
        if (ContrastRatio(at(middle), background) >= kReadable)
            far = middle;
        else
            near = middle;
    }
    return at(far);
}

QColor PaintedBackground(const QWidget *widget, QPalette::ColorGroup group)
{
    if (!widget)
        return QApplication::palette().color(group, QPalette::Window);
    if (PaintsItsField(widget))
        return widget->palette().color(group, QPalette::Base);
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (!w->autoFillBackground() && !w->isWindow())
            continue; // painted on its parent
        const QColor c = w->palette().color(group, w->backgroundRole());
        if (c.alpha() == 255)
            return c;
        if (w->isWindow())
            break;
    }
    return QApplication::palette(widget).color(group, QPalette::Window);
}

void SetFixedTextColour(
    QWidget *widget, const QColor &colour, std::initializer_list<QPalette::ColorRole> roles)
{
    if (!widget)
        return;
    auto *look = static_cast<FixedTextLook *>(widget->findChild<QObject *>(
        QStringLiteral("tramela_fixed_text_look"), Qt::FindDirectChildrenOnly));
    if (!look)
        look = new FixedTextLook(widget);
    look->Set(colour, roles);
}

void KeepDisabledTextReadable(QWidget *widget)
{
    if (!widget)
        return;
    auto *look = static_cast<DisabledTextLook *>(widget->findChild<QObject *>(
        QStringLiteral("tramela_disabled_text_look"), Qt::FindDirectChildrenOnly));
    if (!look)
        look = new DisabledTextLook(widget);
    look->Apply();
}

QIcon PictureInTextColour(const QString &file, const QPalette &palette)
{
    QImage image(file);
    if (image.isNull())
        return QIcon(file);
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QColor ink = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor drawn(0x23, 0x26, 0x29);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            if (qAbs(qRed(px) - drawn.red()) <= 6 && qAbs(qGreen(px) - drawn.green()) <= 6
                && qAbs(qBlue(px) - drawn.blue()) <= 6)
                line[x] = qRgba(ink.red(), ink.green(), ink.blue(), qAlpha(px));
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace ui
