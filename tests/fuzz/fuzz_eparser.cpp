// libFuzzer target on the expression evaluator of calculated fields (scripts/fuzz-eparser
// builds and runs it). Every input that ever failed is kept in eparser-regressions/, which the
// evaluator's tests replay.
#include "core/Eparser.h"

#include <QString>
#include <QVariant>

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString expression =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // A few fields of each kind the grid hands over: numbers, null, text with and without a
    // number in it.
    const ExpressionFields fields = [](const QString &name) -> std::optional<QVariant> {
        if (name == QLatin1String("xj"))
            return QVariant(12.5);
        if (name == QLatin1String("yje"))
            return QVariant(qint64(100));
        if (name == QLatin1String("kong"))
            return QVariant();
        if (name == QLatin1String("bz"))
            return QVariant(QStringLiteral("abc"));
        if (name == QLatin1String("wb"))
            return QVariant(QStringLiteral("2.5"));
        return std::nullopt;
    };
    const double v = EvaluateExpression(expression, fields);
    if (!std::isfinite(v)) {
        std::fprintf(stderr, "non-finite result %g\n", v);
        std::abort();
    }
    return 0;
}
