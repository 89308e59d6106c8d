/*
 * Builds the naming dialog for either family. On Salvar it prepares the family folder, filters the
 * shared image table on the key, and settles with the operator and the scanner's flags whether the
 * next filing adds an image or replaces one. Closing runs FormCloseQuery, which checks the key's
 * characters and only then writes the key into the scanner's xEdtNumAut; btnArquivarClick reads
 * that field once the modal dialog returns. Every cancelling path leaves the field empty. The
 * dialog both reads and sets the scanner's xImagemApagada, xAcrescentar and
 * xSubstituirImagem_Hoje.
 */
#include "imagearchive/NomeImagemBase.h"

#include "datastore/Dados.h"
#include "imagearchive/ScannerImagens.h"
#include "platform/db/Table.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Guard.h"
#include "shell/Principal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TNomeImagemBase::TNomeImagemBase(const imagens::Familia &familia, QWidget *parent)
    : ui::TForm(parent)
    , m_familia(familia)
{
    // The family's Documento flag chooses the captions and the key field's object name; the mask
    // and the length come from the family.
    const bool doc = familia.Documento;
    SetCaption(doc ? QStringLiteral("Nome Imagem do Documento") : QStringLiteral("Nome da Imagem"));
    setWindowFlags(
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetKeyPreview(true);
    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    Lb1 = new QLabel(doc ? QStringLiteral("Nº do CPF ") : QStringLiteral("Autorização"), pnl1);
    Lb1->setObjectName(QStringLiteral("Lb1"));
    m_numero = new ui::TMaskEdit(pnl1);
    m_numero->setObjectName(
        doc ? QStringLiteral("edtCPFImagem") : QStringLiteral("edtAutorizacaoImagem"));
    m_numero->SetEditMask(familia.Mascara);
    m_numero->setMaxLength(familia.TamanhoChave);
    // The key is never typed here. MostraNomeImagem fills it from the scanner's edt1, and this
    // field only shows it.
    m_numero->setEnabled(false);
    m_numero->setReadOnly(true);
    m_numero->SetTabStop(false);
    btnSalvar = new QPushButton(QStringLiteral("Salvar"), pnl1);
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), pnl1);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnSalvar->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnCancelar->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    auto *campos = new QVBoxLayout(pnl1);
    campos->addWidget(Lb1);
    campos->addWidget(m_numero);
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(btnSalvar);
    botoes->addWidget(btnCancelar);
    campos->addLayout(botoes);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnl1);
    resize(260, 120);

    ui::On(btnSalvar, &QPushButton::clicked, this, &TNomeImagemBase::btnSalvarClick);
    ui::On(btnCancelar, &QPushButton::clicked, this, &TNomeImagemBase::btnCancelarClick);
    // Escape is swallowed by setting the key to a null character. The dialog is then marked
    // cancelled and closed, so no number reaches the scanner.
    SetOnKeyPress([this](QObject *, QChar &key) {
        if (key == QChar(27)) {
            key = QChar();
            xCancelado = true;
            Close();
        }
    });
}

void TNomeImagemBase::FormShow()
{
    // A dialog shown again starts out not cancelled.
    xCancelado = false;
    // Centred over the program's main window (over the scanner when the
    // main window is not shown).
    QWidget *sobre = FrmPrincipal && FrmPrincipal->isVisible()
        ? static_cast<QWidget *>(FrmPrincipal)
        : parentWidget() ? parentWidget()->window()
                         : nullptr;
    if (sobre)
        move(sobre->geometry().center() - rect().center());
    btnSalvar->setFocus();
}

