// The scanner windows' questions and failure messages, word for word, with
// each failure brought about for real: a page libjpeg cannot encode, a
// temporary copy damaged on disk, a sequence that is not a number. A failed
// write never costs the image already filed.
#include "platform/report/Report.h"
#include "tests/imagearchive/ImagensFixture.h"
#include "tests/support/FilhoDiscoCheio.h"

using namespace imagens_teste;

namespace {

const QString kJaExisteReceita
    = QStringLiteral("Atenção: Já Existe Imagem(ens) de Receita(s) para esta \"Autorização\"!\n\r"
                     "Acrescentar esta Imagem?");
const QString kJaExisteDocumento
    = QStringLiteral("Atenção: Já Existe Imagem de Documento Cadastrada para este CPF!\n\r"
                     "Acrescentar esta Imagem?");
const QString kSubstituir = QStringLiteral("Você deseja Substituir a Imagem Existente?");

// A page wider than any JPEG can be: the encoder refuses it.
QImage paginaLargaDemais()
{
    QImage page(65501, 2, QImage::Format_RGB888);
    page.fill(QColor(20, 20, 20));
    return page;
}

QImage paginaBoa()
{
    QImage page(60, 80, QImage::Format_Grayscale8);
    page.fill(70);
    return page;
}

QByteArray conteudo(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("(sem arquivo)");
    return f.readAll();
}

// Everything in a folder and its subfolders, relative names.
QStringList arquivosEm(const QString &pasta)
{
    QStringList nomes;
    QDir d(pasta);
    for (const QFileInfo &i :
        d.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (i.isDir()) {
            for (const QString &n : arquivosEm(i.filePath()))
                nomes << i.fileName() + QLatin1Char('/') + n;
        } else {
            nomes << i.fileName();
        }
    }
    return nomes;
}

class FalhasTest : public ImagensTest
{
protected:
    // Shows `s` on the stored image of (chave, seq); `enquanto` runs while
    // it shows, then the window is closed.
    void Mostra(TScannerImagens *s, const QString &chave, int seq, ModalScript &modal,
        std::function<void(TScannerImagens &)> enquanto)
    {
        s->xPathImagemMontada.clear();
        s->edtCaminhoImagem->Clear();
        s->xPar1 = chave;
        s->xPar2 = seq;
        s->xPar3.clear();
        modal.When(QString::fromLatin1(s->metaObject()->className()), [enquanto](ui::TForm &f) {
            if (f.isVisible()) {
                enquanto(static_cast<TScannerImagens &>(f));
                f.Close();
            }
            return int(ui::mrNone);
        });
        s->ShowModal();
    }

    static void Entrega(TScannerImagens &s, const QImage &page)
    {
        bool cancel = false;
        s.TwainAcquire(nullptr, 0, page, cancel);
    }

    // The scanner window of the document or of the prescription.
    static TScannerImagens *Janela(bool doc)
    {
        return doc ? static_cast<TScannerImagens *>(frmPrincipalScannerDoc) : frmPrincipalScanner;
    }

    // The temporary copy of the first image of the document or of the
    // prescription.
    QString Temporaria(bool doc) const
    {
        return QDir(Privada()).filePath(doc ? QStringLiteral("Documento_12345678901_1.jpg")
                                            : QStringLiteral("Receita_123456789012345_1.jpg"));
    }

    // Naming dialogs that are cancelled: the page waits in the view.
    void NomeCancelado(ModalScript &modal)
    {
        HooksDeEscaneamento(modal, {}, [](TNomeImagemBase &d) {
            d.btnCancelar->click();
            return int(ui::mrNone);
        });
    }

    // What a failed write of a filed image must leave as it was: the
    // image's bytes, the rows and everything under the program folder.
    struct Intacto
    {
        QString arquivo;
        QByteArray bytes;
        QStringList linhas;
        QStringList pasta;
    };
    Intacto Guarda(const QString &arquivo)
    {
        return {arquivo, conteudo(arquivo), Linhas(), arquivosEm(pasta.File(QString()))};
    }
    void ConfereIntacto(const Intacto &antes)
    {
        EXPECT_EQ(conteudo(antes.arquivo), antes.bytes);
        EXPECT_EQ(Linhas(), antes.linhas);
        EXPECT_EQ(arquivosEm(pasta.File(QString())), antes.pasta); // nothing half-written
    }
};

} // namespace

