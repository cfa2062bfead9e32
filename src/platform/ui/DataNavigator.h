#pragma once

#include "platform/db/DataSet.h"

#include <QStringList>
#include <QToolBar>

class DataSource;
class QAction;

// The record navigator: first … refresh as tool-bar buttons, enabled by the state of the set.
class DataNavigator : public QToolBar
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, Count };

    explicit DataNavigator(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }

    // Hints (tool tips), one per button in the order of Button.
    void setHints(const QStringList &hints);
    QStringList hints() const;
    // Which buttons are shown.
    void setVisibleButtons(const QList<Button> &buttons);
    // Its own question before deleting (off by default: the windows ask their own).
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool confirmDelete() const { return m_confirmDelete; }

    // The nine editing buttons (no refresh) with the hints "第一条" … "取消" and no question of
    // its own before deleting: the maintenance windows' navigator.
    void useEditingButtons();

    QAction *action(Button b) const { return m_actions[b]; }
    // Runs a button as a click does.
    void click(Button b);

Q_SIGNALS:
    // After a button did its work (or was refused by an event).
    void clicked(DataNavigator::Button button);

private:
    void updateButtons();

    DataSource *m_source = nullptr;
    QAction *m_actions[Count] = {};
    bool m_confirmDelete = false;
};
