#pragma once
// The printer's port: a file (appended to) or a serial device (termios:
// raw 8N1 at the configured rate, RTS/CTS when asked). The port is held
// with an exclusive lock while open so a second program cannot print into
// the middle of a document.
#include "platform/ecf/Driver.h"

#include <QByteArray>
#include <QString>

namespace ecf {

class TPorta
{
public:
    // Opens the port or raises EECFPorta / EECFParametro; nothing stays
    // open after a failure.
    explicit TPorta(const TConexao &conexao);
    ~TPorta();
    TPorta(const TPorta &) = delete;
    TPorta &operator=(const TPorta &) = delete;

    // True for a device (a printer on a serial line or a USB printer
    // node), false for a plain file.
    bool Dispositivo() const { return m_dispositivo; }
    // True for a serial line (termios applies).
    bool Terminal() const { return m_terminal; }
    QString Caminho() const { return m_caminho; }

    // Writes everything within the time-out (counted from the last
    // progress), else raises EECFTimeOut; a device error raises EECFPorta.
    void Escreve(const QByteArray &dados);

    void Fecha() noexcept;

private:
    void configuraTerminal(const TConexao &conexao);
    void aguarda(qint64 inicio, int &segundosAvisados);

    int m_fd = -1;
    bool m_dispositivo = false;
    bool m_terminal = false;
    QString m_nome;
    QString m_caminho;
    TConexao m_conexao;
};

} // namespace ecf
