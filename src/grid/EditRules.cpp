#include "grid/EditRules.h"

#include "core/ClassTree.h"
#include "core/DictLookup.h"
#include "core/DictRules.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/ImportExport.h"
#include "core/ModuleState.h"
#include "core/RecordAccess.h"
#include "core/RecordRoutines.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Transaction.h"
#include "platform/text/Clock.h"
#include "platform/text/Currency.h"
#include "platform/ui/Msg.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QSqlField>
#include <QSqlRecord>

#include <cmath>
#include <utility>

using EditRules::Host;

namespace {

const QString DateText = QStringLiteral("yyyy-MM-dd");
const QString TimeText = QStringLiteral("hh:mm:ss");

QString text(DataSet &ds, const QString &field) { return ds.fieldByName(field)->asString(); }

void setText(DataSet &ds, const QString &field, const QString &value)
{
    ds.fieldByName(field)->setAsString(value);
}

// Each computation of a module in its own guard: a field the set lacks skips it.
void guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
    }
}

// A text the computation reads: empty stops it.
QString needText(DataSet &ds, const QString &field)
{
    const QString v = text(ds, field).trimmed();
    if (v.isEmpty())
        throw DataSetError(QString());
    return v;
}

Currency money(DataSet &ds, const QString &field) { return ds.fieldByName(field)->asCurrency(); }

// The fields some modules compute before a post, by application title. A host mask says
// which window runs the entry.
struct ModuleRule {
    QString title;
    bool grid, form;
    void (*apply)(DataSet &ds);
};

void archiveClass(DataSet &ds)
{
    guarded([&] {
        setText(ds, QStringLiteral("类别号"),
                text(ds, QStringLiteral("分类号")) + text(ds, QStringLiteral("目录号"))
                    + QLatin1Char('-') + text(ds, QStringLiteral("案卷号")));
    });
}

void archiveFile(DataSet &ds)
{
    guarded([&] {
        QStringList parts;
        for (const char *f : {"全宗号", "馆室代码", "柜号", "盒号", "件(卷)号"})
            parts << text(ds, QString::fromUtf8(f));
        setText(ds, QStringLiteral("归档号"), parts.join(QLatin1Char('-')));
    });
}

void customerFees(DataSet &ds)
{
    guarded([&] {
        const QString contract = text(ds, QStringLiteral("合同编号"));
        const qint64 more = GetContractRecord(QStringLiteral("合同续款"), contract);
        const qint64 paid = GetContractRecord(QStringLiteral("合同支付款"), contract);
        ds.fieldByName(QStringLiteral("续交费用"))->setValue(more);
        ds.fieldByName(QStringLiteral("已付费用"))->setValue(paid);
        ds.fieldByName(QStringLiteral("剩余费用"))
            ->setAsCurrency(money(ds, QStringLiteral("预交费用"))
                            + Currency::fromRaw(more * Currency::Scale)
                            - Currency::fromRaw(paid * Currency::Scale));
    });
}

void contractAmount(DataSet &ds)
{
    guarded([&] {
        const double amount = ds.fieldByName(QStringLiteral("投资概算"))->asFloat()
                              * ds.fieldByName(QStringLiteral("监理费率"))->asFloat() / 100.0;
        ds.fieldByName(QStringLiteral("合同金额"))->setAsFloat(amount);
        if (amount != 0) {
            const qint64 charged = SumContractCharges(text(ds, QStringLiteral("合同号")));
            ds.fieldByName(QStringLiteral("完成收费比率"))->setAsFloat(charged / amount * 100.0);
        }
    });
}

void hospitalDays(DataSet &ds)
{
    guarded([&] {
        Field *in = ds.fieldByName(QStringLiteral("入院时间"));
        Field *out = ds.fieldByName(QStringLiteral("出院时间"));
        Field *days = ds.fieldByName(QStringLiteral("住院天数"));
        if (in->isNull() || out->isNull() || in->asString().isEmpty()
            || out->asString().isEmpty())
            days->clear();
        else
            days->setValue(in->asDate().daysTo(out->asDate()));
    });
}

void outStock(DataSet &ds)
{
    guarded([&] {
        const QString bill = text(ds, QStringLiteral("出库单号"));
        ds.fieldByName(QStringLiteral("数量"))
            ->setValue(SumOutStockDetail(QStringLiteral("出库数量"), bill));
        ds.fieldByName(QStringLiteral("合计"))->setValue(SumOutStockDetail(QStringLiteral("金额"), bill));
    });
}

