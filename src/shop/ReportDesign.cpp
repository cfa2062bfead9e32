/*
 * Offers one button per print template and opens the chosen file in the report designer. A click
 * leads to designTemplate, which checks that the file exists, builds the designer's context and
 * shows the designer. The context joins fixed sample values with the company's own record, read
 * from the database each time, so changed company data appears at the next opening.
 */
#include "shop/ReportDesign.h"

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/Msg.h"
#include "shop/Globalsjxc.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>

#include <exception>

namespace {

// Both members point at string literals, which lets the table be constexpr; the QStrings are made
// when the buttons are built.
struct TemplateButton {
    const char16_t *caption;
    const char16_t *file;
};
// The order here is the order on screen, three buttons to a row: index 4 lands in row 4 / 3 = 1,
// column 4 % 3 = 1. A new entry needs no other change.
constexpr TemplateButton templateButtons[] = {
    {u"采购进货", u"report\\cgjh.rmf"},  {u"采购退货", u"report\\cgth.rmf"},
    {u"供货商付款", u"report\\ghsfk.rmf"}, {u"商品销售", u"report\\xsdd.rmf"},
    {u"销售退货", u"report\\xstd.rmf"},  {u"库存调拨", u"report\\dbd.rmf"},
    {u"客户付款", u"report\\khfk.rmf"},  {u"pos销售", u"report\\posxs.rmf"},
    {u"pos销售(会员)", u"report\\poshy.rmf"},
};

// The company record as the prints read it; empty when there is none or it cannot be read.
QHash<QString, QString> companyRecord()
{
    QHash<QString, QString> out;
    try {
        // Called before the select and inside the try, so a failure here also ends in an empty
        // record instead of an exception.
        EnsureCompanyTable();
        QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select * from gsxx"));
        // Only the first row is used. Field names are put in lower case so that the lookups below
        // work whatever case the database reports.
        if (q.next()) {
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                out.insert(r.fieldName(i).toLower(), q.value(i).toString().trimmed());
        }
    } catch (const std::exception &) {
        // The designer works without company lines; the preview shows them empty.
    }
    return out;
}

} // namespace

Report::DesignerContext ShopDesignerContext()
{
    const QHash<QString, QString> company = companyRecord();
    const QString today = Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
    Report::DesignerContext c;
    // The samples are QStrings because some are known only at run time: today's date and the
    // company values. A key missing from the company record yields an empty sample. Some names
    // share one value on purpose of lookup: jhdw and gsjc both show gsjc, dwmc and dw both show
    // gsmc.
    const struct {
        const char *name;
        const char16_t *meaning;
        QString sample;
    } variables[] = {
        {"ck", u"仓库", QStringLiteral("主仓库")},
        {"rq", u"单据日期", today},
        {"dh", u"单号", QStringLiteral("DB070105010001")},
        {"yfje", u"应付金额", QStringLiteral("120.00")},
        {"sfje", u"实付金额", QStringLiteral("100.00")},
        {"jbr", u"经办人", QStringLiteral("张三")},
        {"czy", u"操作员", QStringLiteral("admin")},
        {"ghsmc", u"供货商名称", QStringLiteral("华美礼品厂")},
        {"khmc", u"客户名称", QStringLiteral("星光商贸")},
        {"lxr", u"联系人", QStringLiteral("李经理")},
        {"lxdh", u"联系电话", QStringLiteral("010-12345678")},
        {"lxdz", u"联系地址", QStringLiteral("北京市东城区")},
        {"bz", u"备注", QStringLiteral("样张")},
        {"sm", u"欠款说明", QString()},
        {"jhdw", u"本公司简称", company.value(QStringLiteral("gsjc"))},
        {"dwmc", u"本公司全称", company.value(QStringLiteral("gsmc"))},
        {"dwdh", u"本公司电话", company.value(QStringLiteral("lxdh"))},
        {"dwdz", u"本公司地址", company.value(QStringLiteral("lxdz"))},
        {"gsjc", u"本公司简称", company.value(QStringLiteral("gsjc"))},
        {"dw", u"开票单位", company.value(QStringLiteral("gsmc"))},
        {"fkfs", u"付款方式", QStringLiteral("现金")},
        {"dxje", u"大写金额", QStringLiteral("壹佰元整")},
        {"fk", u"付款", QStringLiteral("100.00")},
        {"zl", u"找零", QStringLiteral("0.00")},
        {"hybh", u"会员卡号", QStringLiteral("8000001")},
        {"hybcjf", u"本次积分", QStringLiteral("10")},
        {"hyzjf", u"总积分", QStringLiteral("110")},
        {"oldck", u"调出仓库", QStringLiteral("主仓库")},
        {"newck", u"调入仓库", QStringLiteral("分店仓库")},
    };
    for (const auto &v : variables)
        c.variables.append({QLatin1String(v.name), QString::fromUtf16(v.meaning), v.sample});
    // These go into a list separate from the variables, so "dw" can be the unit of a bill line
    // here and the billing company there. The samples agree with each other: 2 at 35.00 makes
    // 70.00.
    const struct {
        const char *name;
        const char16_t *meaning;
        const char16_t *sample;
    } fields[] = {
        {"spid", u"商品编号", u"0101001"}, {"spmc", u"商品名称", u"音乐盒"},
        {"ggxh", u"规格型号", u"小号"},    {"dw", u"单位", u"个"},
        {"ys", u"颜色", u"红"},            {"sl", u"数量", u"2"},
        {"dj", u"单价", u"35.00"},         {"zje", u"金额", u"70.00"},
    };
    for (const auto &f : fields)
        c.fields.append({QLatin1String(f.name), QString::fromUtf16(f.meaning),
                         QString::fromUtf16(f.sample)});
    return c;
}

TfrmReportDesign::TfrmReportDesign(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReportDesign"));
    setWindowTitle(QStringLiteral("报表设计"));
    auto *grid = new QGridLayout(this);
    int i = 0;
    for (const auto &b : templateButtons) {
        auto *button = new QPushButton(QString::fromUtf16(b.caption), this);
        // Push buttons in a dialog are auto-default, so without this Enter could open a template.
        button->setAutoDefault(false);
        button->setMinimumSize(120, 48);
        // The name is captured by value, because the click comes long after the loop has ended.
        const QString file = QString::fromUtf16(b.file);
        connect(button, &QPushButton::clicked, this, [this, file] { designTemplate(file); });
        grid->addWidget(button, i / 3, i % 3);
        ++i;
    }
    KeyPreview::install(this, [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Escape)
            return false;
        reject();
        return true;
    });
}

void TfrmReportDesign::designTemplate(const QString &relativeName, const DesignerRun &run)
{
    const QString file = AppPaths::path(relativeName);
    // Checked before the designer is built, which spares the company query for a missing file. The
    // message names the relative path.
    if (!QFileInfo::exists(file)) {
        Msg::error(relativeName + QStringLiteral("文件不存在！"));
        return;
    }
    // The designer lives only until this method returns, so a run callback must not keep the
    // reference it gets.
    Report::ReportDesigner designer(ShopDesignerContext(), this);
    // When the file cannot be opened, neither run nor exec() is reached.
    if (!designer.openFile(file))
        return;
    if (run)
        run(designer);
    else
        designer.exec();
}

void ShowReportDesign()
{
    TfrmReportDesign w;
    w.exec();
}
