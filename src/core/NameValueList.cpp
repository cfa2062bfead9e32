/*
 * Looks up names by a linear scan from the front and keeps duplicates: with A=1 and a=2 stored,
 * value("a") gives 1.
 */
#include "core/NameValueList.h"

int NameValueList::indexOfName(const QString &name) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString NameValueList::value(const QString &name) const
{
    const int i = indexOfName(name);
    return i < 0 ? QString() : m_items.at(i).second;
}

QStringList NameValueList::lines() const
{
    // Nothing is escaped: name A with value b=c gives "A=b=c".
    QStringList out;
    out.reserve(m_items.size());
    for (const auto &item : m_items)
        out.append(item.first + QLatin1Char('=') + item.second);
    return out;
}
