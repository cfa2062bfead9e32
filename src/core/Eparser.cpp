#include "core/Eparser.h"

#include "platform/db/DataSet.h"
#include "platform/text/Currency.h"

#include <QMetaType>

#include <cmath>

namespace {

// Deeper nesting than any hand-written expression needs; beyond it the evaluation fails
// instead of exhausting the stack. Calculated fields that read each other count too.
constexpr int MaxDepth = 100;
thread_local int t_depth = 0;

class DepthGuard
{
public:
    DepthGuard()
    {
        if (++t_depth > MaxDepth) {
            --t_depth;
            throw ExpressionValueError(QStringLiteral("expression nested too deeply"));
        }
    }
    ~DepthGuard() { --t_depth; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;
};

bool isOperator(QChar c)
{
    return c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'^';
}

double finiteOrFail(double v)
{
    if (!std::isfinite(v))
        throw ExpressionValueError(QStringLiteral("invalid floating point operation"));
    return v;
}

// A number written with "." and an optional sign; nothing else (no "inf", no "nan").
std::optional<double> readNumber(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double valueAsNumber(const QString &name, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    if (value.userType() == qMetaTypeId<Currency>())
        return value.value<Currency>().toDouble();
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Float:
    case QMetaType::Double:
        return finiteOrFail(value.toDouble());
    case QMetaType::QString:
        if (const auto v = readNumber(value.toString().trimmed()))
            return *v;
        break;
    default:
        break;
    }
    throw ExpressionValueError(QStringLiteral("field %1 holds no number").arg(name));
}

// Index of the ")" matching the "(" at `open`.
qsizetype closingOf(QStringView text, qsizetype open)
{
    int level = 1;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text[i] == u'(')
            ++level;
        else if (text[i] == u')' && --level == 0)
            return i;
    }
    throw EparserError(QStringLiteral("missing ')'"));
}

struct Part {
    QChar op;          // the operator before this part; null for the first
    QStringView text;
};

// The parts between the operators of `ops` outside parentheses. "+" and "-" at the start or
// right after another operator are signs.
QList<Part> splitAt(QStringView text, QStringView ops)
{
    QList<Part> parts;
    int level = 0;
    qsizetype start = 0;
    QChar op;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(') {
            ++level;
        } else if (c == u')') {
            if (--level < 0)
                throw EparserError(QStringLiteral("syntax error"));
        } else if (level == 0 && ops.contains(c)) {
            const bool sign = (c == u'+' || c == u'-') && (i == 0 || isOperator(text[i - 1]));
            if (!sign) {
                parts.append({op, text.mid(start, i - start)});
                op = c;
                start = i + 1;
            }
        }
    }
    if (!parts.isEmpty())
        parts.append({op, text.mid(start)});
    return parts;
}

enum class Function { Sin, Cos, Tan, Arctan, Log, Ln, Exp, Sqrt };

// Exact for a negative base with a whole exponent; a fractional power of a negative number is
// not a real number and fails.
double power(double base, double exponent)
{
    return finiteOrFail(std::pow(base, exponent));
}

double apply(Function f, double x)
{
    switch (f) {
    case Function::Sin: return finiteOrFail(std::sin(x));
    case Function::Cos: return finiteOrFail(std::cos(x));
    case Function::Tan: return finiteOrFail(std::sin(x) / std::cos(x));
    case Function::Arctan: return finiteOrFail(std::atan(x));
    case Function::Log: return finiteOrFail(std::log10(x));
    case Function::Ln: return finiteOrFail(std::log(x));
    case Function::Exp: return finiteOrFail(std::exp(x));
    case Function::Sqrt: break;
    }
    return finiteOrFail(std::sqrt(x));
}

} // namespace

// One step of the text's reading, in the order of the recursive reading it replaces: each node
// stands for one nesting level (the depth limit counts nodes), and a part of the text that
// cannot be read becomes a node that fails when the evaluation reaches it, so that the same
// failure comes first as when the text was read during the evaluation.
struct CompiledExpression::Node {
    enum Kind { Number, Field, Failure, Group, Fold, Power, Call, TooDeep };
    explicit Node(Kind k) : kind(k) {}

