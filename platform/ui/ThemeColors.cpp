#include "platform/ui/ThemeColors.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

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
