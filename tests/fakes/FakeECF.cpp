/*
 * Records every call a fiscal-printer component makes by installing, on a TECF, a driver factory
 * whose drivers all share one FakeECFScript. Each driver method goes through call, which logs the
 * operation with its arguments, bumps that operation's counter and throws the scripted EECFError
 * when the counter reaches the chosen call number. Only after call returns does a method change
 * the shared printer state (estado, formas, relatorios). Because counters and state live in the
 * script, they carry over from one activation to the next.
 */
#include "tests/fakes/FakeECF.h"

namespace testing_support {

namespace {

QString bol(bool b)
{
    // Booleans are logged as 1 or 0, so a true flag ends an entry with |1.
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

QString num(double v)
{
    // Fixed four decimals keep logged amounts comparable as text: 2.5 becomes 2.5000.
    return QString::number(v, 'f', 4);
}

class FakeDriver : public ecf::TECFDriver
{
public:
    explicit FakeDriver(std::shared_ptr<FakeECFScript> script)
        : m_s(std::move(script))
    { }
    // Destroying a driver that is still active releases its share of ativos.
    ~FakeDriver() override { Desativar(); }

    void Ativar(const ecf::TConexao &conexao) override
    {
        // The connection is kept even when Ativar is scripted to fail; call then throws before
        // m_ativo is set, so ativos stays unchanged and a later Desativar does nothing.
        m_s->conexoes.append(conexao);
        call(QStringLiteral("Ativar"), {});
        m_ativo = true;
        m_s->ativos += 1;
    }
    void Desativar() noexcept override
    {
        // Desativar bypasses call: it cannot be scripted to fail, has no counter, and is logged
        // only while this driver is active, so a second call does nothing.
        if (m_ativo) {
            m_ativo = false;
            m_s->ativos -= 1;
            m_s->chamadas.append(QStringLiteral("Desativar"));
        }
    }
    ecf::TACBrECFEstado Estado() override
    {
        call(QStringLiteral("Estado"), {});
        return m_s->estado;
    }
    void AbreCupom(const QString &a, const QString &b, const QString &c, bool d) override
    {
        call(QStringLiteral("AbreCupom"), {a, b, c, bol(d)});
        // The state changes only after call has returned, so a scripted failure leaves estado as
        // it was.
        m_s->estado = ecf::estVenda;
    }
    QString NumCupom() override
    {
        call(QStringLiteral("NumCupom"), {});
        return m_s->numCupom;
    }
    void VendeItem(const QString &Codigo, const QString &Descricao, const QString &AliquotaECF,
        double Qtd, double ValorUnitario, double ValorDescontoAcrescimo, const QString &Unidade,
        const QString &TipoDescontoAcrescimo, const QString &DescontoAcrescimo,
        int CodDepartamento) override
    {
        call(QStringLiteral("VendeItem"),
            {Codigo, Descricao, AliquotaECF, num(Qtd), num(ValorUnitario),
                num(ValorDescontoAcrescimo), Unidade, TipoDescontoAcrescimo, DescontoAcrescimo,
                QString::number(CodDepartamento)});
    }
    void SubtotalizaCupom(double v, const QString &m) override
    {
        call(QStringLiteral("SubtotalizaCupom"), {num(v), m});
        m_s->estado = ecf::estPagamento;
    }
    void EfetuaPagamento(const QString &c, double v, const QString &o, bool vinc, int meio) override
    {
        call(QStringLiteral("EfetuaPagamento"), {c, num(v), o, bol(vinc), QString::number(meio)});
    }
    void FechaCupom(const QString &o, int bmp) override
    {
        call(QStringLiteral("FechaCupom"), {o, QString::number(bmp)});
        m_s->estado = ecf::estLivre;
    }
    void CancelaCupom() override
    {
        call(QStringLiteral("CancelaCupom"), {});
        m_s->estado = ecf::estLivre;
    }
    QList<ecf::TRelatorioGerencial> RelatoriosGerenciais() override
    {
        call(QStringLiteral("RelatoriosGerenciais"), {});
        return m_s->relatorios;
    }
    void ProgramaRelatoriosGerenciais(const QString &d, const QString &pos) override
    {
        call(QStringLiteral("ProgramaRelatoriosGerenciais"), {d, pos});
        // Reports get two-digit indexes from their position: with two already listed, the next one
        // is 03.
        m_s->relatorios.append(
            {QStringLiteral("%1").arg(m_s->relatorios.size() + 1, 2, 10, QLatin1Char('0')), d});
    }
    void AbreRelatorioGerencial(int i) override
    {
        call(QStringLiteral("AbreRelatorioGerencial"), {QString::number(i)});
        m_s->estado = ecf::estRelatorio;
    }
    void LinhaRelatorioGerencial(const QString &l, int bmp) override
    {
        call(QStringLiteral("LinhaRelatorioGerencial"), {l, QString::number(bmp)});
    }
    void AbreCupomVinculado(const QString &coo, const QString &f, double v) override
    {
        call(QStringLiteral("AbreCupomVinculado"), {coo, f, num(v)});
        m_s->estado = ecf::estRelatorio;
    }
    void LinhaCupomVinculado(const QString &l) override
    {
        call(QStringLiteral("LinhaCupomVinculado"), {l});
    }
    void CortaPapel(bool parcial) override { call(QStringLiteral("CortaPapel"), {bol(parcial)}); }
    void FechaRelatorio() override
    {
        call(QStringLiteral("FechaRelatorio"), {});
        m_s->estado = ecf::estLivre;
    }
    void LeituraX() override { call(QStringLiteral("LeituraX"), {}); }
    void ReducaoZ(const QDateTime &dh) override
    {
        // An invalid date is passed as one empty argument, which is logged as ReducaoZ().
        call(QStringLiteral("ReducaoZ"), {dh.isValid() ? dh.toString(Qt::ISODate) : QString()});
    }
    void ProgramaFormaPagamento(const QString &d, bool vinc, const QString &pos) override
    {
        call(QStringLiteral("ProgramaFormaPagamento"), {d, bol(vinc), pos});
        m_s->formas.append(
            {QStringLiteral("%1").arg(m_s->formas.size() + 1, 2, 10, QLatin1Char('0')), d, vinc});
    }
    QList<ecf::TFormaPagamento> FormasPagamento() override
    {
        call(QStringLiteral("FormasPagamento"), {});
        return m_s->formas;
    }

private:
    void call(const QString &nome, const QStringList &args)
    {
        // An entry without arguments is the bare name; otherwise the arguments are joined with |,
        // as in CortaPapel(0).
        m_s->chamadas.append(args.isEmpty()
                ? nome
                : nome + QLatin1Char('(') + args.join(QLatin1Char('|')) + QLatin1Char(')'));
        // The counter is shared by all drivers and incremented before the check, so after
        // FalhaEm("FechaCupom", m, 2) the first FechaCupom passes, the second throws and the third
        // passes again.
        const int n = ++m_s->contagem[nome];
        const auto it = m_s->falhas.constFind(nome);
        if (it != m_s->falhas.cend() && it->first == n)
            throw ecf::EECFError(it->second);
    }

    std::shared_ptr<FakeECFScript> m_s;
    bool m_ativo = false;
};

} // namespace

QStringList FakeECFScript::Operacoes() const
{
    QStringList r;
    // Everything before the first ( is the name; entries without arguments are kept whole.
    for (const QString &c : chamadas)
        r.append(c.section(QLatin1Char('('), 0, 0));
    return r;
}

FakeECF::FakeECF(ecf::TECF &ecf)
    : m_ecf(ecf)
    , m_script(std::make_shared<FakeECFScript>())
{
    // The current driver, if any, is dropped first so that the next activation goes through the
    // fake factory.
    m_ecf.Desativar();
    // The factory holds its own reference to the script, and each driver it makes shares it after
    // recording the requested model.
    auto script = m_script;
    m_ecf.SetDriverFactory(
        [script](ecf::TACBrECFModelo modelo) -> std::unique_ptr<ecf::TECFDriver> {
            script->modelos.append(modelo);
            return std::make_unique<FakeDriver>(script);
        });
}

FakeECF::~FakeECF()
{
    // Deactivation comes before the factory is cleared, so no fake driver stays attached once the
    // fake is gone.
    m_ecf.Desativar();
    m_ecf.SetDriverFactory(nullptr);
}

FakeECF &FakeECF::FalhaEm(const QString &operacao, const QString &mensagem, int vez)
{
    // insert replaces an earlier entry for the same operation, so only the last FalhaEm per
    // operation applies; returning *this lets tests chain calls.
    m_script->falhas.insert(operacao, {vez, mensagem});
    return *this;
}

} // namespace testing_support
