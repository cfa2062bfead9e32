#include "grid/RowHeights.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

namespace {

// A fitted row shows at most this many lines: a long memo is cut to its first lines rather
// than making its row taller than the grid, where none of the record's cells would show.
constexpr int MaxFittedLines = 5;

// Measures after the event that changed the rows, once for a burst of changes.
class RowFitter : public QObject
{
public:
    explicit RowFitter(QTableView *view) : QObject(view), m_view(view)
    {
        setObjectName(QStringLiteral("RowFitter"));
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_view)
                return;
            FitShownRowHeights(m_view);
            m_lastInView = m_view->rowAt(m_view->viewport()->height() - 1);
        });
        const auto later = [this] { m_timer.start(); };
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, later);
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, later);
        view->viewport()->installEventFilter(this);
        watchModel();
    }

    void watchModel()
    {
        QAbstractItemModel *model = m_view->model();
        if (!model || model == m_model)
            return;
        m_model = model;
        const auto later = [this] { m_timer.start(); };
        connect(model, &QAbstractItemModel::modelReset, this, later);
        connect(model, &QAbstractItemModel::layoutChanged, this, later);
        // Rows joining below a full screen (a large set's rows counted after its first page)
        // change no row in view: measuring again would only cost the header a pass over them.
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &parent, int first) {
                    if (parent.isValid() || m_lastInView < 0 || first <= m_lastInView
                        || m_timer.isActive())
                        m_timer.start();
                });
        connect(model, &QAbstractItemModel::dataChanged, this, later);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_view->viewport()
            && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) {
            watchModel();
            m_timer.start();
        }
        return false;
    }

private:
    QPointer<QTableView> m_view;
    QPointer<QAbstractItemModel> m_model;
    QTimer m_timer;
    int m_lastInView = -1;   // the bottom row in view at the last fit; -1: rows end above it
};

} // namespace

int FitShownRowHeights(QTableView *view)
{
    if (!view || !view->model() || view->model()->rowCount() == 0)
        return 0;
    const int first = qMax(0, view->rowAt(0));
    const int one = view->verticalHeader()->defaultSectionSize();
    const int bound = qMax(one, qMin(MaxFittedLines * view->fontMetrics().lineSpacing() + 6,
                                     view->viewport()->height()));
    int measured = 0;
    // Rows grow as they are measured and push later ones out of view: the loop stops at the
    // bottom of the viewport as it stands after each row.
    for (int row = first; row < view->model()->rowCount(); ++row) {
        if (view->rowViewportPosition(row) > view->viewport()->height())
            break;
        const int needed = qBound(
            one, static_cast<QAbstractItemView *>(view)->sizeHintForRow(row), bound);
        if (needed != view->rowHeight(row)) {
            view->setRowHeight(row, needed);
            // A view of frozen columns over the same rows keeps in step.
            for (QTableView *twin : view->findChildren<QTableView *>())
                if (twin->model() == view->model())
                    twin->setRowHeight(row, needed);
        }
        ++measured;
    }
    return measured;
}

void FitRowHeightsToText(QTableView *view)
{
    if (!view
        || view->findChild<QObject *>(QStringLiteral("RowFitter"), Qt::FindDirectChildrenOnly))
        return;
    view->setWordWrap(true);
    new RowFitter(view);
}
