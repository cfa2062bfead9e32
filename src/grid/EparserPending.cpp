/*
 * Weak fallback evaluator: a strong definition replaces it at link time.
 */
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

__attribute__((weak)) double
EvaluateExpression(const QString &, const std::function<std::optional<QVariant>(const QString &)> &)
{
    return 0;
}