void capitalAmount(DataSet &ds)
{
    guarded([&] {
        setText(ds, QStringLiteral("大写"), MoneyToChinese(needText(ds, QStringLiteral("合计"))));
    });
}

void caseVisits(DataSet &ds)
{
    guarded([&] {
        const QString caseNo = needText(ds, QStringLiteral("案件编号"));
        ds.fieldByName(QStringLiteral("总来访人次"))
            ->setValue(ds.fieldByName(QStringLiteral("来访人数"))->asInteger()
                       + SumCaseVisits(caseNo));
    });
    guarded([&] {
        const QString caseNo = needText(ds, QStringLiteral("案件编号"));
        setText(ds, QStringLiteral("是否完结"), GetCaseState(QStringLiteral("案件办理过程"), caseNo));
        setText(ds, QStringLiteral("是否重访"), HasCaseRecords(QStringLiteral("重访信息"), caseNo));
    });
}

void letterState(DataSet &ds)
{
    guarded([&] {
        setText(ds, QStringLiteral("是否完结"),
                GetCaseState(QStringLiteral("信件办理过程"), needText(ds, QStringLiteral("案件编号"))));
    });
}

void payroll(DataSet &ds)
{
    guarded([&] {
        Currency j = money(ds, QStringLiteral("应发合计"));
        for (const char *f : {"基本养老险", "补储保险", "失业保险", "住房公积", "基本医疗",
                              "大额医疗", "独子费"})
            j -= money(ds, QString::fromUtf8(f));
        j -= Currency(1600);
        ds.fieldByName(QStringLiteral("代扣税"))
            ->setAsCurrency(Currency::fromRaw(EditRules::PayrollTax(j.raw())));
    });
}

const QList<ModuleRule> &moduleRules()
{
    static const QList<ModuleRule> rules = {
        {QStringLiteral("案卷内容"), true, true, archiveClass},
        {QStringLiteral("案卷录入"), false, true, archiveFile},
        {QStringLiteral("客户资料"), true, false, customerFees},
        {QStringLiteral("合同信息"), true, true, contractAmount},
        {QStringLiteral("住院档案"), true, false, hospitalDays},
        {QStringLiteral("出库登记"), true, false, outStock},
        {QStringLiteral("业务办理凭证"), true, false, capitalAmount},
        {QStringLiteral("合同解除清算凭证"), true, false, capitalAmount},
        {QStringLiteral("钟点服务派工单"), true, false, capitalAmount},
        {QStringLiteral("来访登记"), true, false, caseVisits},
        {QStringLiteral("案件办理"), true, false, caseVisits},
        {QStringLiteral("来信登记"), true, false, letterState},
        {QStringLiteral("CR221工资表"), true, false, payroll},
    };
    return rules;
}

bool isStringKind(FieldKind k) { return k == FieldKind::String || k == FieldKind::WideString; }

} // namespace

qint64 EditRules::PayrollTax(qint64 taxable)
{
    // Rate in percent and quick deduction in yuan of each bracket, by its upper bound; the
    // lowest bracket meets the next one at 500 (25 yuan).
    const qint64 yuan = Currency::Scale;
    if (taxable <= 0)
        return 0;
    if (taxable <= 500 * yuan)
        return taxable * 5 / 100;
    if (taxable <= 2000 * yuan)
        return taxable * 10 / 100 - 25 * yuan;
    if (taxable <= 5000 * yuan)
        return taxable * 15 / 100 - 125 * yuan;
    return taxable * 20 / 100 - 375 * yuan;
}

QString EditRules::FieldRefusal(const QString &caption)
{
    return QStringLiteral("您没有修改【") + caption + QStringLiteral("】字段的权限!");
}

QString EditRules::RightRefusal(bool TAppRights::*right, const QString &deed)
{
    const QString kind = right == &TAppRights::addRight ? QStringLiteral("添加")
        : right == &TAppRights::deleteRight             ? QStringLiteral("删除")
                                                        : QStringLiteral("修改");
    const QString done = deed.isEmpty() ? kind + QStringLiteral("记录") : deed;
    return QStringLiteral("您没有") + kind + QStringLiteral("记录的权限，不能") + done + u'!';
}

// ---- attaching ------------------------------------------------------------------------------

void RecordRules::refreshFor(const std::function<void()> &refresh)
{
    // A command over the whole set runs three events a row, and the window's lists do not
    // change between its rows.
    if (refresh && !(m_batches > 0 && m_refreshedInBatch)) {
        refresh();
        m_refreshedInBatch = m_batches > 0;
    }
}

