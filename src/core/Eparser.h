#pragma once

// The arithmetic of calculated fields: "+ - * / ^", parentheses, the functions sin, cos, tan,
// arctan, log (base 10), ln, exp and sqrt, numbers with "." and field names of the record.
// Blanks and the case of ASCII letters do not matter. A sign belongs to a number only.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class DataSet;

// Field values by name. Names arrive lower-cased (ASCII letters) and without blanks, so the
// lookup must ignore case. nullopt: no such field; a null QVariant: the field is null (reads 0).
using ExpressionFields = std::function<std::optional<QVariant>(const QString &name)>;

// A fault of the expression's language: "missing ')'", "syntax error", "invalid operation %s",
// "unknown function %s".
class EparserError : public std::runtime_error
{
public:
    explicit EparserError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// An operand that is no number and no field, a field whose value is no number, or a result that
// is not finite (7/0, sqrt(-1), log(0), a fractional power of a negative number).
class ExpressionValueError : public std::runtime_error
{
public:
    explicit ExpressionValueError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// An expression read once, for evaluating over many records: each evaluation only computes.
// A text that cannot be read still compiles; its evaluation fails as reading it would have,
// at the same point (the parts before it are computed first).
class CompiledExpression
{
public:
    explicit CompiledExpression(const QString &expression);
    ~CompiledExpression();
    CompiledExpression(CompiledExpression &&) noexcept;
    CompiledExpression &operator=(CompiledExpression &&) noexcept;

    // The distinct names the expression reads as fields, normalised (ASCII letters lower-cased,
    // no blanks), in the order they first appear.
    const QStringList &fieldNames() const { return m_fieldNames; }

    // The value of fieldNames()[i], asked each time the evaluation reads it: nullopt when there
    // is no such field, a null QVariant when the field is null (reads 0).
    using FieldValues = std::function<std::optional<QVariant>(int i)>;
    // 0 whenever it cannot be computed; never throws for a bad expression or bad values.
    double evaluate(const FieldValues &values) const;
    // Throws EparserError or ExpressionValueError.
    double evaluateStrict(const FieldValues &values) const;

private:
    struct Node;
    class Compiler;
    double eval(int node, const FieldValues &values) const;

    std::vector<Node> m_nodes;
    int m_root = 0;
    QStringList m_fieldNames;
};

// The value of the expression; 0 whenever it cannot be computed. Never throws for a bad
// expression or bad values.
double EvaluateExpression(const QString &expression, const ExpressionFields &fields);
// Over the current record of the data set (null data set: no fields).
double EvaluateExpression(const QString &expression, DataSet *dataSet);

// The same, but a failure throws EparserError or ExpressionValueError, for callers that want to
// say why an expression gives nothing.
double EvaluateExpressionStrict(const QString &expression, const ExpressionFields &fields);
