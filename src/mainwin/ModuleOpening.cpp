/*
 * Answers the questions a module opening raises before any window exists: which shop window a
 * caption means, which rows a filter may show, what an external file name points at, and which
 * title is still free. Most functions are plain text work on their arguments, and the two caption
 * tables are built once, on first use, and only read afterwards. Resolving an external module also
 * looks at the disk. The catalogue functions at the end go through the shared database connection,
 * and only the rename writes, with its three steps in one transaction.
 */
#include "mainwin/ModuleOpening.h"

#include "core/AppCatalog.h"
#include "core/CoreSql.h"
#include "core/DesignStore.h"
#include "core/Globals.h"
#include "core/WindowNames.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/Transaction.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Gbk.h"

#include <QFileInfo>
#include <QHash>

// ---- shop captions ----------------------------------------------------------------------------

const QStringList &ShopCaptions()
{
    static const QStringList captions = {
        // These open no window: they only check the right.
        QStringLiteral("人员动态"), QStringLiteral("车辆动态"), QStringLiteral("钟点工统计"),
        QStringLiteral("钟点派工单"), QStringLiteral("手机归属地"), QStringLiteral("身份证查询"),
        QStringLiteral("党费计算器"), QStringLiteral("邮编大全"), QStringLiteral("邮政编码"),
        QStringLiteral("入库登记"), QStringLiteral("出库登记"),
        // The shop's windows.
        QStringLiteral("客户管理"), QStringLiteral("人员管理"), QStringLiteral("商品进库"),
        QStringLiteral("商品出库"), QStringLiteral("进货入库"), QStringLiteral("仓库管理"),
        QStringLiteral("仓库设置"), QStringLiteral("供货商管理"), QStringLiteral("库存盘点"),
        QStringLiteral("库存调拨"), QStringLiteral("采购退货"), QStringLiteral("退货出库"),
        QStringLiteral("顾客退货"), QStringLiteral("商品销售"), QStringLiteral("商品退货"),
        QStringLiteral("耗材领用"), QStringLiteral("礼品领用"), QStringLiteral("领用退货"),
        QStringLiteral("采购进货"), QStringLiteral("进销存初始化"), QStringLiteral("系统初始化"),
        QStringLiteral("系统设置"), QStringLiteral("进销存备份"), QStringLiteral("库存报警"),
        QStringLiteral("报表设计"), QStringLiteral("供货商往来帐务"),
        QStringLiteral("客户往来帐务"), QStringLiteral("当前库存"), QStringLiteral("采购查询"),
        QStringLiteral("进货查询"), QStringLiteral("销售查询"), QStringLiteral("出库查询"),
        QStringLiteral("领用查询"), QStringLiteral("报损报溢"), QStringLiteral("员工信息"),
        QStringLiteral("商品信息"), QStringLiteral("备份恢复"), QStringLiteral("营业分析"),
        QStringLiteral("出库分析"), QStringLiteral("商品销售统计"), QStringLiteral("商品销售排行"),
        QStringLiteral("业务员销售统计"), QStringLiteral("商品价格管理"), QStringLiteral("商品零售"),
        QStringLiteral("零售查询"), QStringLiteral("零售退货"), QStringLiteral("会员管理"),
        // These open no window either.
        QStringLiteral("一周工作安排"), QStringLiteral("个人周工作安排"),
        QStringLiteral("设备检定提醒"), QStringLiteral("资产校验"), QStringLiteral("装备校验"),
        QStringLiteral("设备校验"), QStringLiteral("需年审车本"), QStringLiteral("固定资产折旧"),
        QStringLiteral("资产折旧"), QStringLiteral("条码管理"), QStringLiteral("装备条码"),
        QStringLiteral("条码打印"), QStringLiteral("设备条码"), QStringLiteral("资产报表"),
        QStringLiteral("设备报表"), QStringLiteral("设备录入"), QStringLiteral("来访个人查询"),
    };
    return captions;
}

// Exact comparison over the whole list: a caption that still carries a hot key, such as
// "商品销售(&S)", is not found.
bool IsShopCaption(const QString &caption)
{
    return ShopCaptions().contains(caption);
}