void RecordRules::attach(DataSet &dataSet, std::function<void()> refresh)
{
    const auto with = [this, refresh](void (RecordRules::*step)(DataSet &)) {
        return [this, refresh, step](DataSet &ds) {
            refreshFor(refresh);
            (this->*step)(ds);
        };
    };
    dataSet.BeforeInsert = with(&RecordRules::beforeInsert);
    dataSet.OnNewRecord = with(&RecordRules::newRecord);
    dataSet.BeforeEdit = with(&RecordRules::beforeEdit);
    dataSet.AfterEdit = with(&RecordRules::afterEdit);
    dataSet.BeforePost = with(&RecordRules::beforePost);
    dataSet.BeforeDelete = with(&RecordRules::beforeDelete);
    dataSet.WriteHook = [this, &dataSet](const std::function<void()> &write) {
        runWrite(dataSet, write);
    };
    installChecks(dataSet, refresh, false);
}

void RecordRules::guardRights(DataSet &dataSet, std::function<void()> refresh)
{
    installChecks(dataSet, refresh, true);
}

void RecordRules::installChecks(DataSet &dataSet, const std::function<void()> &refresh,
                                bool lines)
{
    using Check = std::function<void(DataSet &)>;
    const auto check = [this, refresh](Check step) -> DataSet::Event {
        return [this, refresh, step = std::move(step)](DataSet &ds) {
            refreshFor(refresh);
            step(ds);
        };
    };
    DataSet::WriteChecks &c = dataSet.Checks;
    c.BeforeInsert = check([this](DataSet &) { refuseWithout(&TAppRights::addRight); });
    c.OnNewRecord = check([this](DataSet &) {
        if (lacks(&TAppRights::addRight))
            DataSet::abort();
    });
    c.BeforeEdit = check([this](DataSet &) {
        // Raised, as for the application's own records: the cell's commit shows it once.
        if (lacks(&TAppRights::updateRight))
            throw DataSetError(EditRules::RightRefusal(&TAppRights::updateRight));
    });
    c.BeforePost = check([this](DataSet &ds) {
        refuseWithout(ds.state() == DataSetState::Insert ? &TAppRights::addRight
                                                         : &TAppRights::updateRight);
    });
    if (lines)
        c.BeforeDelete = check([this](DataSet &ds) { beforeDelete(ds); });
    else
        c.BeforeDelete = check([this](DataSet &) { refuseWithout(&TAppRights::deleteRight); });
    c.BeforeWriteRows = [this, refresh, lines](DataSet &ds, const QStringList &fields) {
        refreshFor(refresh);
        const auto refuse = [this](bool TAppRights::*right) {
            if (lacks(right))
                throw DataSetError(EditRules::RightRefusal(right));
        };
        if (fields.isEmpty()) {
            refuse(&TAppRights::deleteRight);
            return;
        }
        // The field rights name the application's own fields, not those of its lines.
        if (lines) {
            refuse(&TAppRights::updateRight);
            return;
        }
        const QString refusal = rewriteRefusal(ds, fields);
        if (!refusal.isEmpty())
            throw DataSetError(refusal);
    };
}

QString RecordRules::rewriteRefusal(const DataSet &ds, const QStringList &fields,
                                    const QString &deed) const
{
    if (lacks(&TAppRights::updateRight))
        return EditRules::RightRefusal(&TAppRights::updateRight, deed);
    if (context.userLevel == 0 || context.noSystemTables)
        return {};
    for (const QString &name : fields) {
        if (context.fields.canWrite(name))
            continue;
        const Field *f = ds.findField(name);
        return EditRules::FieldRefusal(f ? f->DisplayLabel() : name);
    }
    return {};
}

void RecordRules::holdClosedFields(const DataSet &ds)
{
    m_closedValues.clear();
    m_closedOf = &ds;
    if (!context.fields.restricted() || context.userLevel == 0 || context.noSystemTables)
        return;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field *f = ds.field(i);
        if (!f->calculated() && !context.fields.canWrite(f->fieldName()))
            m_closedValues.insert(f->fieldName(), f->value());
    }
}

void RecordRules::keepClosedFields(DataSet &ds)
{
    if (m_closedOf != &ds)
        return;
    for (auto it = m_closedValues.cbegin(); it != m_closedValues.cend(); ++it) {
        try {
            Field *f = ds.findField(it.key());
            if (!f || f->value() == it.value())
                continue;
            // A number the rules gave, taken again since another user stored it: the next
            // one, so that it stays unique.
            const QString held = f->asString();
            if ((m_sequenceGiven.contains(it.key()) && m_sequenceGiven.value(it.key()) == held)
                || (m_autoGiven.contains(it.key()) && m_autoGiven.value(it.key()).number == held))
                continue;
            f->setValue(it.value());
        } catch (const DbError &) {
        }
    }
}

