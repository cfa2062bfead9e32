#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

// Dialogs made once per caller's query and shown again as they were left: each is kept under
// its query and destroyed with it (a window's queries die with the window).
template <class Dialog>
class DialogCache
{
public:
    static Dialog *find(const QObject *key)
    {
        const auto it = table().constFind(key);
        return it == table().constEnd() ? nullptr : it->data();
    }
    // The dialog of the key, made by `make` on the first call.
    template <class Make>
    static Dialog *findOrMake(QObject *key, Make make)
    {
        Dialog *d = find(key);
        if (!d) {
            d = make();
            put(key, d);
        }
        return d;
    }
    static void put(QObject *key, Dialog *dialog)
    {
        table().insert(key, dialog);
        QObject::connect(key, &QObject::destroyed, dialog, [key] {
            if (Dialog *d = table().take(key).data())
                delete d;
        });
    }

private:
    static QHash<const QObject *, QPointer<Dialog>> &table()
    {
        static QHash<const QObject *, QPointer<Dialog>> t;
        return t;
    }
};
