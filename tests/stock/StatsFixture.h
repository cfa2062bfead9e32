#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/text/Currency.h"
#include "support/TestDb.h"

#include <QDate>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>

// The bills and journal rows the statistics tests read, dated around Today (2007-01-05).
namespace StatsFixture {

inline const QDate Today(2007, 1, 5);

inline bool exec(const char *sql) { return TestDb::exec(QString::fromUtf8(sql)); }

// Purchases, returns, sales (one of the till on the last day with its time), losses and an
// overflow in both warehouses; a purchase of the year before; stock in the second warehouse
// beside the small shop's in the main one. Sales of 0.10, 0.20 and 0.70 add up to one yuan.
inline bool analysisBills()
{
    return exec("insert into jhd(id,ghs,jhrq,ck,jbr,czy,yfje,sfje) values"
                " ('CJ20070103001',1,'2007-01-03',1,1,'admin',500,300),"
                " ('CJ20070105001',2,'2007-01-05',2,1,'admin',1000,500),"
                " ('CJ20061231001',1,'2006-12-31',1,1,'admin',70,0)")
           && exec("insert into jhsp(jhid,spid,dj,sl,zje) values"
                   " ('CJ20070103001','0101001',50,10,500),"
                   " ('CJ20070105001','0201001',200,5,1000),"
                   " ('CJ20061231001','0101001',7,10,70)")
           && exec("insert into thd(id,ghs,thrq,ck,jbr,czy,yfje,sfje) values"
                   " ('CT20070105001',1,'2007-01-05',1,1,'admin',-100,-100)")
           && exec("insert into thsp(thid,spid,dj,sl,zje) values"
                   " ('CT20070105001','0101001',50,2,100)")
           && exec("insert into lsxsd(id,kh,ck,xsrq,jbr,zt,czy,yfje,sfje) values"
                   " ('XS20070105001',2,1,'2007-01-05 18:30:00',1,'pos','admin',0.1,0.1),"
                   " ('XS20070104001',2,1,'2007-01-04',1,null,'admin',0.2,0),"
                   " ('XS20070102001',1,2,'2007-01-02',1,null,'admin',0.7,0.7)")
           && exec("insert into lsxssp(xsid,spid,dj,sl,zje) values"
                   " ('XS20070105001','0101001',0.1,1,0.1),"
                   " ('XS20070104001','0101001',0.1,2,0.2),"
                   " ('XS20070102001','0201001',0.7,3,0.7)")
           && exec("insert into xsthd(id,kh,ck,xsrq,jbr,czy,yfje,sfje) values"
                   " ('XT20070105001',2,1,'2007-01-05',1,'admin',-0.1,-0.1)")
           && exec("insert into xsthsp(xsid,spid,sl,dj,zje) values"
                   " ('XT20070105001','0101001',1,0.1,0.1)")
           && exec("insert into bsd(id,jbr,ck,bsrq,czy) values"
                   " ('BS20070104001',1,1,'2007-01-04','admin')")
           && exec("insert into bssp(bsid,spid,sl,dj,zje) values"
                   " ('BS20070104001','0101001',2,20,40)")
           && exec("insert into byd(id,jbr,ck,byrq,czy) values"
                   " ('BY20070105001',1,2,'2007-01-05','admin')")
           && exec("insert into bysp(byid,spid,sl,dj,zje) values"
                   " ('BY20070105001','0301001',1,20,20)")
           && exec("insert into kc(spid,ck,sl,cbj,xssl) values ('0301001',2,3,80,0)");
}

// Journal rows of the sales and returns: a music box sold 2 at 50 with profit 30 and fully
// returned; teddy bears sold 2 for 116 with profit 56 (and one the day before); a necklace,
// never stocked, given away (amount 0); a row of a goods item that no longer exists; a
// purchase row (another kind).
inline bool journal()
{
    return exec("insert into tempxsph(bz,djh,kdrq,spid,spmc,dw,dj,sl,zje,lr,jbr,ck) values"
                " ('xs','XS20070105001','2007-01-05','0101001','音乐盒','个',50,2,100,30,"
                "  '张三','主仓库'),"
                " ('xt','XT20070105001','2007-01-05','0101001','音乐盒','个',50,-2,-100,-30,"
                "  '张三','主仓库'),"
                " ('xs','XS20070105002','2007-01-05','0201001','泰迪熊','只',58,2,116,56,"
                "  '李四','主仓库'),"
                " ('xs','XS20070105003','2007-01-05','0301001','水晶项链','条',0,1,0,-80,"
                "  '李四','主仓库'),"
                " ('xs','XS20070105004','2007-01-05','9999999','旧货','个',10,1,10,5,"
                "  '李四','主仓库'),"
                " ('xs','XS20070104001','2007-01-04','0201001','泰迪熊','只',58,1,58,28,"
                "  '张三','主仓库'),"
                " ('cj','CJ20070105001','2007-01-05','0201001','泰迪熊','只',30,5,150,0,"
                "  '张三','主仓库')");
}

// The rows of a statement as sorted "a|b|c" lines; a column written "#name" is a number and
// shows in its shortest decimal form (to four places), null as "-".
inline QStringList rows(const QString &sql, const QVariantMap &params, const QStringList &columns)
{
    QStringList out;
    QSqlQuery q = Db::run(Db::shared(), sql, Db::named(params));
    while (q.next()) {
        QStringList cells;
        for (const QString &c : columns) {
            const bool number = c.startsWith(QLatin1Char('#'));
            const QVariant v = q.value(number ? c.mid(1) : c);
            cells << (v.isNull() ? QStringLiteral("-")
                      : number   ? Currency::fromVariant(v).toString()
                                 : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

} // namespace StatsFixture
