/*
 * Answers the fixed moment, else the held one, else the system clock; an invalid moment counts as
 * unset.
 */
#include "platform/text/Clock.h"

namespace {
QDateTime fixedMoment;
QDateTime heldMoment;
int holds = 0;
}

namespace Clock {

QDateTime now()
{
    if (fixedMoment.isValid())
        return fixedMoment;
    return heldMoment.isValid() ? heldMoment : QDateTime::currentDateTime();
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

Hold::Hold()
{
    // Only the first of overlapping Holds reads the clock; later ones share its moment.
    if (holds++ == 0)
        heldMoment = QDateTime::currentDateTime();
}

Hold::~Hold()
{
    if (--holds == 0)
        heldMoment = QDateTime();
}

} // namespace Clock