QString ShopWindowFor(const QString &caption)
{
    using namespace WindowNames;
    // Several captions share one window, so the table is written by window and turned round into a
    // caption look-up. The lambda runs on the first call only.
    static const QHash<QString, QString> windows = [] {
        const struct {
            QStringList captions;
            QString entry;
        } table[] = {
            {{QStringLiteral("商品进库"), QStringLiteral("采购进货"), QStringLiteral("进货入库")},
             ShowPurchaseEntry},
            {{QStringLiteral("商品出库"), QStringLiteral("商品销售"), QStringLiteral("耗材领用"),
              QStringLiteral("礼品领用")},
             ShowSalesEntry},
            {{QStringLiteral("仓库管理"), QStringLiteral("仓库设置")}, ShowWarehouseList},
            {{QStringLiteral("供货商管理")}, ShowSupplierList},
            {{QStringLiteral("客户管理"), QStringLiteral("人员管理")}, ShowCustomers},
            {{QStringLiteral("供货商往来帐务")}, ShowSupplierLedger},
            {{QStringLiteral("客户往来帐务")}, ShowCustomerLedger},
            {{QStringLiteral("当前库存")}, ShowCurrentStock},
            {{QStringLiteral("采购查询"), QStringLiteral("进货查询")}, ShowPurchaseQuery},
            {{QStringLiteral("销售查询"), QStringLiteral("出库查询"), QStringLiteral("领用查询")},
             ShowSalesQuery},
            {{QStringLiteral("报损报溢")}, ShowLossOverflowBill},
            {{QStringLiteral("库存盘点")}, ShowStocktake},
            {{QStringLiteral("库存调拨")}, ShowStockTransfer},
            {{QStringLiteral("员工信息")}, ShowEmployees},
            {{QStringLiteral("商品信息")}, ShowGoodsList},
            {{QStringLiteral("采购退货"), QStringLiteral("退货出库")}, ShowPurchaseReturn},
            {{QStringLiteral("顾客退货"), QStringLiteral("商品退货"), QStringLiteral("领用退货")},
             ShowSalesReturn},
            {{QStringLiteral("进销存初始化"), QStringLiteral("系统初始化")}, ShowInitialise},
            {{QStringLiteral("库存报警")}, ShowStockAlarm},
            {{QStringLiteral("报表设计")}, ShowReportDesign},
            {{QStringLiteral("备份恢复")}, ShowBackupRestore},
            {{QStringLiteral("系统设置")}, ShowShopSettings},
            {{QStringLiteral("营业分析"), QStringLiteral("出库分析")}, ShowBusinessAnalysis},
            {{QStringLiteral("业务员销售统计")}, ShowSalespersonSales},
            {{QStringLiteral("商品销售统计")}, ShowGoodsSalesStats},
            {{QStringLiteral("商品销售排行")}, ShowGoodsSalesRanking},
            {{QStringLiteral("商品价格管理")}, ShowPriceManagement},
            {{QStringLiteral("商品零售")}, ShowPos},
            {{QStringLiteral("零售查询")}, ShowPosQuery},
            {{QStringLiteral("零售退货")}, ShowPosReturn},
            {{QStringLiteral("会员管理")}, ShowMembers},
        };
        QHash<QString, QString> map;
        // insert replaces an existing key, so a caption entered in two rows would silently open
        // the window of the later row.
        for (const auto &row : table)
            for (const QString &c : row.captions)
                map.insert(c, row.entry);
        return map;
    }();
    // A caption without a row gives an empty string. That is how callers tell the captions that
    // pass IsShopCaption but have no window, "人员动态" for example.
    return windows.value(caption);
}

// ---- texts ------------------------------------------------------------------------------------

QString StatisticsFilter(const QString &filter, const QString &deptCondition)
{
    const QString base = filter.trimmed();
    const QString dept = deptCondition.trimmed();
    // With one side empty the other is returned bare, without parentheses and without the syntax
    // check; with both empty the result is empty, meaning no restriction.
    if (dept.isEmpty() || base.isEmpty())
        return dept.isEmpty() ? base : dept;
    // A stored condition that is not one whole condition ("id=1) or (1=1") would reach past the
    // parentheses and every department's rows: the department condition alone is what is left.
    try {
        checkFilterSyntax(base);
    } catch (const DataSetError &) {
        return dept;
    }
    // The parentheses are needed because "and" binds tighter than "or": "a=1 or b=2" joined bare
    // with "c=3" would let through every row with a=1, whatever its department.
    return QLatin1Char('(') + base + QStringLiteral(") and (") + dept + QLatin1Char(')');
}

// Walks back from the end, adding up the GBK size of each character until the wanted bytes are
// reached. "商品统计" with 4 drops "计" (2), then "统" (4), and stops at "商品". When the count ends
// inside a character, that character goes as a whole: "A商" with 1 gives "A". Zero or a negative
// count leaves the text as it is.
QString CutTrailingBytes(const QString &text, int bytes)
{
    // Whole characters only: a Chinese character is two bytes and never cut in half.
    qsizetype end = text.size();
    int cut = 0;
    while (end > 0 && cut < bytes) {
        // A surrogate pair is one character in two QChars; it is measured and removed as a unit,
        // so the result never ends in half a pair.
        const qsizetype start = end >= 2 && text.at(end - 1).isLowSurrogate()
                                        && text.at(end - 2).isHighSurrogate()
                                    ? end - 2
                                    : end - 1;
        cut += Gbk::byteLength(text.mid(start, end - start));
        end = start;
    }
    return text.left(end);
}

QString StripHotKey(const QString &caption)
{
    // Only the two signs together mark a hot key: "文件(&F)" becomes "文件", while "报表(月)" stays
    // whole.
    const qsizetype at = caption.indexOf(QLatin1String("(&"));
    return at < 0 ? caption : caption.left(at);
}

