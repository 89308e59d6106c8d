/*
 * Turns a filter expression in a small SQL-like language into a parameterised SQL condition for a
 * data set. The Parser tokenizes the whole text first, then builds a FilterNode tree by recursive
 * descent: OR over AND, AND over NOT and parentheses, and tests over operands. CompileFilter hands
 * that tree to the Compiler. The Compiler asks the FilterResolver for each field name's column,
 * type and case-insensitive-index flag, and writes SQL whose ? placeholders match the Params list
 * one for one in text order. Both stages throw EFilterError with the table name, a 1-based
 * position and the full text.
 */
#include "platform/db/Filter.h"

#include "platform/db/DataSet.h"
#include "platform/db/Sql.h"

#include <QRegularExpression>

namespace db::detail {

namespace {

// Minus is its own token so that only a number may follow it. All words, keywords included, are
// Ident tokens.
enum class Tok { End, Ident, QuotedIdent, String, Number, Op, LParen, RParen, Comma, Minus };

struct Token
{
    Tok kind = Tok::End;
    QString text;
    // The offset of the token's first character in the filter text, counted from 0. Error messages
    // print it plus one.
    int pos = 0;
};

} // namespace

// Or and And nodes have two kids and Not has one. Cmp and Like hold the left and right operands,
// and IsNull holds one operand. In holds the tested operand followed by the list items, and Func
// holds its single argument. Leaves carry their text.
struct FilterNode
{
    enum Kind { Or, And, Not, Cmp, IsNull, Like, In, Field, Str, Num, Null, Bool, Func };
    Kind kind;
    QString text; // operator, field name, literal text, function name
    // Set for IS NOT NULL, NOT LIKE and NOT IN.
    bool negated = false;
    int pos = 0;
    std::vector<std::shared_ptr<FilterNode>> kids;
};

namespace {

using NodePtr = std::shared_ptr<FilterNode>;
constexpr int MaxDepth = 200; // nesting guard: deep input must not blow the stack

class Parser
{
public:
    Parser(const QString &text, const QString &table)
        : m_text(text)
        , m_table(table)
    {
        // Tokenizing the whole text up front means an unexpected character fails before any
        // grammar error that comes later in the text.
        tokenize();
    }

    NodePtr parse()
    {
        // Anything left after a complete expression, such as a stray ")", is an error.
        NodePtr n = expr(0);
        if (peek().kind != Tok::End)
            fail(QStringLiteral("texto inesperado \"%1\"").arg(peek().text), peek().pos);
        return n;
    }

private:
    [[noreturn]] void fail(const QString &what, int pos) const
    {
        throw EFilterError(QStringLiteral("Filtro inválido na tabela %1: %2 na posição %3 de "
                                          "\"%4\".")
                               .arg(m_table, what)
                               .arg(pos + 1)
                               .arg(m_text));
    }

