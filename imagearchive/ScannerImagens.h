#pragma once
// The scanner window shared by the two families: prescriptions filed under
// the authorisation number and personal documents under the patient's CPF.
// It scans a page (SANE, through the acquisition component), files it as a
// JPEG with its row in the image table, shows, zooms, prints and deletes
// filed images. The two window classes only choose the family.
#include "imagearchive/ArquivoImagens.h"
#include "platform/ui/Form.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace ui {
class TEdit;
class TMaskEdit;
} // namespace ui

namespace scan {
class TTwain;
}

namespace report {
class TppReport;
class TppImage;
class TppLabel;
} // namespace report

// The view of the page: the picture stretched to the control's size.
class TImagemView : public QWidget
{
    Q_OBJECT
public:
    explicit TImagemView(QWidget *parent = nullptr);
    const QImage &Picture() const { return m_picture; }
    void SetPicture(const QImage &picture);
    bool Vazia() const { return m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};

class TScannerImagens : public ui::TForm
{
    Q_OBJECT
public:
    explicit TScannerImagens(const imagens::Familia &familia, QWidget *parent = nullptr);
    ~TScannerImagens() override;

    const imagens::Familia &Familia() const { return m_familia; }

    // ---- controls ----
    QWidget *pnlTitulo;
    QPushButton *btnDispositivos;
    QPushButton *btnImprimir;
    QPushButton *btnArquivar;
    QPushButton *btnCancelar;
    QPushButton *btnExcluir;
    QPushButton *btnSair;
    QWidget *pnlRodape;
    QLabel *lblCaminhoImagem;
    ui::TEdit *edtCaminhoImagem;
    QPushButton *btnDiminuir;
    QPushButton *btnAmpliar;
    QProgressBar *pbEscaneamento; // the transfer under way
    QScrollArea *scrlbxImagem1;
    TImagemView *imgHolder = nullptr;
    ui::TMaskEdit *edt1;
    ui::TEdit *edt2;
    report::TppReport *ppRImagem;
    report::TppImage *pmg1;
    report::TppLabel *ppLabel1;

    // ---- fields the openers and the naming dialog use ----
    QString xPar1;
    int xPar2 = 0;
    QString xPar3;
    QString xPathImagemMontada;
    QString xEdtNumAut; // the key chosen in the naming dialog; empty: cancelled
    QString edtCaminhoTemp;
    bool xSubstituirImagem_Hoje = false;
    bool xSubs_Gravada_Outro_Dia = false;
    bool xImagemApagada = false;
    bool xAcrescentar = false;
    bool xTelaMax = false;

    // The acquisition component (nullptr until the first scan).
    scan::TTwain *TwainObject() const { return Twain; }
    // True while the view holds a scanned page not yet written anywhere.
    bool PaginaEscaneada() const { return xOrigem == QLatin1String("Escaneada"); }
    // The key shown in stored form (built from the digits when needed).
    QString ChaveMostrada() const;

    // ---- handlers ----
    void btnDispositivosClick();
    void btnArquivarClick();
    void btnCancelarClick();
    void btnSairClick();
    void btnAmpliarClick();
    void btnDiminuirClick();
    void btnImprimirClick();
    void btnExcluirClick();
    void ppRImagemPreviewFormCreate(ui::TForm &preview);

    // The acquisition event.
    void TwainAcquire(QObject *sender, int index, const QImage &image, bool &cancel);

protected:
    void FormShow() override;
    void FormClose() override;

    // ---- what differs between the families ----
    virtual QString NumeroAutorizacaoAtual() const; // the current Autorizacoes row's number
    // The number the table is filtered on after the close paths and a
    // delete: the current Autorizacoes row's (prescriptions) or the
    // window's own key (documents).
    virtual QString NumeroDoFiltro() const = 0;
    // Shows the naming dialog; sets xEdtNumAut and xSubstituirImagem_Hoje.
    virtual void MostraNomeImagem() = 0;
    // Redisplays the matching list's grid.
    virtual void AtualizaLista() = 0;

private:
    void RecriaImagem(int width, int height);
    void HabilitaBotoes(bool on);
    void MontaPastaImagens();
    QString PastaTemporaria() const;
    // False when the copy was refused a place (the print does not go on).
    bool SalvaImagemTemporaria();
    // Removes the temporary copy, if any, and forgets it.
    void DescartaCopiaTemporaria();
    void ExibeAlerta(const QString &texto);
    void LeArquivo(const QString &caminhoArmazenado);
    QString CaminhoZoom() const;
    int SequenciaMostrada() const; // edt2 as a whole number (conversion error otherwise)
    bool LocalizaImagem(const QString &chave, const QVariant &sequencia);
    void FiltraNoNumero();
    void EncerraPorSiMesma();
    void acquireProgress(int percent);
    QString erroComMensagem(const QString &texto, const std::exception &e) const;
    // btnArquivarClick's steps, in order.
    int SequenciaDoArquivo();
    QString CaminhoDoArquivo(int n);
    bool RegistraArquivoExistente(const QString &caminho, int n);
    bool GravaPaginaEscaneada(const QString &caminho, const QString &local);
    bool GravaImagemOficial(const QString &caminho, const QString &local);
    void RegistraCaminho(const QString &caminho, int n);
    // "Receita : <chave> <sequência>" (or "Documento : ...") saved.
    void AvisaSalvo(const QString &chave);

    const imagens::Familia &m_familia;
    QString xOrigem;
    QString xDirAux;
    int xTopOrigem = 0;
    int xLeftOrigem = 0;
    scan::TTwain *Twain = nullptr;
    // Filing cancelled in the naming dialog during the last Sair.
    bool m_arquivamentoCancelado = false;
};
