/*
 * Drives a DataSet from a row of tool-bar actions. A triggered action goes through click(), which
 * calls the set's matching method, shows a DataSetError as a message, then refreshes the buttons
 * and emits clicked. Notices from the bound DataSource also lead to updateButtons(), which works
 * the enabled states out afresh from the current set. Glyphs, hints and actions are all indexed by
 * the Button values.
 */
#include "platform/ui/DataNavigator.h"

#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QAction>

DataNavigator::DataNavigator(QWidget *parent) : QToolBar(parent)
{
    // Both lists follow the order of Button; a new value before Count needs an entry in each.
    static const char *const glyphs[Count] = {"|◀", "◀", "▶", "▶|", "+", "−", "✎", "✔", "✘", "⟳"};
    static const QStringList defaultHints = {
        QStringLiteral("第一条"), QStringLiteral("上一条"), QStringLiteral("下一条"),
        QStringLiteral("最后一条"), QStringLiteral("增加"), QStringLiteral("删除"),
        QStringLiteral("编辑"), QStringLiteral("保存"), QStringLiteral("取消"),
        QStringLiteral("刷新")};
    for (int b = 0; b < Count; ++b) {
        m_actions[b] = addAction(QString::fromUtf8(glyphs[b]));
        m_actions[b]->setToolTip(defaultHints.at(b));
        connect(m_actions[b], &QAction::triggered, this, [this, b] { click(Button(b)); });
    }
    updateButtons();
}

void DataNavigator::setDataSource(DataSource *source)
{
    // Dropping the old connections first also keeps them from doubling when the same source is set
    // again.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::dataSetSwitched, this, &DataNavigator::updateButtons);
        connect(source, &DataSource::dataSetChanged, this, &DataNavigator::updateButtons);
        connect(source, &DataSource::stateChanged, this, &DataNavigator::updateButtons);
        connect(source, &DataSource::scrolled, this, &DataNavigator::updateButtons);
        connect(source, &DataSource::rowInserted, this, &DataNavigator::updateButtons);
        connect(source, &DataSource::rowRemoved, this, &DataNavigator::updateButtons);
    }
    updateButtons();
}

void DataNavigator::setHints(const QStringList &hints)
{
    // A shorter list leaves the remaining tips as they were; extra entries are ignored.
    for (int b = 0; b < Count && b < hints.size(); ++b)
        m_actions[b]->setToolTip(hints.at(b));
}

void DataNavigator::useEditingButtons()
{
    setVisibleButtons({First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel});
    setHints({QStringLiteral("第一条"), QStringLiteral("上一条"), QStringLiteral("下一条"),
              QStringLiteral("最后一条"), QStringLiteral("增加"), QStringLiteral("删除"),
              QStringLiteral("修改"), QStringLiteral("确认"), QStringLiteral("取消"),
              QStringLiteral("刷新")});
    setConfirmDelete(false);
}

QStringList DataNavigator::hints() const
{
    QStringList out;
    for (QAction *a : m_actions)
        out << a->toolTip();
    return out;
}

void DataNavigator::setVisibleButtons(const QList<Button> &buttons)
{
    for (int b = 0; b < Count; ++b)
        m_actions[b]->setVisible(buttons.contains(Button(b)));
}

void DataNavigator::updateButtons()
{
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    const bool active = ds && ds->active() && m_source->Enabled();
    const bool editing = active && ds->isEditing();
    const bool canModify = active && !ds->isReadOnly();
    // No usable set counts as empty, so the tests below stop before they dereference a null ds.
    const bool empty = !active || ds->isEmpty();
    // At the ends the buttons that lead nowhere are off (the set's own BOF/EOF, or the
    // first and last row once they are known).
    const bool atFirst = !active || empty || ds->bof() || ds->currentRow() <= 0;
    // The row count decides only once all rows are fetched: with 10 records, row 9 turns Next and
    // Last off. Until then only eof() does.
    const bool atLast = !active || empty || ds->eof()
        || (ds->allFetched() && ds->currentRow() >= ds->recordCount() - 1);
    m_actions[First]->setEnabled(!atFirst);
    m_actions[Prior]->setEnabled(!atFirst);
    m_actions[Next]->setEnabled(!atLast);
    m_actions[Last]->setEnabled(!atLast);
    m_actions[Insert]->setEnabled(canModify);
    m_actions[Delete]->setEnabled(canModify && !empty);
    m_actions[Edit]->setEnabled(canModify && !editing);
    m_actions[Post]->setEnabled(canModify && editing);
    m_actions[Cancel]->setEnabled(canModify && editing);
    m_actions[Refresh]->setEnabled(active && !editing);
}

void DataNavigator::click(Button b)
{
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    // Code can call click() whatever the button's enabled state, so the set is checked again;
    // without an active one, clicked is not emitted.
    if (!ds || !ds->active())
        return;
    try {
        switch (b) {
        case First: ds->first(); break;
        case Prior: ds->prior(); break;
        case Next: ds->next(); break;
        case Last: ds->last(); break;
        case Insert: ds->insert(); break;
        case Delete:
            // The question is asked only when m_confirmDelete is set; a refusal skips the delete
            // but still reaches the clicked signal.
            if (!m_confirmDelete || Msg::confirm(QStringLiteral("删除当前记录吗？")))
                ds->deleteRecord();
            break;
        case Edit: ds->edit(); break;
        case Post: ds->post(); break;
        case Cancel: ds->cancel(); break;
        case Refresh: ds->requery(); break;
        case Count: break;
        }
    } catch (const DataSetError &e) {
        // The error ends here and the code below still runs, so clicked does not mean the
        // operation succeeded.
        Msg::error(e.message());
    }
    updateButtons();
    Q_EMIT clicked(b);
}
