/*
 * Builds the two modal forms of a scan. One is a list from which one of the given devices is
 * picked. The other is a form with one control per device option, and pressing its scan button
 * writes the changed values back to the device. Both close through the modal result of their TForm
 * base: mrOk from the action handler, mrCancel from the cancel button. The device form keeps its
 * option copy and its control list in the same order, and the write-back pairs them by index.
 */
#include "platform/scan/ScanDialogs.h"

#include "platform/ui/Guard.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace scan {

// The list rows follow the order of `devices`, so a row from Selected() indexes both this list and
// Devices().
TSaneSourceDialog::TSaneSourceDialog(const QList<TSaneDeviceInfo> &devices, QWidget *parent)
    : ui::TForm(parent)
    , m_devices(devices)
{
    setObjectName(QStringLiteral("SaneSourceDialog"));
    SetCaption(QStringLiteral("Selecionar Origem"));
    auto *label = new QLabel(QStringLiteral("Origens:"), this);
    lstOrigens = new QListWidget(this);
    lstOrigens->setObjectName(QStringLiteral("lstOrigens"));
    for (const TSaneDeviceInfo &d : devices)
        lstOrigens->addItem(d.Description());
    // Preselecting the first row lets the default button act at once. With no devices the row
    // stays -1 and the select button is disabled.
    if (!devices.isEmpty())
        lstOrigens->setCurrentRow(0);
    btnSelecionar = new QPushButton(QStringLiteral("Selecionar"), this);
    btnSelecionar->setObjectName(QStringLiteral("btnSelecionar"));
    btnSelecionar->setEnabled(!devices.isEmpty());
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // Cancel closes through its modal result alone. Select goes through btnSelecionarClick, so it
    // can refuse when no row is current.
    SetButtonModalResult(btnCancelar, ui::mrCancel);
    SetCancelButton(btnCancelar);
    SetDefaultButton(btnSelecionar);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(lstOrigens, 1);
    if (devices.isEmpty())
        layout->addWidget(
            new QLabel(QStringLiteral("Nenhum dispositivo de escaneamento foi encontrado."), this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSelecionar);
    buttons->addWidget(btnCancelar);
    layout->addLayout(buttons);
    resize(380, 260);

    // A double-click on a row runs the same handler as the select button, wrapped in ui::Guard.
    ui::On(btnSelecionar, &QPushButton::clicked, this, &TSaneSourceDialog::btnSelecionarClick);
    connect(lstOrigens, &QListWidget::itemDoubleClicked, this,
        [this] { ui::Guard([this] { btnSelecionarClick(); }); });
}

int TSaneSourceDialog::Selected() const
{
    return lstOrigens->currentRow();
}

void TSaneSourceDialog::SetSelected(int row)
{
    lstOrigens->setCurrentRow(row);
}

// Without a current row the click does nothing and the dialog stays open.
void TSaneSourceDialog::btnSelecionarClick()
{
    if (Selected() >= 0)
        SetModalResult(ui::mrOk);
}

namespace {

// The six known option names (resolution, mode and the four corners of the area) get fixed labels,
// and the corner labels add the option's unit in parentheses. Any other option shows the device's
// own title.
QString optionLabel(const TSaneOption &o)
{
    if (o.Name == QLatin1String("resolution"))
        return QStringLiteral("Resolução (dpi)");
    if (o.Name == QLatin1String("mode"))
        return QStringLiteral("Modo");
    if (o.Name == QLatin1String("tl-x"))
        return QStringLiteral("Esquerda (%1)").arg(o.Unit);
    if (o.Name == QLatin1String("tl-y"))
        return QStringLiteral("Topo (%1)").arg(o.Unit);
    if (o.Name == QLatin1String("br-x"))
        return QStringLiteral("Direita (%1)").arg(o.Unit);
    if (o.Name == QLatin1String("br-y"))
        return QStringLiteral("Base (%1)").arg(o.Unit);
    return o.Title;
}

} // namespace

TSaneDeviceDialog::TSaneDeviceDialog(TSaneDevice &device, const QString &title, QWidget *parent)
    : ui::TForm(parent)
    , m_device(device)
{
    setObjectName(QStringLiteral("SaneDeviceDialog"));
    SetCaption(title);
    auto *form = new QFormLayout;
    // This is a copy taken now. btnEscanearClick compares the controls against these values, not
    // against the device's later state.
    m_options = device.Options();
    for (const TSaneOption &o : m_options) {
        QWidget *control = nullptr;
        // Text options, and numeric options with a fixed list of allowed numbers, get a combo box.
        // Numeric options without a list get a spin box.
        if (o.Type == TSaneOption::Kind::Text || !o.Numbers.isEmpty()) {
            auto *combo = new QComboBox(this);
            if (o.Type == TSaneOption::Kind::Text) {
                combo->addItems(o.Texts);
                combo->setCurrentText(o.Value.toString());
            } else {
                for (double n : o.Numbers)
                    combo->addItem(QString::number(n), n);
                // If the current value is not in the list, findData gives -1 and qMax falls back
                // to the first entry.
                combo->setCurrentIndex(qMax(0, combo->findData(o.Value.toDouble())));
            }
            control = combo;
        } else {
            auto *spin = new QDoubleSpinBox(this);
            spin->setDecimals(o.Fixed ? 1 : 0);
            // A range with Max below Min counts as no range, and the spin box then accepts 0 to
            // 1e6. A step of zero or less keeps the spin box's default step.
            if (o.Max >= o.Min) {
                spin->setRange(o.Min, o.Max);
                if (o.Step > 0)
                    spin->setSingleStep(o.Step);
            } else {
                spin->setRange(0, 1e6);
            }
            spin->setValue(o.Value.toDouble());
            control = spin;
        }
        // The option name becomes the object name, which is how Control and SetValue find the
        // widget.
        control->setObjectName(o.Name);
        form->addRow(optionLabel(o), control);
        // Appended in the order of m_options, so m_controls.at(i) is the control of
        // m_options.at(i).
        m_controls.append(control);
    }
    btnEscanear = new QPushButton(QStringLiteral("Escanear"), this);
    btnEscanear->setObjectName(QStringLiteral("btnEscanear"));
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    SetButtonModalResult(btnCancelar, ui::mrCancel);
    SetCancelButton(btnCancelar);
    SetDefaultButton(btnEscanear);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnEscanear);
    buttons->addWidget(btnCancelar);
    layout->addLayout(buttons);
    ui::On(btnEscanear, &QPushButton::clicked, this, &TSaneDeviceDialog::btnEscanearClick);
}

