// The module libtiq_charts.so: Qt Charts behind the interface of ChartsModule.h. It links Qt
// alone, none of the program's libraries.
#include "charts/ChartsModule.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

namespace {

// From this many slices on a pie is crowded: slices under ThinSlice of the whole show no label.
constexpr int CrowdedPie = 10;
constexpr double ThinSlice = 0.03;

class Panel : public Charts::Panel
{
public:
    explicit Panel(QWidget *parent)
        : m_bar(new QChartView(parent)), m_pie(new QChartView(parent))
    {
        m_bar->setObjectName(QStringLiteral("DBChart1"));
        m_bar->setRenderHint(QPainter::Antialiasing);
        m_bars = new QBarSeries(m_bar);
        m_bars->setLabelsVisible(true);
        m_bar->chart()->addSeries(m_bars);
        m_pie->setObjectName(QStringLiteral("DBChart2"));
        m_pie->setRenderHint(QPainter::Antialiasing);
        m_slices = new QPieSeries(m_pie);
        m_slices->setLabelsVisible(true);
        m_pie->chart()->addSeries(m_slices);
    }
    QWidget *barView() const override { return m_bar; }
    QWidget *pieView() const override { return m_pie; }

    void clear(const QString &caption) override
    {
        m_bars->clear();
        m_slices->clear();
        QChart *bar = m_bar->chart();
        for (QAbstractAxis *axis : bar->axes())
            bar->removeAxis(axis), delete axis;
        bar->setTitle(caption);
        m_pie->chart()->setTitle(caption);
    }

    void setValues(const QStringList &categories, const QList<double> &values,
                   const QString &caption) override
    {
        auto *set = new QBarSet(caption);
        set->setColor(Qt::red);
        set->append(QList<qreal>(values.cbegin(), values.cend()));
        m_bars->append(set);
        auto *x = new QBarCategoryAxis;
        x->append(categories);
        auto *y = new QValueAxis;
        double top = 0;
        for (double v : values)
            top = qMax(top, v);
        y->setRange(0, top > 0 ? top * 1.1 : 1);
        m_bar->chart()->addAxis(x, Qt::AlignBottom);
        m_bar->chart()->addAxis(y, Qt::AlignLeft);
        m_bars->attachAxis(x);
        m_bars->attachAxis(y);
        // All slices in one append: each single append rebuilds every legend marker, which
        // made a result of 20,000 goods take minutes.
        QList<QPieSlice *> slices;
        slices.reserve(values.size());
        for (int i = 0; i < values.size(); ++i) {
            auto *slice = new QPieSlice(categories.at(i), values.at(i));
            slice->setProperty("caption", categories.at(i));
            slice->setLabelVisible(true);
            slices << slice;
        }
        m_slices->append(slices);
    }

    void applyStyle(bool pie, const Charts::MarkText &mark, bool legend) override
    {
        if (pie) {
            double total = 0;
            for (QPieSlice *s : m_slices->slices())
                total += s->value();
            // The legend names each slice by its category; the slice's own label shows the
            // style. Labels stand outside on leader lines; among many slices the thin ones
            // leave their label to the legend, so that neighbours' labels do not run into
            // each other.
            const QList<QPieSlice *> slices = m_slices->slices();
            const bool crowded = slices.size() >= CrowdedPie;
            m_slices->setPieSize(crowded ? 0.55 : 0.7);
            for (QPieSlice *s : slices) {
                s->setLabel(mark(s->property("caption").toString(), s->value(), total));
                s->setLabelPosition(QPieSlice::LabelOutside);
                s->setLabelArmLengthFactor(0.2);
                s->setLabelVisible(!crowded || (total > 0 && s->value() / total >= ThinSlice));
            }
        } else {
            // A bar's label can only show its value: the category is under it on the axis.
            m_bars->setLabelsFormat(QStringLiteral("@value"));
        }
        QChart *chart = (pie ? m_pie : m_bar)->chart();
        QAbstractSeries *series = pie ? static_cast<QAbstractSeries *>(m_slices) : m_bars;
        // A crowded pie keeps its legend beside it: it names the slices whose label is hidden.
        const bool crowdedPie = pie && m_slices->count() >= CrowdedPie;
        chart->legend()->setAlignment(crowdedPie ? Qt::AlignRight : Qt::AlignTop);
        for (QLegendMarker *m : chart->legend()->markers(series))
            m->setVisible(legend || crowdedPie);
    }

private:
    QChartView *m_bar;
    QChartView *m_pie;
    QBarSeries *m_bars;
    QPieSeries *m_slices;
};

class Module : public Charts::Module
{
public:
    std::unique_ptr<Charts::Panel> create(QWidget *parent) override
    {
        return std::make_unique<Panel>(parent);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT Charts::Module *tiq_charts_module()
{
    static Module module;
    return &module;
}