    Kind kind;
    double number = 0;             // Number
    int field = -1;                // Field: index into the names
    Function function = Function::Sqrt;
    bool languageFault = false;    // Failure: EparserError, else ExpressionValueError
    QString message;               // Failure
    std::vector<int> children;     // Group, Call: one; Fold, Power: the parts in order
    std::vector<QChar> ops;        // Fold: the operator before each part (null for the first)
};

class CompiledExpression::Compiler
{
public:
    explicit Compiler(CompiledExpression &out) : m_out(out) {}

    int compile(QStringView text, int level)
    {
        if (level > MaxDepth)
            return add(Node(Node::TooDeep));
        try {
            return compileLevel(text, level);
        } catch (const EparserError &e) {
            Node n(Node::Failure);
            n.languageFault = true;
            n.message = e.message();
            return add(std::move(n));
        } catch (const ExpressionValueError &e) {
            Node n(Node::Failure);
            n.message = e.message();
            return add(std::move(n));
        }
    }

private:
    int add(Node n)
    {
        m_out.m_nodes.push_back(std::move(n));
        return int(m_out.m_nodes.size() - 1);
    }

    int compileLevel(QStringView text, int level)
    {
        if (text.startsWith(u'(') && closingOf(text, 0) == text.size() - 1) {
            Node n(Node::Group);
            n.children.push_back(compile(text.mid(1, text.size() - 2), level + 1));
            return add(std::move(n));
        }
        // Operators of equal strength: "+ -" group from the left, then "* /" likewise, "^"
        // groups from the right. Splitting at every operator of a level at once keeps long
        // sums flat instead of one level per term.
        for (const QStringView ops : {QStringView(u"+-"), QStringView(u"*/")}) {
            const QList<Part> parts = splitAt(text, ops);
            if (parts.size() > 1) {
                Node n(Node::Fold);
                for (const Part &p : parts) {
                    n.children.push_back(compile(p.text, level + 1));
                    n.ops.push_back(p.op);
                }
                return add(std::move(n));
            }
        }
        if (const QList<Part> parts = splitAt(text, u"^"); parts.size() > 1) {
            Node n(Node::Power);
            for (const Part &p : parts)
                n.children.push_back(compile(p.text, level + 1));
            return add(std::move(n));
        }

        const qsizetype open = text.indexOf(u'(');
        if (open >= 0) {
            if (closingOf(text, open) != text.size() - 1 || open == 0)
                throw EparserError(QStringLiteral("invalid operation %1").arg(text));
            return call(text.left(open), text.mid(open + 1, text.size() - open - 2), text,
                        level);
        }
        return operand(text);
    }

    int call(QStringView name, QStringView argument, QStringView whole, int level)
    {
        static const QStringList known = {
            QStringLiteral("sin"), QStringLiteral("cos"), QStringLiteral("tan"),
            QStringLiteral("arctan"), QStringLiteral("log"), QStringLiteral("ln"),
            QStringLiteral("exp"), QStringLiteral("sqrt")};
        const qsizetype f = known.indexOf(name.toString());
        if (f < 0)
            throw EparserError(QStringLiteral("unknown function %1").arg(whole));
        Node n(Node::Call);
        n.function = Function(f);
        n.children.push_back(compile(argument, level + 1));
        return add(std::move(n));
    }

    int operand(QStringView text)
    {
        if (text.isEmpty())
            throw EparserError(QStringLiteral("syntax error"));
        const QString s = text.toString();
        if (const auto v = readNumber(s)) {
            Node n(Node::Number);
            n.number = *v;
            return add(std::move(n));
        }
        if (s.size() > 1 && !s.contains(u')')) {
            Node n(Node::Field);
            n.field = int(m_out.m_fieldNames.indexOf(s));
            if (n.field < 0) {
                n.field = int(m_out.m_fieldNames.size());
                m_out.m_fieldNames.append(s);
            }
            return add(std::move(n));
        }
        throw ExpressionValueError(QStringLiteral("%1 is no number and no field").arg(s));
    }

