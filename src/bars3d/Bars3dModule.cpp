// The module libtiq_bars3d.so: Qt Data Visualization behind the interface of Bars3dModule.h. It
// links Qt alone, none of the program's libraries.
#include "bars3d/Bars3dModule.h"

#include <Q3DBars>
#include <Q3DCamera>
#include <Q3DScene>
#include <Q3DTheme>
#include <QBar3DSeries>
#include <QBarDataProxy>
#include <QFontDatabase>
#include <QWidget>

namespace {

class Graph : public Bars3d::Graph
{
public:
    explicit Graph(QWidget *parent) : m_bars(new Q3DBars)
    {
        m_bars->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
        // The graph draws its labels into textures with its theme's font alone, without the
        // desktop's fallback: Chinese categories need a font that has them.
        QFont labels = m_bars->activeTheme()->font();
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        if (!chinese.isEmpty() && !chinese.contains(labels.family())) {
            labels.setFamily(chinese.first());
            m_bars->activeTheme()->setFont(labels);
        }
        // The value axis is labelled on the back wall and again on the side wall; seen from
        // the front (with a view from above, so that the bars keep their depth) the side wall
        // stands edge-on and its second scale disappears.
        m_bars->setOrthoProjection(true);
        m_bars->scene()->activeCamera()->setCameraPreset(Q3DCamera::CameraPresetFrontHigh);
        m_bars->addSeries(new QBar3DSeries);
        // The container owns the graph's window from here on.
        m_view = QWidget::createWindowContainer(m_bars, parent);
    }
    QWidget *view() const override { return m_view; }
    void setBars(const QList<double> &values, const QStringList &labels,
                 const QString &caption) override
    {
        QBar3DSeries *series = m_bars->seriesList().value(0);
        if (!series)
            return;
        auto *row = new QBarDataRow;
        row->reserve(values.size());
        for (double v : values)
            row->append(QBarDataItem(float(v)));
        auto *rows = new QBarDataArray;
        rows->append(row);
        series->dataProxy()->resetArray(rows, {caption}, labels);
        series->setBaseColor(Qt::red);
        series->setItemLabelFormat(QStringLiteral("@colLabel: @valueLabel"));
        m_bars->setTitle(caption);
    }

private:
    Q3DBars *m_bars;
    QWidget *m_view;
};

class Module : public Bars3d::Module
{
public:
    std::unique_ptr<Bars3d::Graph> create(QWidget *parent) override
    {
        return std::make_unique<Graph>(parent);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT Bars3d::Module *tiq_bars3d_module()
{
    static Module module;
    return &module;
}