// ---- the six handlers ----------------------------------------------------------------------

// The rights are checked here, in the events every route to the rows passes (the grid window's
// commands, the main window's bar, keys, the data form), not only by the commands that know
// of them. Imports and batch commands skip the dictionary's rules, never the rights.
bool RecordRules::lacks(bool TAppRights::*right) const
{
    return context.userLevel != 0 && !context.noSystemTables && !(context.rights.*right);
}

TreePlace RecordRules::treePlace() const
{
    return context.treePlace ? context.treePlace() : TreePlace::NoTree;
}

void RecordRules::refuseWithout(bool TAppRights::*right) const
{
    if (!lacks(right))
        return;
    Msg::error(EditRules::RightRefusal(right));
    DataSet::abort();
}

void RecordRules::beforeInsert(DataSet &ds)
{
    refuseWithout(&TAppRights::addRight);
    const bool grid = context.host == Host::Grid;
    if (grid && SkipEditRules)
        return;
    InsertClassValue.clear();
    for (const QString &name : {QStringLiteral("分类"), QStringLiteral("类别")}) {
        if (Field *f = ds.findField(name)) {
            InsertClassValue = f->asString();
            ClassFieldName = name;
            break;
        }
    }
    if (ClassFieldName.isEmpty())
        return;
    // Under the tree's root the record belongs to no category, whichever record is current:
    // its numbers count over the whole table.
    if (treePlace() == TreePlace::Root) {
        InsertClassValue.clear();
        ClassFieldValue.clear();
        return;
    }
    if (!grid) {
        ClassFieldValue = text(ds, ClassFieldName);
        return;
    }
    try {
        ClassFieldValue = text(ds, ClassFieldName);
    } catch (...) {
    }
}

void RecordRules::newRecord(DataSet &ds)
{
    const bool grid = context.host == Host::Grid;
    if (lacks(&TAppRights::addRight))
        DataSet::abort();
    // What the record holds once it is set up is what it keeps in the fields the user may not
    // write: a copy or a carried value does not reach them.
    const auto hold = qScopeGuard([this, &ds] { holdClosedFields(ds); });
    // Only the numbers given to this record are claimed when it is saved.
    m_sequenceGiven.clear();
    m_autoGiven.clear();
    if (grid && SkipEditRules)
        return;
    UniqueValuesAtEdit.clear();

    // Beside a class tree the tree alone says where the record belongs (below).
    if (!ClassFieldName.isEmpty() && !ClassFieldValue.isEmpty()
        && treePlace() == TreePlace::NoTree)
        guarded([&] { setText(ds, ClassFieldName, ClassFieldValue); });

    autoNumbers(ds);
    try {
        applyDefaults(ds, true);
    } catch (...) {
    }
    sequenceNumbers(ds);
    // A record added under one value of the tree belongs there, whatever the field's default:
    // otherwise it would leave the view it was added to.
    const QString tree = context.treeFilter ? context.treeFilter() : QString();
    const QString upper = tree.toUpper();
    if (!tree.isEmpty() && !upper.contains(QLatin1String(" OR "))
        && !upper.contains(QLatin1String(" AND "))) {
        guarded([&] {
            QString name, value;
            SplitNameValue(tree, name, value);
            setText(ds, name, value);
        });
    }

    QString filter = ds.Filter();
    if (grid) {
        if (filter.contains(context.openFilter) && !context.appFilter.isEmpty())
            filter.remove(context.appFilter);
        filter = filter.trimmed();
        if (filter.startsWith(QLatin1String("and"), Qt::CaseInsensitive))
            filter = filter.mid(3).trimmed();
    }
    if (!filter.trimmed().isEmpty())
        BuildKeyWhere(filter, ds);
}

void RecordRules::autoNumbers(DataSet &ds)
{
    const QDateTime now = Clock::now();
    Db::Connection &connection = ds.connection() ? *ds.connection() : Db::shared();
    for (const QString &name : std::as_const(lists.autoAdd)) {
        guarded([&] {
            Field *f = ds.fieldByName(name);
            switch (f->kind()) {
            case FieldKind::Date:
            case FieldKind::DateTime:
                f->setAsString(now.date().toString(DateText));
                return;
            case FieldKind::Time:
                f->setAsString(now.time().toString(TimeText));
                return;
            default:
                break;
            }
            QString classValue = InsertClassValue;
            QString next;
            try {
                next = nextAutoNumber(*f, classValue, connection);
            } catch (...) {
                classValue = ClassFieldValue;
                next = nextAutoNumber(*f, classValue, connection);
            }
            if (next.isEmpty()) {
                if (!f->asString().isEmpty())
                    return;
                next = QStringLiteral("1");
            }
            f->setAsString(next);
            m_autoGiven.insert(name, {f->asString(), classValue});
        });
    }
}

