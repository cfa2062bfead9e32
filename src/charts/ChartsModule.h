#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

// The statistics' flat charts (Qt Charts, with Qt's OpenGL widgets). They live in the module
// libtiq_charts.so (this folder), loaded when a statistics window first opens
// (LoadProgramModule("charts", ...)); this header is all the rest of the program sees of them.
namespace Charts {

// The text of a pie slice's label for its category, value and the pie's total.
using MarkText = std::function<QString(const QString &category, double value, double total)>;

// A bar chart and a pie chart over the same categories.
class Panel
{
public:
    virtual ~Panel() = default;
    virtual QWidget *barView() const = 0;   // object name "DBChart1"
    virtual QWidget *pieView() const = 0;   // "DBChart2"
    // Both empty, titled `caption`.
    virtual void clear(const QString &caption) = 0;
    // One bar and one slice per category, the bars in red on a value axis from 0.
    virtual void setValues(const QStringList &categories, const QList<double> &values,
                           const QString &caption) = 0;
    // The pie's slice labels (a crowded pie labels only its larger slices and keeps its legend
    // beside it) or the bars' value labels; the legend shown when asked.
    virtual void applyStyle(bool pie, const MarkText &mark, bool legend) = 0;
};

class Module
{
public:
    // The charts, their views children of parent.
    virtual std::unique_ptr<Panel> create(QWidget *parent) = 0;

protected:
    ~Module() = default;
};

} // namespace Charts
