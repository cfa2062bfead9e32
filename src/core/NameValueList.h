#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// An ordered list of name=value lines, as value-list editors hold them. Names are found without
// regard to letter case; the first line of a name wins.
class NameValueList
{
public:
    void append(const QString &name, const QString &value) { m_items.append({name, value}); }
    void clear() { m_items.clear(); }
    int size() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }

    const QString &nameAt(int i) const { return m_items.at(i).first; }
    const QString &valueAt(int i) const { return m_items.at(i).second; }
    // -1 when the name is not there.
    int indexOfName(const QString &name) const;
    // The value of the name; empty when it is not there.
    QString value(const QString &name) const;

    // The lines "name=value" in order.
    QStringList lines() const;

private:
    QList<QPair<QString, QString>> m_items;
};