// Replacing a filed image with a page that cannot be written: the naming
// dialog's two questions, the failure message, and the old file and row
// exactly as they were.
TEST_F(FalhasTest, AFailedReplaceKeepsTheFiledImageAndItsRow)
{
    struct Caso
    {
        const char *nome;
        QString chave;
        QString pergunta;
        QString mensagem;
    };
    const QString rel
        = QStringLiteral(".\\Imagens_Receitas\\2024_05\\Receita_123456789012345_1.jpg");
    const QString relDoc = QStringLiteral(".\\Imagens_Documentos\\Documento_12345678901_1.jpg");
    const QString motivo = QStringLiteral(
        ": a página tem 65501 x 2 pixels, mais do que os 65500 por lado que um arquivo JPEG "
        "admite.");
    const Caso casos[] = {
        {"prescription", kAut, kJaExisteReceita,
            QStringLiteral("Erro no Salvamento da Última Imagem Escaneada!")},
        {"document", kCpf, kJaExisteDocumento,
            QStringLiteral("Erro no Salvamento da Última Imagem Escaneada! Erro: Erro ao gravar a "
                           "imagem \"")
                + QDir::toNativeSeparators(imagens::CaminhoLocal(relDoc)) + QLatin1Char('"')
                + motivo},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        SoAutorizacao(kAut);
        const bool doc = c.chave == kCpf;
        const QString guardado = Imagem(c.chave, 1);
        ASSERT_EQ(guardado, doc ? relDoc : rel);
        const QString arquivo = imagens::CaminhoLocal(guardado);
        const Intacto antes = Guarda(arquivo);

        DialogScript script;
        script.No().Yes().Ok(); // not added: replaced; the failure
        ModalScript modal;
        HooksDeEscaneamento(modal);
        TScannerImagens *s = Janela(doc);
        bool paginaFica = false;
        Mostra(s, c.chave, 1, modal, [&](TScannerImagens &j) {
            Entrega(j, paginaLargaDemais());
            paginaFica = j.PaginaEscaneada() && j.imgHolder->Picture().width() == 65501;
        });

        ASSERT_EQ(script.Shown().size(), 3u);
        EXPECT_EQ(script.Texts(), (QStringList {c.pergunta, kSubstituir, c.mensagem}));
        for (int i : {0, 1}) {
            EXPECT_EQ(script.Shown().at(i).message.caption, QStringLiteral("Confirmação"));
            EXPECT_EQ(script.Shown().at(i).message.icon, ui::Icon::Question);
            EXPECT_EQ(script.Shown().at(i).message.buttons, unsigned(ui::btYes | ui::btNo));
        }
        EXPECT_EQ(script.Shown().at(0).message.defaultResult, int(ui::mrYes));
        EXPECT_TRUE(paginaFica);
        ConfereIntacto(antes);
        EXPECT_TRUE(alertas.isEmpty());
    }
}

// Adding with a page that cannot be written: no row and no file appear.
TEST_F(FalhasTest, AFailedAddWritesNoRow)
{
    SoAutorizacao(kAut);
    Imagem(kAut, 1);
    const QStringList pastaAntes = arquivosEm(pasta.File(QString()));
    DialogScript script;
    script.Yes().Ok(); // add; the failure
    ModalScript modal;
    HooksDeEscaneamento(modal);
    Mostra(frmPrincipalScanner, kAut, 1, modal,
        [&](TScannerImagens &j) { Entrega(j, paginaLargaDemais()); });
    EXPECT_EQ(script.Texts(),
        (QStringList {
            kJaExisteReceita, QStringLiteral("Erro no Salvamento da Última Imagem Escaneada!")}));
    EXPECT_EQ(Linhas().size(), 1);
    EXPECT_EQ(arquivosEm(pasta.File(QString())), pastaAntes);
}

// Filing from a temporary copy that was damaged on disk meanwhile: the
// official save fails with its message and nothing is filed.
TEST_F(FalhasTest, FilingFromADamagedTemporaryCopy)
{
    for (const bool doc : {false, true}) {
        SCOPED_TRACE(doc ? "document" : "prescription");
        SoAutorizacao(kAut);
        const QString chave = doc ? kCpf : kAut;
        const QString temp = Temporaria(doc);
        DialogScript script;
        script.No().Ok(); // not filed after printing; the failure
        ModalScript modal;
        modal.When(QStringLiteral("report::TppPrintPreview"),
            [](ui::TForm &) { return int(ui::mrClose); });
        NomeCancelado(modal);
        TScannerImagens *s = Janela(doc);
        Mostra(s, chave, 1, modal, [&](TScannerImagens &j) {
            Entrega(j, paginaBoa()); // naming cancelled: the page waits in the view
            j.btnImprimir->click();
            ASSERT_EQ(j.edtCaminhoTemp, temp);
            QFile f(temp);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("cortado");
            f.close();
            HooksDeEscaneamento(modal); // Salvar from now on
            j.btnArquivar->click();
        });
        const QString falha = doc
            ? QStringLiteral("Erro no Salvamento Oficial da Imagem. Erro: A imagem \"")
                + QDir::toNativeSeparators(temp)
                + QStringLiteral("\" está danificada e não pode ser exibida: o arquivo não é uma "
                                 "imagem JPEG.")
            : QStringLiteral("Erro no Salvamento Oficial da Imagem");
        EXPECT_EQ(script.Texts(),
            (QStringList {doc ? QStringLiteral("Esta Imagem do Documento ainda \"Não foi Salva "
                                               "Oficialmente\", Deseja Salvá-la?")
                              : QStringLiteral("Esta Imagem da receita ainda \"Não foi Salva "
                                               "Oficialmente\", Deseja Salvá-la?"),
                falha}));
        EXPECT_TRUE(Linhas().isEmpty());
        EXPECT_TRUE(alertas.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(pasta.File(doc
                ? QStringLiteral("Imagens_Documentos/Documento_12345678901_1.jpg")
                : QStringLiteral("Imagens_Receitas/2024_05/Receita_123456789012345_1.jpg"))));
    }
}