// Linear search; with duplicate names the first control wins.
QWidget *TSaneDeviceDialog::Control(const QString &optionName) const
{
    for (QWidget *c : m_controls)
        if (c->objectName() == optionName)
            return c;
    return nullptr;
}

void TSaneDeviceDialog::SetValue(const QString &optionName, const QVariant &value)
{
    QWidget *c = Control(optionName);
    // A combo matches by item data first (numeric lists), then by text. If neither matches, the
    // index becomes -1. An unknown name gives a null widget, which fails both casts, so nothing
    // changes.
    if (auto *combo = qobject_cast<QComboBox *>(c)) {
        const int byData = combo->findData(value);
        combo->setCurrentIndex(byData >= 0 ? byData : combo->findText(value.toString()));
    } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(c)) {
        spin->setValue(value.toDouble());
    }
}

void TSaneDeviceDialog::btnEscanearClick()
{
    for (int i = 0; i < m_options.size(); ++i) {
        const TSaneOption &o = m_options.at(i);
        QVariant value;
        // Text options send the shown text, numeric lists send the stored double, and spin boxes
        // send their value.
        if (auto *combo = qobject_cast<QComboBox *>(m_controls.at(i)))
            value = o.Type == TSaneOption::Kind::Text ? QVariant(combo->currentText())
                                                      : combo->currentData();
        else if (auto *spin = qobject_cast<QDoubleSpinBox *>(m_controls.at(i)))
            value = spin->value();
        // The mode first changes which other options exist; unchanged
        // values are not written again.
        if (value.isValid() && value != o.Value)
            m_device.SetOption(o.Name, value);
    }
    SetModalResult(ui::mrOk);
}

} // namespace scan