QString RecordRules::nextAutoNumber(const Field &field, const QString &classValue,
                                    Db::Connection &connection)
{
    const QString name = field.fieldName();
    const QString m = MaxNumberInScope(
        context.table, name,
        {ClassFieldName, classValue, context.deptFilter, !field.isNumeric()}, connection);
    if (m.isEmpty())
        return QString();
    if (context.caption == QStringLiteral("设备故障事故") && name == QStringLiteral("序号"))
        return NextDailySerial(QStringLiteral("设备故障事故"));
    if (context.host == Host::Grid && context.caption == QStringLiteral("来访登记")
        && name == QStringLiteral("案件编号"))
        return NextCaseNumber(QStringLiteral("来访登记"));
    return NextNumberAfter(m);
}

QList<std::pair<QString, RecordRules::AutoGiven>> RecordRules::heldAutoNumbers(DataSet &ds) const
{
    QList<std::pair<QString, AutoGiven>> held;
    const Field *cls = ClassFieldName.isEmpty() ? nullptr : ds.findField(ClassFieldName);
    for (auto it = m_autoGiven.cbegin(); it != m_autoGiven.cend(); ++it) {
        const Field *f = ds.findField(it.key());
        // A number the user typed over the given one is his to keep.
        if (!f || f->asString() != it.value().number)
            continue;
        held.append({it.key(), {it.value().number, cls ? cls->asString() : it.value().classValue}});
    }
    return held;
}

// Another user may have stored the automatic number shown while this record was typed: the
// record shows the next one before the checks (a unique number would otherwise be refused);
// the save takes it again under its lock.
void RecordRules::retakeAutoNumbers(DataSet &ds)
{
    Db::Connection &connection = ds.connection() ? *ds.connection() : Db::shared();
    for (const auto &[name, given] : heldAutoNumbers(ds))
        claimAutoNumber(ds, name, given, connection);
}

void RecordRules::claimAutoNumber(DataSet &ds, const QString &name, const AutoGiven &given,
                                  Db::Connection &connection)
{
    Field *f = ds.fieldByName(name);
    const NumberScope scope{ClassFieldName, given.classValue, context.deptFilter,
                            !f->isNumeric()};
    const QString claimed =
        ClaimAutoNumber(context.table, name, given.number, scope, connection,
                        [&] { return nextAutoNumber(*f, given.classValue, connection); });
    if (claimed.isEmpty() || claimed == given.number)
        return;
    f->setAsString(claimed);
    m_autoGiven.insert(name, {f->asString(), given.classValue});
}

void RecordRules::applyDefaults(DataSet &ds, bool dateCodes)
{
    const QDateTime now = Clock::now();
    const QDate today = now.date();
    for (qsizetype i = 0; i + 1 < lists.defaults.size(); i += 2) {
        const QString &name = lists.defaults.at(i);
        const QString &def = lists.defaults.at(i + 1);
        Field *f = ds.fieldByName(name);
        if (!dateCodes && !f->asString().isEmpty())
            continue;
        const QString key = def.toUpper();
        QString value;
        if (key == QLatin1String("TIME"))
            value = now.time().toString(TimeText);
        else if (key == QLatin1String("DATETIME"))
            value = now.toString(DateText + QLatin1Char(' ') + TimeText);
        else if (key == QLatin1String("DATE"))
            value = dateCodes && lists.autoAdd.contains(name) ? NextDateCode(name, context.table)
                                                              : today.toString(DateText);
        else if (key == QLatin1String("YEAR"))
            value = QString::number(today.year());
        else if (key == QLatin1String("MONTH"))
            value = QString::number(today.month());
        else if (key == QLatin1String("DAY"))
            value = QString::number(today.day());
        else if (key == QLatin1String("WEEK"))
            value = WeekDayNames.value(today.dayOfWeek() % 7);
        else
            value = def;
        f->setAsString(value);
    }
}