// A temporary copy that cannot be written: its message, then the print's
// own failure to find the copy.
TEST_F(FalhasTest, TemporaryCopyThatCannotBeWritten)
{
    for (const bool doc : {false, true}) {
        SCOPED_TRACE(doc ? "document" : "prescription");
        SoAutorizacao(kAut);
        const QString chave = doc ? kCpf : kAut;
        const QString temp = Temporaria(doc);
        DialogScript script;
        script.Ok().Ok(); // the copy's failure; the print's
        ModalScript modal;
        modal.When(QStringLiteral("report::TppPrintPreview"), [](ui::TForm &) {
            ADD_FAILURE() << "a preview without its picture";
            return int(ui::mrClose);
        });
        NomeCancelado(modal);
        TScannerImagens *s = Janela(doc);
        Mostra(s, chave, 1, modal, [&](TScannerImagens &j) {
            Entrega(j, paginaLargaDemais());
            j.btnImprimir->click();
        });
        const QString motivo = QStringLiteral("Erro ao gravar a imagem \"")
            + QDir::toNativeSeparators(temp)
            + QStringLiteral("\": a página tem 65501 x 2 pixels, mais do que os 65500 por lado "
                             "que um arquivo JPEG admite.");
        ASSERT_EQ(script.Texts().size(), 2);
        EXPECT_EQ(script.Texts().at(0),
            doc ? QStringLiteral("Erro no Salvamento da Imagem Temp! Favor Repetir o processo a "
                                 "partir do Escaneamento, Obrigado. Erro: ")
                    + motivo
                : QStringLiteral("Erro no Salvamento da Imagem Temporária! Favor Repetir o "
                                 "processo a partir do Escaneamento, Obrigado."));
        EXPECT_TRUE(script.Texts().at(1).contains(QFileInfo(temp).fileName()))
            << script.Texts().at(1).toStdString();
        EXPECT_FALSE(QFileInfo::exists(temp));
        EXPECT_TRUE(Linhas().isEmpty());
    }
}

// A delete whose sequence is not a number fails with its message; the row
// and the file stay, and the window still closes.
TEST_F(FalhasTest, FailedDeleteMessage)
{
    for (const bool doc : {false, true}) {
        SCOPED_TRACE(doc ? "document" : "prescription");
        SoAutorizacao(kAut);
        const QString chave = doc ? kCpf : kAut;
        const QString rel = Imagem(chave, 2);
        const QStringList antes = Linhas();
        DialogScript script;
        script.Yes().Ok();
        ModalScript modal;
        TScannerImagens *s = Janela(doc);
        bool fechou = false;
        Mostra(s, chave, 2, modal, [&](TScannerImagens &j) {
            j.edt2->SetText(QStringLiteral("2a"));
            j.btnExcluir->click();
            fechou = Espera([&] { return !j.isVisible(); }, 300);
        });
        const QString texto = QStringLiteral(
            "Atenção:  Erro na tentativa de Exclusão da Imagem!    \r Por favor clique em "
            "Cancelar, abra a Imagem novamente\r e tente excluí-la.");
        EXPECT_EQ(script.Texts(),
            (QStringList {QStringLiteral("Confirma a Exclusão da Imagem?"),
                doc ? texto + QStringLiteral(" Erro: '2a' não é um valor inteiro válido")
                    : texto}));
        EXPECT_EQ(script.Shown().front().message.defaultResult, int(ui::mrNo));
        EXPECT_TRUE(fechou);
        EXPECT_EQ(Linhas(), antes);
        EXPECT_TRUE(QFileInfo::exists(imagens::CaminhoLocal(rel)));
    }
}