void TNomeImagemBase::btnSalvarClick()
{
    TScannerImagens *s = m_scanner;
    db::TTable *t = Dm->TbImagens;
    // The folder of the images, under the program folder.
    QDir programa(sys::ProgramFolder());
    xDirAux = programa.filePath(m_familia.Pasta);
    if (!QDir(xDirAux).exists())
        QDir().mkdir(xDirAux);
    if (!m_familia.Documento) {
        // Prescriptions get a month folder, named from yyyy_MM, under the family folder. Documents
        // stay in the family folder itself.
        xDirAux += QLatin1Char('/') + imagens::Agora().toString(QStringLiteral("yyyy_MM"));
        if (!QDir(xDirAux).exists())
            QDir().mkdir(xDirAux);
    }
    // The filter stays set after the dialog.
    const QString numero = m_numero->EditText();
    t->SetFilter(imagens::FiltroChave(numero));
    t->SetFiltered(true);
    // A new showing starts neither cancelled nor replacing.
    xCancelado = false;
    s->xSubstituirImagem_Hoje = false;
    // Add or replace.
    if (s->xImagemApagada && !s->xAcrescentar) {
        s->xSubstituirImagem_Hoje = true;
    } else if (s->xImagemApagada && s->xAcrescentar) {
        s->xSubstituirImagem_Hoje = false;
    } else if (t->Locate(QStringLiteral("Nro_Autorizacao_Img"), numero)) {
        const QString primeira = m_familia.Documento
            ? QStringLiteral("Atenção: Já Existe Imagem de Documento Cadastrada para este "
                             "CPF!\n\rAcrescentar esta Imagem?")
            : QStringLiteral("Atenção: Já Existe Imagem(ens) de Receita(s) para esta "
                             "\"Autorização\"!\n\rAcrescentar esta Imagem?");
        const QString confirmacao = QStringLiteral("Confirmação");
        if (ui::MessageBox(
                primeira, confirmacao, ui::Icon::Question, ui::btYes | ui::btNo, ui::mrYes)
            != ui::mrYes) {
            if (ui::MessageBox(QStringLiteral("Você deseja Substituir a Imagem Existente?"),
                    confirmacao, ui::Icon::Question, ui::btYes | ui::btNo, ui::mrYes)
                == ui::mrYes) {
                s->xSubstituirImagem_Hoje = true;
            } else {
                // The cleared key and the cancel flag let the close below go through without
                // handing a number back.
                m_numero->Clear();
                xCancelado = true;
            }
        }
    }
    // A scanner without a number: a provisional name, read back.
    if (s->edt1->Text().isEmpty()) {
        imagens::FiltraImagens(t, imagens::FiltroChave(numero));
        const int n = t->RecordCount();
        const QString nome = xDirAux + QLatin1Char('/') + m_familia.Prefixo
            + imagens::DigitosChave(m_familia, numero) + QLatin1Char('_') + QString::number(n + 1)
            + QStringLiteral(".jpg");
        s->edtCaminhoImagem->SetText(nome);
        QString digitos, sequencia;
        if (imagens::LeCaminho(m_familia, nome, digitos, sequencia)) {
            s->edt1->SetText(digitos);
            s->edt2->SetText(sequencia);
        }
    }
    // Close runs FormCloseQuery, which hands the key to the scanner unless the dialog was
    // cancelled.
    Close();
}

void TNomeImagemBase::FormCloseQuery(bool &canClose)
{
    if (xCancelado)
        return;
    const QString t = m_numero->EditText();
    // A wrong length only shows the message. Closing goes on, and the key is still handed back if
    // its characters pass.
    if (t.size() != m_familia.TamanhoChave)
        ui::ShowMessage(QStringLiteral(
            "Atenção: Nome da Imagem com Erro Consulte o Suporte Técnico da Quorvel!"));
    // Digits and dots are allowed, plus the hyphen for documents. A key in the ddd.ddd.ddd-dd form
    // passes for documents, while a hyphen in a prescription key stops the close with "Somente
    // Números!".
    for (QChar c : t) {
        const bool aceito = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('.') || (m_familia.Documento && c == QLatin1Char('-'));
        if (!aceito) {
            ui::ShowMessage(m_familia.Documento
                    ? QStringLiteral("Caractere Inválido no Nome da Imagem do Documento da Pessoa!")
                    : QStringLiteral("Somente Números!"));
            canClose = false;
            return;
        }
    }
    // The accepted key goes to the scanner's xEdtNumAut, which btnArquivarClick clears before the
    // dialog and reads after it. An empty text passes the loop and is handed back empty, which the
    // scanner takes as cancelled.
    m_scanner->xEdtNumAut = t;
}

void TNomeImagemBase::btnCancelarClick()
{
    // Cancelling clears the shown key as well as marking the dialog, so FormCloseQuery returns at
    // once.
    xCancelado = true;
    m_numero->Clear();
    m_numero->repaint();
    Close();
}

void TNomeImagemBase::closeEvent(QCloseEvent *event)
{
    // The close box and Alt+F4 never hand a number back.
    if (event->spontaneous())
        xCancelado = true;
    ui::TForm::closeEvent(event);
}