    void tokenize()
    {
        const int n = int(m_text.size());
        int i = 0;
        while (i < n) {
            const QChar c = m_text.at(i);
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            // Strings in single quotes embed a quote by doubling it, so 'a''b' reads as a'b.
            if (c == QLatin1Char('\'')) {
                ++i;
                QString s;
                bool closed = false;
                while (i < n) {
                    if (m_text.at(i) == QLatin1Char('\'')) {
                        if (i + 1 < n && m_text.at(i + 1) == QLatin1Char('\'')) {
                            s += QLatin1Char('\'');
                            i += 2;
                            continue;
                        }
                        closed = true;
                        ++i;
                        break;
                    }
                    s += m_text.at(i++);
                }
                if (!closed)
                    fail(QStringLiteral("texto sem aspa de fechamento"), t.pos);
                t.kind = Tok::String;
                t.text = s;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
                const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
                ++i;
                QString s;
                bool closed = false;
                while (i < n) {
                    if (m_text.at(i) == close) {
                        closed = true;
                        ++i;
                        break;
                    }
                    s += m_text.at(i++);
                }
                if (!closed || s.trimmed().isEmpty())
                    fail(QStringLiteral("nome de campo mal delimitado"), t.pos);
                t.kind = Tok::QuotedIdent;
                t.text = s;
            } else if (c.isDigit()
                || (c == QLatin1Char('.') && i + 1 < n && m_text.at(i + 1).isDigit())) {
                // A number is digits with at most one point, and it may start with the point (.5).
                // A letter or underscore right after it, as in 12ab, is an error rather than a
                // number followed by a name.
                QString s;
                bool dot = false;
                while (i < n
                    && (m_text.at(i).isDigit() || (!dot && m_text.at(i) == QLatin1Char('.')))) {
                    dot = dot || m_text.at(i) == QLatin1Char('.');
                    s += m_text.at(i++);
                }
                if (i < n && (m_text.at(i).isLetter() || m_text.at(i) == QLatin1Char('_')))
                    fail(QStringLiteral("número mal formado"), t.pos);
                t.kind = Tok::Number;
                t.text = s;
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                // A word starts with a letter or underscore and continues with letters, digits and
                // underscores. Keywords are told apart later, without regard to case.
                QString s;
                while (
                    i < n && (m_text.at(i).isLetterOrNumber() || m_text.at(i) == QLatin1Char('_')))
                    s += m_text.at(i++);
                t.kind = Tok::Ident;
                t.text = s;
            } else if (c == QLatin1Char('(')) {
                t.kind = Tok::LParen;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char(')')) {
                t.kind = Tok::RParen;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char(',')) {
                t.kind = Tok::Comma;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char('-')) {
                t.kind = Tok::Minus;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')
                || c == QLatin1Char('!')) {
                // The two-character operators are <>, <=, >= and !=, and != is stored as <>. A
                // lone ! is refused, while =, < and > stand alone.
                QString op = c;
                ++i;
                if (i < n) {
                    const QChar d = m_text.at(i);
                    if ((c == QLatin1Char('<') && (d == QLatin1Char('>') || d == QLatin1Char('=')))
                        || ((c == QLatin1Char('>') || c == QLatin1Char('!'))
                            && d == QLatin1Char('='))) {
                        op += d;
                        ++i;
                    }
                }
                if (op == QLatin1String("!"))
                    fail(QStringLiteral("operador \"!\" desconhecido"), t.pos);
                t.kind = Tok::Op;
                t.text = op == QLatin1String("!=") ? QStringLiteral("<>") : op;
            } else {
                fail(QStringLiteral("caractere inesperado \"%1\"").arg(c), t.pos);
            }
            m_tokens.push_back(t);
        }
        // An End token at the text's length closes the list, so peek at the end finds it and
        // end-of-text errors point just past the last character.
        Token end;
        end.pos = n;
        m_tokens.push_back(end);
    }