void RecordRules::beforeEdit(DataSet &ds)
{
    // Raised rather than shown: typing into a grid cell starts an edit at every key, and the
    // cell's commit, like every other caller, shows the set's error once.
    if (lacks(&TAppRights::updateRight))
        throw DataSetError(EditRules::RightRefusal(&TAppRights::updateRight));
    holdClosedFields(ds);
    UniqueValuesAtEdit.clear();
    for (const QString &name : std::as_const(lists.unique)) {
        if (context.host == Host::DataForm) {
            UniqueValuesAtEdit << text(ds, name);
            continue;
        }
        try {
            UniqueValuesAtEdit << text(ds, name);
        } catch (...) {
            break;
        }
    }
}

void RecordRules::afterEdit(DataSet &ds)
{
    if (context.host == Host::Grid && context.noSystemTables)
        return;
    // A command over many records changes only the fields it is about: the defaults fill
    // the record a user edits himself, where he sees them before saving.
    if (m_batches > 0 || GridBatchRunning)
        return;
    applyDefaults(ds, false);
}

void RecordRules::beforePost(DataSet &ds)
{
    m_pending = {};
    refuseWithout(ds.state() == DataSetState::Insert ? &TAppRights::addRight
                                                     : &TAppRights::updateRight);
    // Last of all, whatever the steps below computed: a field the user may not write is
    // stored as it was.
    const auto keep = qScopeGuard([this, &ds] { keepClosedFields(ds); });
    const bool grid = context.host == Host::Grid;
    if (grid && (SkipEditRules || SpecialViewMode || context.noSystemTables))
        return;
    // A record typed, edited or replaced by a user kept to his department stays in it (an
    // empty department becomes his); the imports keep to it on their own.
    if (DepartmentGate gate{context.deptField, context.department}; !gate.admit(ds)) {
        Msg::error(QStringLiteral("【") + context.deptField
                   + QStringLiteral("】字段只能填写本部门“") + context.department
                   + QStringLiteral("”,请检查!"));
        DataSet::abort();
    }

    if (ds.state() == DataSetState::Insert) {
        retakeSequenceNumbers(ds);
        guarded([&] { retakeAutoNumbers(ds); });
        for (const QString &name : std::as_const(lists.autoAdd)) {
            guarded([&] {
                Field *f = ds.fieldByName(name);
                if (!isStringKind(f->kind()))
                    return;
                Field *cls = ClassFieldName.isEmpty() ? nullptr : ds.findField(ClassFieldName);
                const QString host = cls ? cls->asString() : ClassFieldValue;
                const QString m =
                    GetMaxValue(ClassFieldName, context.table, name, host, context.deptFilter);
                if (m.isEmpty() && f->asString().isEmpty()) {
                    f->setAsString(QStringLiteral("1"));
                    m_autoGiven.insert(name, {f->asString(), host});
                }
            });
        }
    }
    if (!checkRequired(ds, true) || !checkUnique(ds))
        DataSet::abort();
    if (grid && !checkRequired(ds, false))
        DataSet::abort();
    if (!checkNotNull(ds))
        DataSet::abort();
    parameterSql(ds);
    serialDefaults(ds);
    moduleFields(ds);
    if (context.source) {
        guarded([&] { FillFromIdNumber(context.source); });
        if (!grid)
            guarded([&] { FillAgeFields(context.source); });
    }
}

bool RecordRules::checkRequired(DataSet &ds, bool guarded)
{
    for (qsizetype n = 0; n < lists.required.size(); ++n) {
        const QString &name = lists.required.at(n);
        Field *f = guarded ? ds.findField(name) : ds.fieldByName(name);
        if (!f)
            return true;
        if (!f->asString().isEmpty())
            continue;
        const QString caption = lists.requiredCaptions.value(n, name);
        if (caption != name)
            Msg::warning(name + u'(' + caption + QStringLiteral(")字段不能为空,请检查!"));
        else
            Msg::error(QStringLiteral("【") + caption + QStringLiteral("】字段不能为空,请检查!"));
        return false;
    }
    return true;
}

bool RecordRules::checkUnique(DataSet &ds)
{
    const bool inserting = ds.state() == DataSetState::Insert;
    for (qsizetype i = 0; i < lists.unique.size(); ++i) {
        const QString &name = lists.unique.at(i);
        Field *f = ds.findField(name);
        if (!f)
            continue;
        const QString v = f->asString();
        if (RecordExists(context.table, name, v))   // true: no row holds it
            continue;
        // An edited record may keep the value it had when the edit began; an inserted one
        // never passes with a stored value, whatever an earlier edit left in the list.
        if (!inserting && i < UniqueValuesAtEdit.size() && UniqueValuesAtEdit.at(i) == v)
            continue;
        Msg::error(QStringLiteral("【") + name + QStringLiteral("】字段内容不能重复,请检查!"));
        return false;
    }
    return true;
}

