// What a menu item or a navigation-bar button opens. The module openers and the function
// dispatcher take these over; until then a click opens nothing.
#include "mainwin/main.h"

#include "platform/ui/OutlookBar.h"

#include <QAction>

void TfrmMain::MenuItemClick(QAction *item)
{
    Q_UNUSED(item)
}

void TfrmMain::OutLookItemClick(OutlookButton *button)
{
    Q_UNUSED(button)
}