    CompiledExpression &m_out;
};

namespace {

QString normalised(const QString &expression)
{
    QString s;
    s.reserve(expression.size());
    for (const QChar c : expression) {
        if (c.isSpace())
            continue;
        s.append(c.unicode() < 128 ? c.toLower() : c);
    }
    return s;
}

} // namespace

CompiledExpression::CompiledExpression(const QString &expression)
{
    const QString text = normalised(expression);
    m_root = Compiler(*this).compile(text, 1);
}

CompiledExpression::~CompiledExpression() = default;
CompiledExpression::CompiledExpression(CompiledExpression &&) noexcept = default;
CompiledExpression &CompiledExpression::operator=(CompiledExpression &&) noexcept = default;

double CompiledExpression::evaluateStrict(const FieldValues &values) const
{
    return eval(m_root, values);
}

double CompiledExpression::evaluate(const FieldValues &values) const
{
    try {
        return evaluateStrict(values);
    } catch (const std::runtime_error &) {
        // Bad expressions, bad values and refusals of the lookup alike.
        return 0;
    }
}

double CompiledExpression::eval(int index, const FieldValues &values) const
{
    DepthGuard guard;
    const Node &n = m_nodes[size_t(index)];
    switch (n.kind) {
    case Node::Number:
        return n.number;
    case Node::Field: {
        const QString &name = m_fieldNames.at(n.field);
        if (const std::optional<QVariant> value = values ? values(n.field) : std::nullopt)
            return valueAsNumber(name, *value);
        throw ExpressionValueError(QStringLiteral("%1 is no number and no field").arg(name));
    }
    case Node::Failure:
        if (n.languageFault)
            throw EparserError(n.message);
        throw ExpressionValueError(n.message);
    case Node::Group:
        return eval(n.children.front(), values);
    case Node::Fold: {
        double v = eval(n.children.front(), values);
        for (size_t i = 1; i < n.children.size(); ++i) {
            const double r = eval(n.children[i], values);
            switch (n.ops[i].unicode()) {
            case u'+': v = finiteOrFail(v + r); break;
            case u'-': v = finiteOrFail(v - r); break;
            case u'*': v = finiteOrFail(v * r); break;
            default: v = finiteOrFail(v / r); break;
            }
        }
        return v;
    }
    case Node::Power: {
        double v = eval(n.children.back(), values);
        for (size_t i = n.children.size() - 1; i-- > 0;)
            v = power(eval(n.children[i], values), v);
        return v;
    }
    case Node::Call:
        return apply(n.function, eval(n.children.front(), values));
    case Node::TooDeep:
        break;
    }
    throw ExpressionValueError(QStringLiteral("expression nested too deeply"));
}

namespace {

// The names of a compiled expression looked up through a caller's lookup by name.
CompiledExpression::FieldValues byName(const CompiledExpression &e,
                                       const ExpressionFields &fields)
{
    if (!fields)
        return {};
    return [&e, &fields](int i) { return fields(e.fieldNames().at(i)); };
}

} // namespace

double EvaluateExpressionStrict(const QString &expression, const ExpressionFields &fields)
{
    const CompiledExpression e(expression);
    return e.evaluateStrict(byName(e, fields));
}

double EvaluateExpression(const QString &expression, const ExpressionFields &fields)
{
    const CompiledExpression e(expression);
    return e.evaluate(byName(e, fields));
}

double EvaluateExpression(const QString &expression, DataSet *dataSet)
{
    return EvaluateExpression(expression, [dataSet](const QString &name)
                                              -> std::optional<QVariant> {
        Field *f = dataSet ? dataSet->findField(name) : nullptr;
        if (!f)
            return std::nullopt;
        return f->value();
    });
}
