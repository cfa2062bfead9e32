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

double finite(double v)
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
        return finite(value.toDouble());
    case QMetaType::QString:
        if (const auto v = readNumber(value.toString().trimmed()))
            return *v;
        break;
    default:
        break;
    }
    throw ExpressionValueError(QStringLiteral("field %1 holds no number").arg(name));
}

class Evaluator
{
public:
    explicit Evaluator(const ExpressionFields &fields) : m_fields(fields) {}

    double eval(QStringView text) const
    {
        DepthGuard guard;
        if (text.startsWith(u'(') && closingOf(text, 0) == text.size() - 1)
            return eval(text.mid(1, text.size() - 2));

        // Operators of equal strength: "+ -" group from the left, then "* /" likewise, "^"
        // groups from the right. Splitting at every operator of a level at once keeps long
        // sums flat instead of one recursion per term.
        if (const auto parts = splitAt(text, u"+-"); parts.size() > 1)
            return foldLeft(parts);
        if (const auto parts = splitAt(text, u"*/"); parts.size() > 1)
            return foldLeft(parts);
        if (const auto parts = splitAt(text, u"^"); parts.size() > 1) {
            double v = eval(parts.last().text);
            for (qsizetype i = parts.size() - 2; i >= 0; --i)
                v = power(eval(parts[i].text), v);
            return v;
        }

        const qsizetype open = text.indexOf(u'(');
        if (open >= 0) {
            if (closingOf(text, open) != text.size() - 1 || open == 0)
                throw EparserError(QStringLiteral("invalid operation %1").arg(text));
            return call(text.left(open), text.mid(open + 1, text.size() - open - 2), text);
        }
        return operand(text);
    }

private:
    struct Part {
        QChar op;          // the operator before this part; null for the first
        QStringView text;
    };

    // Index of the ")" matching the "(" at `open`.
    static qsizetype closingOf(QStringView text, qsizetype open)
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

    // The parts between the operators of `ops` outside parentheses. "+" and "-" at the start
    // or right after another operator are signs.
    static QList<Part> splitAt(QStringView text, QStringView ops)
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

    double foldLeft(const QList<Part> &parts) const
    {
        double v = eval(parts.first().text);
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const double r = eval(parts[i].text);
            switch (parts[i].op.unicode()) {
            case u'+': v = finite(v + r); break;
            case u'-': v = finite(v - r); break;
            case u'*': v = finite(v * r); break;
            default: v = finite(v / r); break;
            }
        }
        return v;
    }

    // Exact for a negative base with a whole exponent; a fractional power of a negative
    // number is not a real number and fails.
    static double power(double base, double exponent)
    {
        return finite(std::pow(base, exponent));
    }

    double call(QStringView name, QStringView argument, QStringView whole) const
    {
        static const QStringList known = {
            QStringLiteral("sin"), QStringLiteral("cos"), QStringLiteral("tan"),
            QStringLiteral("arctan"), QStringLiteral("log"), QStringLiteral("ln"),
            QStringLiteral("exp"), QStringLiteral("sqrt")};
        const qsizetype f = known.indexOf(name.toString());
        if (f < 0)
            throw EparserError(QStringLiteral("unknown function %1").arg(whole));
        const double x = eval(argument);
        switch (f) {
        case 0: return finite(std::sin(x));
        case 1: return finite(std::cos(x));
        case 2: return finite(std::sin(x) / std::cos(x));
        case 3: return finite(std::atan(x));
        case 4: return finite(std::log10(x));
        case 5: return finite(std::log(x));
        case 6: return finite(std::exp(x));
        default: return finite(std::sqrt(x));
        }
    }

    double operand(QStringView text) const
    {
        if (text.isEmpty())
            throw EparserError(QStringLiteral("syntax error"));
        const QString s = text.toString();
        if (const auto v = readNumber(s))
            return *v;
        if (s.size() > 1 && !s.contains(u')')) {
            if (const std::optional<QVariant> value = m_fields ? m_fields(s) : std::nullopt)
                return valueAsNumber(s, *value);
        }
        throw ExpressionValueError(QStringLiteral("%1 is no number and no field").arg(s));
    }

    const ExpressionFields &m_fields;
};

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

double EvaluateExpressionStrict(const QString &expression, const ExpressionFields &fields)
{
    return Evaluator(fields).eval(normalised(expression));
}

double EvaluateExpression(const QString &expression, const ExpressionFields &fields)
{
    try {
        return EvaluateExpressionStrict(expression, fields);
    } catch (const std::runtime_error &) {
        // Bad expressions, bad values and refusals of the lookup alike.
        return 0;
    }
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
