#pragma once

#include <Qt>

class QString;

// Where a footer's text stands in its cell: a figure (a sum, or a total the window wrote)
// under its column's figures, a label ("合计：") at the left. `column` is the column's own
// alignment.
Qt::Alignment FooterAlignment(bool staticText, const QString &text, Qt::Alignment column);