void RecordRules::parameterSql(DataSet &ds)
{
    const bool form = context.host == Host::DataForm;
    QString hint = context.app.ddlHint;
    if (hint.isEmpty())
        hint = QStringLiteral("记录更新成功!");
    const QString sql = context.app.ddlSql;
    if (sql.isEmpty())
        return;
    if ((form ? sql.trimmed() : sql).compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0) {
        Msg::info(form ? hint.trimmed() : hint);
        return;
    }
    Pending p;
    p.sql = sql;
    p.hint = hint;
    try {
        GetSqlParamNames(sql, p.names);
        for (const QString &name : std::as_const(p.names)) {
            Field *f = ds.findField(name);
            QString v = f ? f->asString() : QString();
            if (context.caption == QStringLiteral("设备维修") && v == QStringLiteral("维修完成"))
                v = QStringLiteral("使用");
            p.values << v;
        }
    } catch (...) {
        return;   // a statement that cannot be prepared runs nothing and shows no hint
    }
    m_pending = p;
}

void RecordRules::runWrite(DataSet &ds, const std::function<void()> &write)
{
    const Pending p = std::exchange(m_pending, {});
    // The numbers given when the record was added that it still holds (the user typed none of
    // his own): taken again inside the save, under the lock.
    QList<std::pair<QString, QString>> claims;
    if (ds.state() == DataSetState::Insert) {
        for (auto it = m_sequenceGiven.cbegin(); it != m_sequenceGiven.cend(); ++it) {
            const Field *f = ds.findField(it.key());
            if (f && f->asString() == it.value())
                claims.append({it.key(), it.value()});
        }
    }
    const bool autoClaims = ds.state() == DataSetState::Insert && !heldAutoNumbers(ds).isEmpty();
    if (p.sql.isEmpty() && claims.isEmpty() && !autoClaims) {
        write();
        m_sequenceGiven.clear();
        m_autoGiven.clear();
        return;
    }
    // The statement, the numbers and the row are one save: a row that cannot be written takes
    // the statement's changes back with it, and no other save of the table stores a number
    // between its check and its row.
    Db::Connection &connection = ds.connection() ? *ds.connection() : Db::shared();
    Transaction save(connection);
    if (!claims.isEmpty() || autoClaims) {
        if (!save.isActive())
            throw DataSetError(save.error());
        try {
            for (const auto &[field, number] : std::as_const(claims)) {
                const QString claimed =
                    ClaimSequenceNumber(context.table, field, number, connection);
                if (claimed != number) {
                    Field *f = ds.fieldByName(field);
                    f->setAsString(claimed);
                    // A save that fails after all claims it again when the user retries.
                    m_sequenceGiven.insert(field, f->asString());
                }
            }
            // Read after the sequence numbers: a field both gave is claimed once.
            for (const auto &[field, given] : heldAutoNumbers(ds))
                claimAutoNumber(ds, field, given, connection);
        } catch (const DataSetError &) {
            throw;
        } catch (const DbError &e) {
            throw DataSetError(e.message(), e.failure());
        }
    }
    if (p.sql.isEmpty()) {
        write();
        if (!save.commit())
            throw DataSetError(save.error());
        m_sequenceGiven.clear();
        m_autoGiven.clear();
        return;
    }
    bool ran = false;
    {
        // Its own savepoint: a failed statement leaves the save usable (PostgreSQL).
        Transaction statement;
        try {
            ran = statement.isActive() && ExecParamSql(p.sql, p.names, p.values);
        } catch (...) {
            ran = false;
        }
        if (ran)
            ran = statement.commit();
    }
    write();
    if (save.isActive() && !save.commit())
        throw DataSetError(save.error());
    m_sequenceGiven.clear();
    m_autoGiven.clear();
    if (ran)
        Msg::info(p.hint);
}

// Follows afterEdit and beforePost for an edited record in the grid during a batch (which
// takes the person-field routines out): keep the two in step.
bool RecordRules::editsRunNoRule() const
{
    if (context.host != Host::Grid)
        return false;
    if (context.noSystemTables)
        return true;
    if (context.userLevel != 0 && !context.rights.updateRight)
        return false;
    if (SkipEditRules || SpecialViewMode)
        return true;
    if (!context.deptField.isEmpty() || !lists.required.isEmpty() || !lists.unique.isEmpty()
        || !context.app.ddlSql.isEmpty())
        return false;
    for (const ModuleRule &r : moduleRules()) {
        if (r.grid && r.title == context.app.title)
            return false;
    }
    QStringList serial;
    try {
        GetSerialDefaults(context.app.title, context.app.fieldList, serial);
    } catch (...) {
        return false;
    }
    return serial.isEmpty();
}

