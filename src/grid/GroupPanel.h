#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class DataGrid;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

// The grouping panel beside a class tree ("点击拖 动"): three class-field combos, the
// grouping check list with its order buttons, OK and cancel. The grid window and the data
// form build it alike and wire OK to their own tree.
struct GroupPanelParts {
    QComboBox *group1 = nullptr;
    QComboBox *group2 = nullptr;
    QComboBox *group3 = nullptr;
    QCheckBox *chkGroupSet = nullptr;
    QListWidget *chkGroup = nullptr;
    QToolButton *upBtn = nullptr;
    QToolButton *downBtn = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *cancel = nullptr;
};

// Builds the panel's widgets into `panel`; "三级分组", "↑", "↓" and "取消(&C)" work at once.
GroupPanelParts MakeGroupPanel(QWidget *panel);

// Exchanges the current item with the one above (-1) or below (1), keeping it current;
// nothing at the ends.
void MoveCheckItem(QListWidget *list, int step);

// The texts of the checked items in order.
QStringList CheckedCaptions(const QListWidget *list);

// The stored grouping list (blank lines dropped) without the captions `hidden` refuses.
QStringList GroupCaptions(const QStringList &stored, const std::function<bool(const QString &)> &hidden);

// Fills an empty check list: the grouping captions checked, then the other field captions
// unchecked (hidden ones left out).
void FillGroupChecks(QListWidget *list, const QStringList &captions, const QStringList &fields,
                     const std::function<bool(const QString &)> &hidden);

// A detail grid's title click: the column's data field (not a memo or large object) sorts its
// set the other way round each time ("F DESC", then "[F]") and the set is read again. Errors
// leave the order as it was.
void DetailTitleSort(DataGrid *grid, int column);
