#pragma once
// The two dialogs of an acquisition: the choice of the source among the
// devices found, and the device's own dialog with its options (resolution,
// mode, area) and the scan button.
#include "platform/scan/Sane.h"
#include "platform/ui/Form.h"

#include <QList>

class QListWidget;
class QPushButton;
class QWidget;

namespace scan {

class TSaneSourceDialog : public ui::TForm
{
    Q_OBJECT
public:
    explicit TSaneSourceDialog(const QList<TSaneDeviceInfo> &devices, QWidget *parent = nullptr);

    QListWidget *lstOrigens = nullptr;
    QPushButton *btnSelecionar = nullptr;
    QPushButton *btnCancelar = nullptr;

    // The highlighted device (row from 0, -1 when none).
    int Selected() const;
    void SetSelected(int row);
    const QList<TSaneDeviceInfo> &Devices() const { return m_devices; }

private:
    void btnSelecionarClick();
    QList<TSaneDeviceInfo> m_devices;
};

class TSaneDeviceDialog : public ui::TForm
{
    Q_OBJECT
public:
    explicit TSaneDeviceDialog(
        TSaneDevice &device, const QString &title, QWidget *parent = nullptr);

    QPushButton *btnEscanear = nullptr;
    QPushButton *btnCancelar = nullptr;

    // The control of an option by its name ("resolution", "mode", "tl-x"):
    // a QComboBox or a QDoubleSpinBox; nullptr when the device lacks it.
    QWidget *Control(const QString &optionName) const;
    // Sets an option's control as the operator would.
    void SetValue(const QString &optionName, const QVariant &value);

    // Writes the controls into the device and closes with OK.
    void btnEscanearClick();

private:
    TSaneDevice &m_device;
    QList<TSaneOption> m_options;
    QList<QWidget *> m_controls;
};

} // namespace scan
