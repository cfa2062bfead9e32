/*
 * Tests the arithmetic evaluator that reads numbers, functions and field names from a text.
 * EvaluateExpression() turns a failure into 0 for the whole expression, while
 * EvaluateExpressionStrict() throws an EparserError with the reason; both sides are covered. Field
 * values come either from a lookup function, here recordFields(), or from the current record of a
 * DataSet. Further tests bound the nesting depth, survive a lookup that throws, and replay stored
 * fuzz inputs.
 */
#include "core/Eparser.h"
#include "platform/db/Connection.h"

#include "platform/db/DataSet.h"
#include "platform/text/Currency.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <cmath>

namespace {

// The record the expressions read: a name starting with x, y or z is a field like any other.
ExpressionFields recordFields()
{
    // The two kinds of "nothing" differ: an unknown name returns nullopt and fails the expression,
    // while kong is known but null and counts as 0.
    return [](const QString &name) -> std::optional<QVariant> {
        static const QVariantMap values = {
            {"xj", 12.5},
            {"yje", 100},
            {"zl", qint64(3)},
            {"kong", QVariant()},
            {"bz", QString("abc")},
            {"wb", QString(" 2.5 ")},
            {"单价", 10},
            {"成本", QString("6")},
            {"je", QVariant::fromValue(Currency::fromString("19.99"))},
            {"rq", QDate(2006, 3, 1)},
        };
        // The map's own lookup respects case, so the keys are compared one by one to let Xj find
        // xj.
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        }
        return std::nullopt;
    };
}

// Wraps the text in the given number of bracket pairs: nested(2, "1") gives ((1)).
QString nested(int depth, const QString &inner)
{
    return QString(depth, u'(') + inner + QString(depth, u')');
}

} // namespace

