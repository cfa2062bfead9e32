#pragma once

#include "support/TestDb.h"

#include <QDate>

// The bills the purchase and sales query tests list, dated around Today.
namespace BillQueryFixture {

inline const QDate Today(2007, 1, 5);

inline bool exec(const char *sql) { return TestDb::exec(QString::fromUtf8(sql)); }

// Purchases of 3 and 4 January and of the last day (a return booked with its time), one of the
// year before, a bill with handler 0 and a deleted warehouse, and a supplier "O'Brien".
inline bool purchases()
{
    return exec("insert into ghsxx(id,ghsmc,jm) values (3,'O''Brien','OB')")
           && exec("insert into jhd(id,ghs,jhrq,ck,jbr,czy,yfje,sfje,yhje) values"
                   " ('CJ20070105001',1,'2007-01-05',1,1,'admin',300,100,10),"
                   " ('CJ20070104001',2,'2007-01-04',99,0,'admin',40,0,0),"
                   " ('CJ20070103001',3,'2007-01-03',1,1,'admin',20,20,0),"
                   " ('CJ20061231001',1,'2006-12-31',1,1,'admin',70,0,0)")
           && exec("insert into thd(id,ghs,thrq,ck,jbr,czy,yfje,sfje,yhje) values"
                   " ('CT20070105001',2,'2007-01-05 16:30:00',1,2,'admin',50,50,5)")
           && exec("insert into jhsp(jhid,spid,dj,sl,zje) values"
                   " ('CJ20070105001','0101001',20,15,300)")
           && exec("insert into thsp(thid,spid,dj,sl,zje) values"
                   " ('CT20070105001','0201001',25,2,50)");
}

// Sales of the entry and the till (one to the member, whose id the bill keeps as its
// customer, with handler 0), a held till bill, a walk-in sale the day before, and returns of
// both kinds.
inline bool sales()
{
    return exec("insert into lsxsd(id,kh,ck,xsrq,jbr,zt,hykh,czy,yfje,sfje,yhje) values"
                " ('XS20070105001',2,1,'2007-01-05 09:00:00',1,null,null,'admin',120,100,0),"
                " ('XS20070105002',10000,1,'2007-01-05 11:00:00',0,'pos','8000001','admin',"
                "  35,35,3.5),"
                " ('XS20070105003',0,1,'2007-01-05 12:00:00',1,'pos',null,'admin',0,0,0),"
                " ('XS20070104001',1,1,'2007-01-04',1,null,null,'admin',58,58,0)")
           && exec("insert into xsthd(id,kh,ck,xsrq,jbr,zt,hykh,czy,yfje,sfje,yhje) values"
                   " ('XT20070105001',2,1,'2007-01-05 13:00:00',1,null,null,'admin',30,30,2),"
                   " ('XT20070105002',10000,2,'2007-01-05 14:00:00',1,'pos','8000001','admin',"
                   "  35,35,0)")
           && exec("insert into lsxssp(xsid,spid,dj,sl,zje) values"
                   " ('XS20070105001','0101001',40,3,120)")
           && exec("insert into xsthsp(xsid,spid,sl,dj,zje) values"
                   " ('XT20070105001','0201001',1,30,30)");
}

} // namespace BillQueryFixture