QString OpeningWaitText(const QString &title, const QString &flag, bool fromTree)
{
    // The flag is read differently by origin: from the tree only "1" gets the table wording,
    // whereas elsewhere "0" gets it too. The two sets of texts also differ in their endings, so
    // they cannot be merged.
    if (fromTree) {
        return flag == u"1" ? QStringLiteral("正在加入") + title + QStringLiteral("表格信息,请稍等...")
                            : QStringLiteral("正在装入") + title + QStringLiteral("窗体资源,请稍等...");
    }
    const bool grid = flag == u"0" || flag == u"1";
    return (grid ? QStringLiteral("正在加入") : QStringLiteral("正在装入")) + title
           + QStringLiteral("，请稍等...");
}

// ---- external modules -------------------------------------------------------------------------

bool IsSoundFile(const QString &fileName)
{
    const QString lower = fileName.trimmed().toLower();
    for (const char *ext : {".mid", ".wav", ".mp3", ".rmi"})
        if (lower.endsWith(QLatin1String(ext)))
            return true;
    return false;
}

bool IsWebAddress(const QString &target)
{
    const QString lower = target.trimmed().toLower();
    for (const char *prefix : {"http://", "https://", "ftp://", "www."})
        if (lower.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

bool IsWebPage(const QString &target)
{
    const QString lower = target.trimmed().toLower();
    return IsWebAddress(target) || lower.endsWith(QLatin1String(".html"))
           || lower.endsWith(QLatin1String(".htm"));
}

ExternalTarget ResolveExternal(const QString &exeFileName)
{
    const QString stored = AppPaths::fromWindows(exeFileName.trimmed());
    ExternalTarget t;
    t.path = stored;
    // The program folder is put in front only when the file really exists there. Any other
    // relative name stays as stored, so a bare "calc.exe" is passed on unchanged.
    if (!stored.isEmpty() && QFileInfo(stored).isRelative()
        && QFileInfo::exists(AppPaths::path(stored)))
        t.path = AppPaths::path(stored);
    // With neither sign in the path, cut is -1: mid(0) then gives the whole path as the file name,
    // and the work folder stays empty. "tools/a.exe" splits into "a.exe" and "tools", without the
    // separator.
    const qsizetype cut = qMax(t.path.lastIndexOf(u'/'), t.path.lastIndexOf(u':'));
    t.fileName = t.path.mid(cut + 1);
    t.workDir = cut < 0 ? QString() : t.path.left(cut);
    return t;
}

QString NewDataWindowTable(const QString &table, const QString &alias,
                           const QString &programFolder)
{
    // The alias is only tested for being empty; its text does not enter the result. The folder
    // must stand at the very start here, and exactly its length is cut: "D:/app/" takes
    // "d:/APP/data/x.db" to "data/x.db". A folder given without its last separator leaves that
    // separator in front of the name.
    if (alias.isEmpty()) {
        if (!programFolder.isEmpty() && table.toUpper().startsWith(programFolder.toUpper()))
            return table.mid(programFolder.size());
        return table;
    }
    if (table.startsWith(QLatin1String("dbo.")))
        return table;
    // Both separators count, and a name without either is kept whole, since -1 + 1 starts at 0.
    const QString name = table.mid(qMax(table.lastIndexOf(u'/'), table.lastIndexOf(u'\\')) + 1);
    // The cut is at the first dot, not the last: "a.b.dbf" becomes "a".
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString NewTableWindowTable(const QString &table, const QString &programFolder)
{
    if (programFolder.isEmpty())
        return table;
    // Unlike NewDataWindowTable, the folder is looked for anywhere in the name, and its first
    // occurrence counts. An empty folder has to be answered before this, as it would match at 0.
    const qsizetype at = table.toUpper().indexOf(programFolder.toUpper());
    return at < 0 ? table : table.mid(at + programFolder.size());
}

// ---- the catalogue ----------------------------------------------------------------------------

bool ModuleTitleTaken(const QString &title)
{
    return FindModuleRow(title).has_value();
}

QString FreeModuleTitle(const QString &title)
{
    QString candidate = title;
    // Numbering starts at 2 and is always added to the original title: with "客户" and "客户2" taken
    // the answer is "客户3", not "客户23". Each try is one catalogue look-up, and the title found is
    // not reserved.
    for (int n = 2; ModuleTitleTaken(candidate); ++n)
        candidate = title + QString::number(n);
    return candidate;
}

QString GetNodeChildCode(int id)
{
    QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select * from usys_system  where id=:HostIndex"),
                               {{QStringLiteral(":HostIndex"), id}});
    return q.next() ? RowText(q.record(), QStringLiteral("child")) : QString();
}

QString RenameModule(int id, const QString &oldTitle, const QString &newTitle)
{
    // The tree row is found by id, but the other two renames are given the old title, so oldTitle
    // must be the title those rows carry now. Sharing one transaction keeps the three places from
    // ending up under different titles.
    return RunInTransaction(Db::shared(), [&] {
        RenameTreeNode(id, newTitle);
        RenameTableName(QStringLiteral("usys_dict"), oldTitle, newTitle);
        DesignStore::renameApplication(oldTitle, newTitle);
        // The empty string is the success answer; the lambda catches nothing, so an exception from
        // any step leaves it before this point.
        return QString();
    });
}
