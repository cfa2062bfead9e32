#pragma once

// The arithmetic of calculated fields: "+ - * / ^", parentheses, the functions sin, cos, tan,
// arctan, log (base 10), ln, exp and sqrt, numbers with "." and field names of the record.
// Blanks and the case of ASCII letters do not matter. A sign belongs to a number only.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>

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

// The value of the expression; 0 whenever it cannot be computed. Never throws for a bad
// expression or bad values.
double EvaluateExpression(const QString &expression, const ExpressionFields &fields);
// Over the current record of the data set (null data set: no fields).
double EvaluateExpression(const QString &expression, DataSet *dataSet);

// The same, but a failure throws EparserError or ExpressionValueError, for callers that want to
// say why an expression gives nothing.
double EvaluateExpressionStrict(const QString &expression, const ExpressionFields &fields);
