#include "platform/text/Clock.h"

namespace {
QDateTime fixedMoment;
}

namespace Clock {

QDateTime now()
{
    return fixedMoment.isValid() ? fixedMoment : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

void set(const QDateTime &moment)
{
    fixedMoment = moment;
}

void reset()
{
    fixedMoment = QDateTime();
}

bool isFixed()
{
    return fixedMoment.isValid();
}

} // namespace Clock