    const Token &peek() const { return m_tokens[m_at]; }
    Token take() { return m_tokens[m_at++]; }
    // Keywords match without regard to case, so AND, And and and are the same word.
    bool isWord(const Token &t, const char *w) const
    {
        return t.kind == Tok::Ident && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool acceptWord(const char *w)
    {
        if (isWord(peek(), w)) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool isReserved(const Token &t) const
    {
        for (const char *w : {"and", "or", "not", "like", "is", "in", "null", "true", "false"})
            if (isWord(t, w))
                return true;
        return false;
    }
    // Each nesting step adds one to d; beyond MaxDepth the parse fails instead of recursing
    // further.
    void depth(int d, int pos) const
    {
        if (d > MaxDepth)
            fail(QStringLiteral("expressão aninhada demais"), pos);
    }

    static NodePtr make(FilterNode::Kind k, int pos, const QString &text = {})
    {
        auto n = std::make_shared<FilterNode>();
        n->kind = k;
        n->pos = pos;
        n->text = text;
        return n;
    }

    // This is the lowest precedence. OR chains group to the left, so A or B or C becomes ((A or B)
    // or C).
    NodePtr expr(int d)
    {
        depth(d, peek().pos);
        NodePtr left = term(d + 1);
        while (isWord(peek(), "or")) {
            const int pos = take().pos;
            NodePtr n = make(FilterNode::Or, pos);
            n->kids = {left, term(d + 1)};
            left = n;
        }
        return left;
    }

    // AND binds tighter than OR, so a or b and c parses as a or (b and c).
    NodePtr term(int d)
    {
        NodePtr left = factor(d + 1);
        while (isWord(peek(), "and")) {
            const int pos = take().pos;
            NodePtr n = make(FilterNode::And, pos);
            n->kids = {left, factor(d + 1)};
            left = n;
        }
        return left;
    }

    NodePtr factor(int d)
    {
        depth(d, peek().pos);
        // NOT here negates a whole factor. NOT before like or in is handled in test instead.
        if (isWord(peek(), "not")) {
            const int pos = take().pos;
            NodePtr n = make(FilterNode::Not, pos);
            n->kids = {factor(d + 1)};
            return n;
        }
        if (peek().kind == Tok::LParen) {
            // "(" opens a sub-condition or, failing that, a parenthesised
            // operand as in "(Nome) = 'X'".
            const size_t start = m_at;
            try {
                take();
                NodePtr inner = expr(d + 1);
                if (peek().kind != Tok::RParen)
                    fail(QStringLiteral("falta \")\""), peek().pos);
                take();
                return inner;
            } catch (const EFilterError &) {
                m_at = start;
                NodePtr lhs = operand(d + 1);
                return test(lhs, d);
            }
        }
        NodePtr lhs = operand(d + 1);
        return test(lhs, d);
    }

    // After the left operand comes a comparison operator, IS [NOT] NULL, [NOT] LIKE or [NOT] IN.
    // The node takes the position of the operator or of the first keyword.
    NodePtr test(const NodePtr &lhs, int d)
    {
        const Token t = peek();
        if (t.kind == Tok::Op) {
            take();
            NodePtr n = make(FilterNode::Cmp, t.pos, t.text);
            n->kids = {lhs, operand(d + 1)};
            return n;
        }
        if (isWord(t, "is")) {
            take();
            NodePtr n = make(FilterNode::IsNull, t.pos);
            n->negated = acceptWord("not");
            if (!acceptWord("null"))
                fail(QStringLiteral("esperado \"null\" depois de \"is\""), peek().pos);
            n->kids = {lhs};
            return n;
        }
        bool negated = false;
        if (isWord(t, "not")) {
            take();
            negated = true;
        }
        if (acceptWord("like")) {
            NodePtr n = make(FilterNode::Like, t.pos);
            n->negated = negated;
            n->kids = {lhs, operand(d + 1)};
            return n;
        }
        if (acceptWord("in")) {
            NodePtr n = make(FilterNode::In, t.pos);
            n->negated = negated;
            n->kids = {lhs};
            if (peek().kind != Tok::LParen)
                fail(QStringLiteral("esperado \"(\" depois de \"in\""), peek().pos);
            take();
            // At least one item is required, so in () fails on the ")" where an operand is
            // expected. The comma is consumed inside the loop condition.
            do {
                n->kids.push_back(operand(d + 1));
            } while (peek().kind == Tok::Comma && (take(), true));
            if (peek().kind != Tok::RParen)
                fail(QStringLiteral("falta \")\""), peek().pos);
            take();
            return n;
        }
        if (negated)
            fail(QStringLiteral("esperado \"like\" ou \"in\" depois de \"not\""), peek().pos);
        if (t.kind == Tok::End)
            fail(QStringLiteral("condição incompleta"), t.pos);
        fail(QStringLiteral("esperado um operador de comparação em vez de \"%1\"").arg(t.text),
            t.pos);
    }

    NodePtr operand(int d)
    {
        depth(d, peek().pos);
        const Token t = take();
        switch (t.kind) {
        case Tok::String:
            return make(FilterNode::Str, t.pos, t.text);
        case Tok::Number:
            return make(FilterNode::Num, t.pos, t.text);
        // A minus sign joins only the number right after it, giving a negative literal. -Campo is
        // an error.
        case Tok::Minus: {
            const Token num = take();
            if (num.kind != Tok::Number)
                fail(QStringLiteral("esperado um número depois de \"-\""), num.pos);
            return make(FilterNode::Num, t.pos, QLatin1Char('-') + num.text);
        }
        case Tok::QuotedIdent:
            return make(FilterNode::Field, t.pos, t.text.trimmed());
        // The parentheses around an operand add nothing to the tree.
        case Tok::LParen: {
            NodePtr inner = operand(d + 1);
            if (peek().kind != Tok::RParen)
                fail(QStringLiteral("falta \")\""), peek().pos);
            take();
            return inner;
        }
        case Tok::Ident: {
            if (isWord(t, "null"))
                return make(FilterNode::Null, t.pos);
            if (isWord(t, "true") || isWord(t, "false"))
                return make(FilterNode::Bool, t.pos, t.text.toLower());
            // upper and lower are functions only when a "(" follows. On their own they are
            // ordinary field names.
            if ((isWord(t, "upper") || isWord(t, "lower")) && peek().kind == Tok::LParen) {
                take();
                NodePtr n = make(FilterNode::Func, t.pos, t.text.toLower());
                n->kids = {operand(d + 1)};
                if (peek().kind != Tok::RParen)
                    fail(QStringLiteral("falta \")\""), peek().pos);
                take();
                return n;
            }
            // Keywords cannot be field names unless quoted, as in [like].
            if (isReserved(t))
                fail(QStringLiteral("esperado um campo ou valor em vez de \"%1\"").arg(t.text),
                    t.pos);
            return make(FilterNode::Field, t.pos, t.text);
        }
        case Tok::End:
            fail(QStringLiteral("falta um campo ou valor no fim"), t.pos);
        default:
            fail(QStringLiteral("esperado um campo ou valor em vez de \"%1\"").arg(t.text), t.pos);
        }
    }

    QString m_text;
    QString m_table;
    std::vector<Token> m_tokens;
    size_t m_at = 0;
};

// ---------------------------------------------------------------- compiler

class Compiler
{
public:
    // Keeps a reference to the resolver, so the resolver must outlive the compiler. ci makes every
    // text comparison and like case-insensitive.
    Compiler(const FilterResolver &resolve, bool ci, const QString &table, const QString &text)
        : m_resolve(resolve)
        , m_ci(ci)
        , m_table(table)
        , m_text(text)
    { }

    // Parameters accumulate in m_params as cond emits each ?, so the list is copied out only after
    // the whole tree has been compiled.
    CompiledFilter run(const NodePtr &root)
    {
        CompiledFilter out;
        out.Sql = cond(root);
        out.Params = m_params;
        return out;
    }

private:
    // A compiled operand: SQL text, its type (field type, or ftUnknown for
    // a literal not yet typed) and the literal node when it is one.
    struct Operand
    {
        QString sql;
        TFieldType type = ftUnknown;
        bool isField = false;
        // Set from the resolver when the column has a case-insensitive index.
        bool ciIndexed = false;
        QString column;
        // Non-null when the operand is a literal. A literal is bound only once the type it must
        // take is known.
        NodePtr literal;
    };

    [[noreturn]] void fail(const QString &what, int pos) const
    {
        throw EFilterError(QStringLiteral("Filtro inválido na tabela %1: %2 na posição %3 de "
                                          "\"%4\".")
                               .arg(m_table, what)
                               .arg(pos + 1)
                               .arg(m_text));
    }

    // Every bound value becomes a positional ?. The order in which SQL pieces are produced must
    // therefore equal the order of the ? marks in the final text.
    QString param(const QVariant &v)
    {
        m_params << v;
        return QStringLiteral("?");
    }

    QString cond(const NodePtr &n)
    {
        switch (n->kind) {
        case FilterNode::Or:
        case FilterNode::And: {
            // Parameters are bound in text order: compile left first.
            const QString left = cond(n->kids[0]);
            const QString right = cond(n->kids[1]);
            return QStringLiteral("(%1 %2 %3)")
                .arg(left, n->kind == FilterNode::Or ? QStringLiteral("OR") : QStringLiteral("AND"),
                    right);
        }
        case FilterNode::Not:
            // Two-valued logic: a comparison with an empty field is false,
            // so its negation is true.
            return QStringLiteral("(NOT COALESCE(%1, 0))").arg(cond(n->kids[0]));
        case FilterNode::Cmp:
            return compare(n);
        // A field or function is tested directly, and a literal is bound untyped. So 'x' is null
        // compiles to (? IS NULL), while null is null gives (NULL IS NULL).
        case FilterNode::IsNull: {
            const Operand a = operandOf(n->kids[0]);
            const QString sql = a.literal ? literalSql(a.literal, ftUnknown) : a.sql;
            return QStringLiteral("(%1 IS %2NULL)")
                .arg(sql, n->negated ? QStringLiteral("NOT ") : QString());
        }
        case FilterNode::Like:
            return like(n);
        // X in (1, 2) becomes ((X = ?) OR (X = ?)), with the quoted column in place of X and one
        // bound value per item. Each item therefore gets the same typing and null rules as an
        // equality.
        case FilterNode::In: {
            QStringList parts;
            for (size_t i = 1; i < n->kids.size(); ++i) {
                auto eq = std::make_shared<FilterNode>();
                eq->kind = FilterNode::Cmp;
                eq->text = QStringLiteral("=");
                eq->pos = n->pos;
                eq->kids = {n->kids[0], n->kids[i]};
                parts << compare(eq);
            }
            const QString any = QStringLiteral("(%1)").arg(parts.join(QLatin1String(" OR ")));
            return n->negated ? QStringLiteral("(NOT COALESCE(%1, 0))").arg(any) : any;
        }
        default: {
            // A bare operand: true when it is a true boolean field or value.
            const Operand a = operandOf(n);
            if (a.isField && a.type == ftBoolean)
                return QStringLiteral("(%1 = 1)").arg(a.sql);
            if (n->kind == FilterNode::Bool)
                return n->text == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0");
            fail(QStringLiteral("esperada uma condição"), n->pos);
        }
        }
    }

    Operand operandOf(const NodePtr &n)
    {
        Operand o;
        switch (n->kind) {
        // An unknown name fails at the field's position in the text.
        case FilterNode::Field: {
            const auto col = m_resolve(n->text);
            if (!col)
                fail(QStringLiteral("campo \"%1\" não existe").arg(n->text), n->pos);
            o.isField = true;
            o.type = col->Type;
            o.ciIndexed = col->CiIndexed;
            o.column = col->Column;
            o.sql = QuoteIdent(col->Column);
            return o;
        }
        // The argument must be text or a literal, and a literal is bound as text. The result
        // counts as a text value but not as a field, so no index collation is added to it later.
        case FilterNode::Func: {
            const Operand a = operandOf(n->kids[0]);
            const QString fn = n->text == QLatin1String("upper") ? QStringLiteral("tr_upper")
                                                                 : QStringLiteral("tr_lower");
            o.type = ftString;
            if (a.literal)
                o.sql = QStringLiteral("%1(%2)").arg(fn, literalSql(a.literal, ftString));
            else if (IsTextType(a.type))
                o.sql = QStringLiteral("%1(%2)").arg(fn, a.sql);
            else
                fail(QStringLiteral("%1 só se aplica a textos").arg(n->text), n->pos);
            return o;
        }
        // Literals are left untyped here. compare, like or literalSql decide their SQL once the
        // other side's type is known.
        case FilterNode::Str:
        case FilterNode::Num:
        case FilterNode::Null:
        case FilterNode::Bool:
            o.literal = n;
            return o;
        default:
            fail(QStringLiteral("esperado um campo ou valor"), n->pos);
        }
    }

    // The literal converted to the storage of a field type and bound.
    QString literalSql(const NodePtr &lit, TFieldType type)
    {
        const QString &t = lit->text;
        if (lit->kind == FilterNode::Null)
            return QStringLiteral("NULL");
        switch (type) {
        // Dates are bound as Julian day numbers, and only quoted dates in ParseFilterDate's forms
        // are accepted.
        case ftDate: {
            if (lit->kind != FilterNode::Str)
                fail(QStringLiteral("data deve ser escrita entre aspas ('aaaa-m-d')"), lit->pos);
            const QDate d = ParseFilterDate(t);
            if (!d.isValid())
                fail(QStringLiteral("data inválida '%1'").arg(t), lit->pos);
            return param(d.toJulianDay());
        }
        case ftDateTime: {
            if (lit->kind != FilterNode::Str)
                fail(QStringLiteral("data e hora devem ser escritas entre aspas"), lit->pos);
            // The part before the first space is the date and the rest is the time, in H:m:s or
            // H:m form; no time means midnight. The value is bound as milliseconds since the epoch
            // for that local date and time.
            const QString datePart = t.section(QLatin1Char(' '), 0, 0);
            const QString timePart = t.section(QLatin1Char(' '), 1).trimmed();
            const QDate d = ParseFilterDate(datePart);
            QTime tm(0, 0);
            if (!timePart.isEmpty()) {
                tm = QTime::fromString(timePart, QStringLiteral("H:m:s"));
                if (!tm.isValid())
                    tm = QTime::fromString(timePart, QStringLiteral("H:m"));
            }
            if (!d.isValid() || !tm.isValid())
                fail(QStringLiteral("data e hora inválidas '%1'").arg(t), lit->pos);
            return param(QDateTime(d, tm).toMSecsSinceEpoch());
        }
        // Money is bound as Currency's raw count, so the comparison is exact in storage units.
        // Both numbers and strings go through FromString.
        case ftCurrency: {
            if (lit->kind == FilterNode::Bool)
                fail(QStringLiteral("valor lógico comparado com valor monetário"), lit->pos);
            bool ok = false;
            const Currency c = Currency::FromString(t, &ok);
            if (!ok)
                fail(QStringLiteral("valor monetário inválido '%1'").arg(t), lit->pos);
            return param(c.Raw());
        }
        case ftInteger:
        case ftSmallint:
        case ftAutoInc:
        // An integer field takes a whole literal as a 64-bit integer. A fraction such as 2.5, or
        // any literal for a float field, is bound as a double, and text that is not a number
        // fails.
        case ftFloat: {
            if (lit->kind == FilterNode::Bool)
                fail(QStringLiteral("valor lógico comparado com número"), lit->pos);
            bool ok = false;
            const QString s = t.trimmed();
            const qint64 n = s.toLongLong(&ok);
            if (ok && type != ftFloat)
                return param(n);
            const double d = s.toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("número inválido '%1'").arg(t), lit->pos);
            return param(d);
        }
        // Accepts true, s and 1 as 1, and false, n and 0 as 0, in any case and whether quoted or
        // not.
        case ftBoolean: {
            const QString s = t.trimmed().toLower();
            if (s == QLatin1String("true") || s == QLatin1String("s") || s == QLatin1String("1"))
                return param(1);
            if (s == QLatin1String("false") || s == QLatin1String("n") || s == QLatin1String("0"))
                return param(0);
            fail(QStringLiteral("valor lógico inválido '%1'").arg(t), lit->pos);
        }
        case ftString:
        case ftMemo:
            return param(t);
        case ftUnknown:
            break;
        }
        // Untyped literals: whole numbers are bound as integers, other numbers as doubles, true
        // and false as 1 and 0, and strings as text.
        if (lit->kind == FilterNode::Num) {
            bool ok = false;
            const qint64 n = t.toLongLong(&ok);
            return ok ? param(n) : param(t.toDouble());
        }
        if (lit->kind == FilterNode::Bool)
            return param(t == QLatin1String("true") ? 1 : 0);
        return param(t);
    }

    // Reverses an ordering operator so a swapped comparison keeps its meaning: 5 < X becomes X >
    // 5. = and <> are their own mirror.
    static QString mirror(const QString &op)
    {
        if (op == QLatin1String("<"))
            return QStringLiteral(">");
        if (op == QLatin1String(">"))
            return QStringLiteral("<");
        if (op == QLatin1String("<="))
            return QStringLiteral(">=");
        if (op == QLatin1String(">="))
            return QStringLiteral("<=");
        return op;
    }

    QString ciCollate() const { return QStringLiteral(" COLLATE ") + QLatin1String(CiCollation); }

    QString compare(const NodePtr &n)
    {
        Operand a = operandOf(n->kids[0]);
        Operand b = operandOf(n->kids[1]);
        QString op = n->text;
        // The literal is moved to the right so the cases below only need a field or function on
        // the left.
        if (a.literal && !b.literal) {
            std::swap(a, b);
            op = mirror(op);
        }
        // field/function against literal
        if (!a.literal && b.literal) {
            // Against null, = and <> become IS [NULL] and IS NOT NULL, and every ordering
            // comparison is false.
            if (b.literal->kind == FilterNode::Null) {
                if (op == QLatin1String("="))
                    return QStringLiteral("(%1 IS NULL)").arg(a.sql);
                if (op == QLatin1String("<>"))
                    return QStringLiteral("(%1 IS NOT NULL)").arg(a.sql);
                return QStringLiteral("0");
            }
            if (IsTextType(a.type)) {
                // Empty texts are stored as empty fields.
                if (b.literal->kind == FilterNode::Str && b.literal->text.isEmpty()) {
                    // '' therefore matches an empty field. = '' becomes IS NULL and <> '' becomes
                    // IS NOT NULL, < '' is always false and >= '' always true. <= and > fall
                    // through to an ordinary comparison.
                    if (op == QLatin1String("="))
                        return QStringLiteral("(%1 IS NULL)").arg(a.sql);
                    if (op == QLatin1String("<>"))
                        return QStringLiteral("(%1 IS NOT NULL)").arg(a.sql);
                    if (op == QLatin1String("<"))
                        return QStringLiteral("0");
                    if (op == QLatin1String(">="))
                        return QStringLiteral("1");
                }
                if (m_ci) {
                    const QString cmp
                        = QStringLiteral("%1%2 %3 %4")
                              .arg(a.sql, ciCollate(), op, literalSql(b.literal, ftString));
                    // <> adds OR IS NULL, so an empty field counts as different from any value.
                    return op == QLatin1String("<>")
                        ? QStringLiteral("(%1 OR %2 IS NULL)").arg(cmp, a.sql)
                        : QStringLiteral("(%1)").arg(cmp);
                }
                if (op == QLatin1String("=") && a.isField && a.ciIndexed) {
                    // The case-insensitive index finds the candidates; the
                    // exact comparison decides.
                    const QString v1 = literalSql(b.literal, ftString);
                    // Each ? takes its own value, so the literal is bound twice: once for the
                    // collated test and once for the exact one.
                    const QString v2 = literalSql(b.literal, ftString);
                    return QStringLiteral("(%1%2 = %3 AND %1 = %4)")
                        .arg(a.sql, ciCollate(), v1, v2);
                }
                const QString cmp
                    = QStringLiteral("%1 %2 %3").arg(a.sql, op, literalSql(b.literal, ftString));
                return op == QLatin1String("<>")
                    ? QStringLiteral("(%1 OR %2 IS NULL)").arg(cmp, a.sql)
                    : QStringLiteral("(%1)").arg(cmp);
            }
            // A non-text column gets the case-insensitive collation when the resolver flags its
            // index as case-insensitive. The literal is converted to the column's storage by
            // literalSql.
            const QString lhs = a.isField && a.ciIndexed ? a.sql + ciCollate() : a.sql;
            const QString cmp
                = QStringLiteral("%1 %2 %3").arg(lhs, op, literalSql(b.literal, a.type));
            return op == QLatin1String("<>") ? QStringLiteral("(%1 OR %2 IS NULL)").arg(cmp, a.sql)
                                             : QStringLiteral("(%1)").arg(cmp);
        }
        // Two literals with null give a constant: null = null is true, null <> 'a' is true, and
        // any ordering with null is false. Otherwise both sides are bound untyped.
        if (a.literal && b.literal) {
            if (a.literal->kind == FilterNode::Null || b.literal->kind == FilterNode::Null) {
                const bool bothNull = a.literal->kind == b.literal->kind;
                if (op == QLatin1String("="))
                    return bothNull ? QStringLiteral("1") : QStringLiteral("0");
                if (op == QLatin1String("<>"))
                    return bothNull ? QStringLiteral("0") : QStringLiteral("1");
                return QStringLiteral("0");
            }
            const QString left = literalSql(a.literal, ftUnknown);
            const QString right = literalSql(b.literal, ftUnknown);
            return QStringLiteral("(%1 %2 %3)").arg(left, op, right);
        }
        // field against field
        const bool text = IsTextType(a.type) && IsTextType(b.type);
        if (!text && (IsTextType(a.type) != IsTextType(b.type)))
            fail(QStringLiteral("comparação entre texto e outro tipo"), n->pos);
        const QString coll = text && m_ci ? ciCollate() : QString();
        return QStringLiteral("(%1%2 %3 %4)").arg(a.sql, coll, op, b.sql);
    }

    // The value must be a text field, a function or a literal, and the pattern likewise; a null
    // pattern makes the test false. tr_like receives the value, the pattern and 1 or 0 for
    // case-insensitive matching. NOT LIKE wraps it in COALESCE, as NOT does.
    QString like(const NodePtr &n)
    {
        const Operand a = operandOf(n->kids[0]);
        const Operand p = operandOf(n->kids[1]);
        QString value;
        if (a.literal)
            value = literalSql(a.literal, ftString);
        else if (IsTextType(a.type))
            value = a.sql;
        else
            fail(QStringLiteral("like só se aplica a campos de texto"), n->pos);
        QString pattern;
        if (p.literal) {
            if (p.literal->kind == FilterNode::Null)
                return QStringLiteral("0");
            pattern = literalSql(p.literal, ftString);
        } else if (IsTextType(p.type)) {
            pattern = p.sql;
        } else {
            fail(QStringLiteral("o padrão de like deve ser um texto"), n->pos);
        }
        const QString sql
            = QStringLiteral("tr_like(%1, %2, %3)")
                  .arg(value, pattern, m_ci ? QStringLiteral("1") : QStringLiteral("0"));
        return n->negated ? QStringLiteral("(NOT COALESCE(%1, 0))").arg(sql)
                          : QStringLiteral("(%1)").arg(sql);
    }

    const FilterResolver &m_resolve;
    bool m_ci;
    QString m_table;
    QString m_text;
    QVariantList m_params;
};

} // namespace

// Accepts two forms, with spaces allowed around them: yyyy-m-d, and m/d/yyyy with the month first.
// Out-of-range parts such as month 13 give an invalid QDate, which callers reject.
QDate ParseFilterDate(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    static const QRegularExpression us(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s*$"));
    auto m = iso.match(text);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    m = us.match(text);
    if (m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    return {};
}

// Parses without compiling. Blank text fails as a missing operand instead of giving an empty
// result.
std::shared_ptr<FilterNode> ParseFilter(const QString &text, const QString &tableName)
{
    Parser p(text, tableName);
    return p.parse();
}

CompiledFilter CompileFilter(const QString &text, const FilterResolver &resolve,
    bool caseInsensitive, const QString &tableName)
{
    // Blank text compiles to an empty CompiledFilter without calling the resolver.
    if (text.trimmed().isEmpty())
        return {};
    Parser p(text, tableName);
    const NodePtr root = p.parse();
    Compiler c(resolve, caseInsensitive, tableName, text);
    return c.run(root);
}

} // namespace db::detail
