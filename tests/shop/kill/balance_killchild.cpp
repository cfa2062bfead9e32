// Recomputes the bookkeeping application's running balance in a loop until it is killed,
// switching every received amount between 10 and 20 before each pass: the balance child of
// the kill test. Arguments: the library file and a seed (unused: the work is the same).
// Reports "pass" on its standard output after each pass.

#include "grid/RunningBalance.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "support/ChildReport.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    if (!Db::shared().open(Db::Target::library(args.at(1)))) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(args.at(1)));
        return 3;
    }
    for (int pass = 1;; ++pass) {
        try {
            Db::run(Db::shared(), QStringLiteral("update accounts set 收款金额 = ?"),
                    Db::positional({pass % 2 ? 20 : 10}));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "amounts: %s\n", qPrintable(Db::ErrorText(e)));
            return 4;
        }
        const QString error = RecomputeRunningBalance(Db::shared(), QStringLiteral("accounts"));
        if (!error.isEmpty()) {
            std::fprintf(stderr, "balance: %s\n", qPrintable(error));
            return 5;
        }
        ReportWorkDone("pass");
    }
}