RecordRules::Batch::Batch(RecordRules &rules) : m_rules(rules)
{
    if (m_rules.m_batches++ == 0)
        m_rules.m_refreshedInBatch = false;
}

RecordRules::Batch::~Batch()
{
    if (--m_rules.m_batches == 0) {
        m_rules.m_serials = {};
        m_rules.m_refreshedInBatch = false;
    }
}

RecordRules::SerialCache RecordRules::serials()
{
    SerialCache &cache = m_serials;
    if (m_batches > 0 && cache.valid && cache.title == context.app.title
        && cache.fieldList == context.app.fieldList)
        return cache;
    SerialCache read{true, context.app.title, context.app.fieldList, {}, {}};
    GetSerialDefaults(context.app.title, context.app.fieldList, read.fields, &read.sequences);
    if (m_batches > 0)
        cache = read;
    return read;
}

void RecordRules::serialDefaults(DataSet &ds)
{
    const SerialCache defaults = serials();
    for (const QString &name : std::as_const(defaults.fields)) {
        // A sequence number was given when the record was added and stays what it is.
        if (defaults.sequences.contains(name))
            continue;
        guarded([&] {
            const int index = ds.fieldIndex(name);
            if (index < 0 || ds.currentRow() < 0)
                return;
            ds.field(index)->setAsString(ds.cellText(ds.currentRow(), index));
        });
    }
}

void RecordRules::sequenceNumbers(DataSet &ds)
{
    m_sequenceGiven.clear();
    Db::Connection &connection = ds.connection() ? *ds.connection() : Db::shared();
    for (const QString &name : serials().sequences) {
        Field *f = ds.findField(name);
        if (!f || !f->asString().isEmpty())
            continue;
        try {
            const QString next = NextSequenceNumber(context.table, name, connection);
            f->setAsString(next);
            m_sequenceGiven.insert(name, f->asString());
        } catch (const std::exception &) {
            // Left empty: the save names the field if the table needs it.
        }
    }
}

// Another user may have stored the number shown while this record was typed: the record then
// shows the next free one before the checks, unless the user wrote a number of his own. The
// save takes it again under its lock.
void RecordRules::retakeSequenceNumbers(DataSet &ds)
{
    Db::Connection &connection = ds.connection() ? *ds.connection() : Db::shared();
    for (const QString &name : m_sequenceGiven.keys()) {
        Field *f = ds.findField(name);
        const QString given = m_sequenceGiven.value(name);
        if (!f || f->asString() != given)
            continue;
        try {
            const QString next = ClaimSequenceNumber(context.table, name, given, connection);
            if (next != given) {
                f->setAsString(next);
                m_sequenceGiven.insert(name, f->asString());
            }
        } catch (const std::exception &) {
        }
    }
}

bool RecordRules::checkNotNull(DataSet &ds)
{
    const QString table = context.table;
    if (table.isEmpty())
        return true;
    if (!m_notNull.contains(table)) {
        QStringList names;
        const QSqlRecord record =
            (ds.connection() ? *ds.connection() : Db::shared()).db().record(table);
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField c = record.field(i);
            if (c.requiredStatus() == QSqlField::Required && !c.isAutoValue()
                && c.defaultValue().toString().isEmpty())
                names << c.name();
        }
        m_notNull.insert(table, names);
    }
    for (const QString &name : m_notNull.value(table)) {
        const Field *f = ds.findField(name);
        // A cleared text cell holds empty text, not NULL: the column would take it without a
        // word and keep a record without the value it may not lack.
        if (!f || f->kind() == FieldKind::AutoInc || !(f->isNull() || f->asString().isEmpty()))
            continue;
        QString caption = name;
        try {
            caption = GetFieldCaption(context.app.title, name);
        } catch (...) {
        }
        Msg::error(QStringLiteral("【") + caption + QStringLiteral("】字段不能为空,请检查!"));
        return false;
    }
    return true;
}

void RecordRules::moduleFields(DataSet &ds)
{
    const bool grid = context.host == Host::Grid;
    for (const ModuleRule &r : moduleRules()) {
        if (r.title == context.app.title && (grid ? r.grid : r.form))
            r.apply(ds);
    }
}

void RecordRules::beforeDelete(DataSet &)
{
    refuseWithout(&TAppRights::deleteRight);
    if (BatchDeleting)
        return;
    if (!Msg::confirm(QStringLiteral("确定要删除这条数据吗?")))
        DataSet::abort();
}