class TstEparser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void values_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<double>("expected");

        // Grouping and strength of the operators.
        QTest::newRow("minus groups left") << "10-4-3" << 3.0;
        QTest::newRow("divide groups left") << "100/10/2" << 5.0;
        // Grouped from the right it is 2^9 = 512; from the left it would be 8^2 = 64.
        QTest::newRow("power groups right") << "2^3^2" << 512.0;
        QTest::newRow("product before sum") << "2*3+4" << 10.0;
        QTest::newRow("parentheses") << "2*(3+4)" << 14.0;
        QTest::newRow("two groups") << "(1+2)*(3+4)-5" << 16.0;
        // The product level works from the left first: 2*3/4 = 1.5, then 1-1.5+5 = 4.5.
        QTest::newRow("mixed level") << "1-2*3/4+5" << 4.5;
        QTest::newRow("outer parentheses") << "((1+2)*3)" << 9.0;
        QTest::newRow("decimal point") << "0.5+.25" << 0.75;
        // Signs belong to numbers, also right after an operator.
        QTest::newRow("leading sign") << "-2*3" << -6.0;
        QTest::newRow("sign after operator") << "2*-3" << -6.0;
        // The first minus is the operator and the second belongs to the number: 2-(-3) = 5.
        QTest::newRow("minus minus") << "2--3" << 5.0;
        QTest::newRow("plus sign") << "+4/-2" << -2.0;
        QTest::newRow("sign inside parentheses") << "3*(-2+5)" << 9.0;
        QTest::newRow("negative power") << "2^-1" << 0.5;
        // Functions.
        QTest::newRow("sqrt") << "sqrt(16)" << 4.0;
        QTest::newRow("log is base 10") << "log(1000)" << 3.0;
        QTest::newRow("ln of exp") << "ln(exp(2))" << 2.0;
        QTest::newRow("sin cos") << "sin(0)+cos(0)" << 1.0;
        QTest::newRow("tan") << "tan(arctan(0.5))" << 0.5;
        QTest::newRow("arctan") << "arctan(1)*4" << M_PI;
        // With xj = 12.5 the argument is 25-9 = 16, so the result is 4*2 = 8.
        QTest::newRow("function of expression") << "sqrt(xj*2-9)*2" << 8.0;
        // Blanks and case.
        QTest::newRow("blanks") << "  2 * ( 3 + 4 ) " << 14.0;
        QTest::newRow("upper case") << "SQRT(16) + Xj" << 16.5;
        QTest::newRow("tab") << "1\t+\t1" << 2.0;
        // Powers: exact for a negative base and a whole exponent.
        QTest::newRow("negative base, even") << "(-2)^2" << 4.0;
        // Computing powers through a logarithm would fail for the negative base, although the
        // result is a plain -8.
        QTest::newRow("negative base, odd") << "(-2)^3" << -8.0;
        QTest::newRow("fractional power") << "2^0.5" << M_SQRT2;
        QTest::newRow("power of a field") << "xj^2" << 156.25;
        QTest::newRow("zero base") << "5+0^2" << 5.0;
        // Fields.
        QTest::newRow("field xj") << "xj" << 12.5;
        QTest::newRow("field yje") << "yje-xj" << 87.5;
        QTest::newRow("field starting with z") << "zl*2" << 6.0;
        QTest::newRow("null field reads 0") << "kong+1" << 1.0;
        // The stored text is " 2.5 ", so the blanks around the number must not matter.
        QTest::newRow("text holding a number") << "wb*2" << 5.0;
        // 成本 is stored as the text "6", which mixes with the number 10: (10-6)*2 = 8.
        QTest::newRow("Chinese names") << "(单价-成本)*2" << 8.0;
        QTest::newRow("money field") << "je*2" << 39.98;
        // Failures give 0 for the whole expression.
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blanks only") << "   " << 0.0;
        QTest::newRow("operator without operand") << "1+" << 0.0;
        QTest::newRow("unbalanced (") << "(1+2" << 0.0;
        QTest::newRow("unbalanced )") << "1+2)" << 0.0;
        QTest::newRow("empty parentheses") << "()" << 0.0;
        // Side by side does not mean multiplication, so neither this nor 2(3) has a value.
        QTest::newRow("parts side by side") << "(1)(2)" << 0.0;
        QTest::newRow("number before parentheses") << "2(3)" << 0.0;
        QTest::newRow("unknown function") << "foo(2)+1" << 0.0;
        // The result is 0 and not 1: the failed division voids the whole expression, including the
        // part before it.
        QTest::newRow("division by zero") << "1+7/0" << 0.0;
        QTest::newRow("zero by zero") << "0/0" << 0.0;
        QTest::newRow("sqrt of negative") << "1+sqrt(-1)" << 0.0;
        QTest::newRow("log of zero") << "log(0)" << 0.0;
        QTest::newRow("ln of negative") << "ln(-1)" << 0.0;
        QTest::newRow("fractional power of negative") << "(-8)^(1/3)" << 0.0;
        QTest::newRow("overflow") << "10^400" << 0.0;
        // Both terms overflow, and infinity minus infinity would be NaN; the caller must still get
        // 0.
        QTest::newRow("exp overflow") << "exp(1000)-exp(1000)" << 0.0;
        QTest::newRow("no such field") << "meiyou+1" << 0.0;
        QTest::newRow("text field") << "bz+1" << 0.0;
        QTest::newRow("date field") << "rq+1" << 0.0;
        QTest::newRow("single letter is a number") << "x+1" << 0.0;
        QTest::newRow("inf is no number") << "inf" << 0.0;
        QTest::newRow("nan is no number") << "nan+1" << 0.0;
        // A sign is part of a number only, so it cannot stand before a field name.
        QTest::newRow("sign before a name") << "-xj" << 0.0;
        QTest::newRow("double sign") << "--3" << 0.0;
        QTest::newRow("comma decimal") << "1,5" << 0.0;
        // Nesting: deep enough for any hand-written expression, bounded beyond.
        QTest::newRow("nested 60") << nested(60, "1+1") << 2.0;
        QTest::newRow("nested functions") << "sqrt(sqrt(sqrt(sqrt(65536))))" << 2.0;
        // Recursing once per bracket at this depth could exhaust the stack, so the evaluator has
        // to give up with 0 instead of crashing.
        QTest::newRow("nested 100000") << nested(100000, "1") << 0.0;
        QTest::newRow("open 100000") << QString(100000, u'(') << 0.0;
        QTest::newRow("functions 20000")
            << QString("sin(").repeated(20000) + "1" + QString(20000, u')') << 0.0;
        // Length is not depth: 20000 additions without brackets must still be worked out in full,
        // giving 20001.
        QTest::newRow("long sum") << QString("1+").repeated(20000) + "1" << 20001.0;
        // Power groups from the right, so a long chain tempts a parser to recurse once per
        // operator; it must still reach the value 1.
        QTest::newRow("long power") << QString("1^").repeated(20000) + "1" << 1.0;
    }
    void values()
    {
        QFETCH(QString, expression);
        QFETCH(double, expected);
        const double v = EvaluateExpression(expression, recordFields());
        // The tolerance is absolute up to 1 and relative above it: 1e-9 for an expected 0.5, about
        // 2e-5 for 20001. A NaN fails too, since comparing it gives false.
        QVERIFY2(std::abs(v - expected) <= 1e-9 * std::max(1.0, std::abs(expected)),
                 qPrintable(QString("%1 gave %2").arg(expression).arg(v, 0, 'g', 17)));
    }

    // The reasons of the language faults, with the normalised part they are about.
    void messages_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "syntax error";
        QTest::newRow("missing operand") << "2*" << "syntax error";
        QTest::newRow("missing )") << "2*(1+2" << "missing ')'";
        // Blanks are gone from the quoted part, and only the faulty piece is named, without the
        // leading 1+.
        QTest::newRow("side by side") << "1+(1) (2)" << "invalid operation (1)(2)";
        QTest::newRow("unknown function") << "Foo (2)" << "unknown function foo(2)";
    }
    void messages()
    {
        QFETCH(QString, expression);
        QFETCH(QString, message);
        try {
            // A call that returns normally runs into QFAIL; an exception of another type is not
            // caught here and fails the test as well.
            EvaluateExpressionStrict(expression, recordFields());
            QFAIL("no error");
        } catch (const EparserError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // Without any fields an expression of numbers still works; a name fails.
    void withoutFields()
    {
        QCOMPARE(EvaluateExpression("6*7", ExpressionFields()), 42.0);
        QCOMPARE(EvaluateExpression("xj", ExpressionFields()), 0.0);
        // The cast selects the data-set overload; a null data set then behaves like having no
        // fields.
        QCOMPARE(EvaluateExpression("xj", static_cast<DataSet *>(nullptr)), 0.0);
    }

    // A lookup that throws fails the evaluation instead of escaping.
    void failingLookup()
    {
        // The return type is spelled out because the body only throws and gives nothing to deduce
        // it from.
        const ExpressionFields broken = [](const QString &) -> std::optional<QVariant> {
            throw std::runtime_error("gone");
        };
        QCOMPARE(EvaluateExpression("xj+1", broken), 0.0);
    }

    // The data-set form reads the current record, names without regard to case; a calculated
    // field whose expression reads itself ends instead of recursing without bound.
    void currentRecordOfDataSet()
    {
        // Declared outside the inner block so that the connection is closed before the folder with
        // its database is deleted.
        QTemporaryDir dir;
        {
            Db::Connection conn("eparser");
            QVERIFY(conn.open(Db::Target::library(dir.filePath("t.db"), true)));
            QSqlQuery q(conn.db());
            QVERIFY(q.exec("create table xs (id integer primary key, XJ float, yje money, "
                           "bz varchar(10), kong float)"));
            QVERIFY(q.exec("insert into xs values (1, 2.5, 10, 'abc', null), "
                           "(2, 4, 30, '7', null)"));

            DataSet ds(conn);
            ds.setTableName("xs");
            // The field asks for its own value through the same data set, so without a guard each
            // evaluation would start another one.
            ds.addCalcField("lr", FieldKind::Float, [&ds](const RowView &) {
                return QVariant(EvaluateExpression("lr+1", &ds));
            });
            ds.open();
            // First record: 10 - 2.5*2 + 0 = 5, with the null kong counting as 0.
            QCOMPARE(EvaluateExpression("yje - XJ*2 + kong", &ds), 5.0);
            QCOMPARE(EvaluateExpression("bz", &ds), 0.0);
            QVERIFY(ds.next());
            // Second record: 30/4 + 7 = 14.5, where bz is the text '7' and now reads as a number.
            QCOMPARE(EvaluateExpression("yje/xj + bz", &ds), 14.5);
            // Only an end with a finite value is required; which number the self-reference yields
            // is left open.
            const double self = EvaluateExpression("lr", &ds);
            QVERIFY(std::isfinite(self));
            ds.close();
        }
    }

    // Every input the fuzz target once failed on evaluates without crashing or hanging.
    void fuzzRegressions()
    {
        // The folders are found through TIQ_SOURCE_DIR. When it is unset the path normally leads
        // nowhere, no file is read, and the final check on seen fails the test instead of letting
        // it pass empty.
        const QString root = qEnvironmentVariable("TIQ_SOURCE_DIR") + "/tests/fuzz/";
        int seen = 0;
        for (const QString folder : {"eparser-regressions", "eparser-seeds"}) {
            const QDir dir(root + folder);
            for (const QString &name : dir.entryList(QDir::Files)) {
                QFile f(dir.filePath(name));
                QVERIFY(f.open(QIODevice::ReadOnly));
                // fromUtf8() replaces invalid bytes, so any file content can be fed in.
                const double v =
                    EvaluateExpression(QString::fromUtf8(f.readAll()), recordFields());
                // The value itself does not matter, only that it is finite; the file name in the
                // message tells which input broke.
                QVERIFY2(std::isfinite(v), qPrintable(name));
                ++seen;
            }
        }
        QVERIFY(seen > 0);
    }
};

QTEST_GUILESS_MAIN(TstEparser)
#include "tst_eparser.moc"
