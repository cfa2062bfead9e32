#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// The statistics' bars in three dimensions (Qt Data Visualization, which brings Qt Quick and
// QML). They live in the module libtiq_bars3d.so (this folder), loaded the first time "3D" is
// ticked where OpenGL is there (LoadProgramModule("bars3d", ...)); this header is all the rest
// of the program sees of them.
namespace Bars3d {

class Graph
{
public:
    virtual ~Graph() = default;
    // The widget that shows the graph (a container of its window).
    virtual QWidget *view() const = 0;
    // One row of bars, one per label, under the caption.
    virtual void setBars(const QList<double> &values, const QStringList &labels,
                         const QString &caption) = 0;
};

class Module
{
public:
    // The graph, its view a child of parent.
    virtual std::unique_ptr<Graph> create(QWidget *parent) = 0;

protected:
    ~Module() = default;
};

} // namespace Bars3d