// The disk fills up while a scanned page replaces a filed image: run as a
// child of the test below, over a file layer that refuses every write into
// the image folders once TRAMELA_DISCO_CHEIO_EM is set.
TEST_F(FalhasTest, ChildFullDiskWhileReplacing)
{
    if (qEnvironmentVariableIsEmpty("TRAMELA_FILHO_DISCO_CHEIO"))
        GTEST_SKIP() << "run as a child by FalhasDeDisco.FullDiskWhileReplacingKeepsTheFiledImage";
    for (const bool doc : {false, true}) {
        SCOPED_TRACE(doc ? "document" : "prescription");
        SoAutorizacao(kAut);
        const QString chave = doc ? kCpf : kAut;
        const QString guardado = Imagem(chave, 1);
        const QString arquivo = imagens::CaminhoLocal(guardado);
        const Intacto antes = Guarda(arquivo);
        DialogScript script;
        script.No().Yes().Ok(); // not added: replaced; the failure
        ModalScript modal;
        HooksDeEscaneamento(modal);
        TScannerImagens *s = Janela(doc);
        Mostra(s, chave, 1, modal, [&](TScannerImagens &j) {
            qputenv("TRAMELA_DISCO_CHEIO_EM", "Imagens_");
            Entrega(j, paginaBoa());
            qunsetenv("TRAMELA_DISCO_CHEIO_EM");
        });
        qunsetenv("TRAMELA_DISCO_CHEIO_EM");
        const QString texto = QStringLiteral("Erro no Salvamento da Última Imagem Escaneada!");
        EXPECT_EQ(script.Texts().value(2),
            doc ? texto + QStringLiteral(" Erro: Não foi possível gravar o arquivo \"")
                    + QDir::toNativeSeparators(arquivo) + QStringLiteral("\": disco cheio.")
                : texto);
        ConfereIntacto(antes);
        EXPECT_TRUE(alertas.isEmpty());
    }
}

// The image table's disk fills up as a new image's row is written: run as
// a child of the test below, over the same file layer.
TEST_F(FalhasTest, ChildFullDiskUnderTheImageTable)
{
    if (qEnvironmentVariableIsEmpty("TRAMELA_FILHO_DISCO_CHEIO"))
        GTEST_SKIP() << "run as a child by FalhasDeDisco.FullDiskUnderTheImageTableIsReported";
    for (const bool doc : {false, true}) {
        SCOPED_TRACE(doc ? "document" : "prescription");
        SoAutorizacao(kAut);
        const QString chave = doc ? kCpf : kAut;
        DialogScript script;
        script.Ok(); // the failure
        ModalScript modal;
        HooksDeEscaneamento(modal);
        TScannerImagens *s = Janela(doc);
        Mostra(s, chave, 1, modal, [&](TScannerImagens &j) {
            // The image's file takes the last free space.
            qputenv("TRAMELA_DISCO_CHEIO_APOS", ".jpg");
            qputenv("TRAMELA_DISCO_CHEIO_EM", "Imagens.tdb");
            Entrega(j, paginaBoa());
            qunsetenv("TRAMELA_DISCO_CHEIO_EM");
            qunsetenv("TRAMELA_DISCO_CHEIO_APOS");
        });
        const QString texto = QStringLiteral(
            "Erro durante processo de salvamento do Caminho da Imagem na \"Tabela de Nomes das "
            "Imagens\"! Consulte o Analista da QuorVel, Obrigado.");
        ASSERT_EQ(script.Texts().size(), 1);
        EXPECT_EQ(script.Texts().at(0),
            doc ? texto + QStringLiteral(" Erro: Gravação na tabela Imagens: disco cheio.")
                : texto);
        if (Dm->TbImagens->State() != db::dsBrowse)
            Dm->TbImagens->Cancel();
        EXPECT_TRUE(Linhas().isEmpty());
        EXPECT_TRUE(alertas.isEmpty());
    }
}

namespace {

// Runs one test of this program again as a child, over the file layer that
// fills the disk, and expects it to pass (not skipped).
void RodaFilhoComDiscoCheio(const char *teste)
{
    testing_support::RodaFilhoComDiscoCheio(
        DISCO_CHEIO_SHIM, QStringLiteral("FalhasTest.") + QLatin1String(teste));
}

} // namespace

TEST(FalhasDeDisco, FullDiskUnderTheImageTableIsReported)
{
    RodaFilhoComDiscoCheio("ChildFullDiskUnderTheImageTable");
}

TEST(FalhasDeDisco, FullDiskWhileReplacingKeepsTheFiledImage)
{
    RodaFilhoComDiscoCheio("ChildFullDiskWhileReplacing");
}
