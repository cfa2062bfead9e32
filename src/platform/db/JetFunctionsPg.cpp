// The Jet functions as SQL functions of a PostgreSQL database. left() and right() are
// PostgreSQL's own with the same meaning; now() is rewritten to the current date-time text and
// format() to jet_format(), since PostgreSQL has its own functions of those names.
#include "platform/db/JetFunctions.h"

#include "platform/text/Pinyin.h"

#include <QStringList>

namespace JetFunctions {

namespace {

// Raised whenever a statement below changes: a database holding an older set gets the new one
// at its next connection.
constexpr int PostgresVersion = 5;

// The program's own forms, 'yyyy-mm-dd hh:nn:ss' and 'yyyy-mm-dd', whose parts can be taken by
// position once these hold. Written with the cheapest tests PostgreSQL has, as SQL that the
// planner inlines: an octet length, LIKE, and one regular expression that looks for a
// character that may not be there (each further state it must track costs as much as a
// substring). Separators at their places, only digits and separators, and no third dash,
// third colon or second blank leave digits in every other place; that is proven before any
// part is read as a number, since the '1-' of '2007-01-05 1-:00:00' would fail the whole
// statement. A minute or second of 60 and more shows as ':6' to ':9'.
const char PlainTime[] =
    "octet_length($1) = 19 and $1 like '____-__-__ __:__:__' and $1 !~ '[^-0-9: ]|:[6-9]' "
    "and $1 not like '%-%-%-%' and $1 not like '%:%:%:%' and $1 not like '% % %' "
    "and substr($1, 12, 2)::integer < 24";
const char PlainDate[] =
    "octet_length($1) = 10 and $1 like '____-__-__' and $1 !~ '[^-0-9]' "
    "and $1 not like '%-%-%-%'";

// The checks of a plain text's date: a year other than 0, a month of the year, a day of that
// month. Most days are 28 or less and need no month.
const char YearOk[] = "$1 not like '0000%'";
const char MonthOk[] = "(substr($1, 6, 2)::integer + 11) / 12 = 1";
const char DayOfMonth[] =
    "substr($1, 9, 2)::integer between 1 and "
    "case substr($1, 6, 2)::integer "
    "when 2 then case when substr($1, 1, 4)::integer % 4 = 0 "
    "and (substr($1, 1, 4)::integer % 100 <> 0 or substr($1, 1, 4)::integer % 400 = 0) "
    "then 29 else 28 end "
    "when 4 then 30 when 6 then 30 when 9 then 30 when 11 then 30 else 31 end";

QString dayOk()
{
    return QStringLiteral("((substr($1, 9, 2)::integer + 27) / 28 = 1 or %1)")
        .arg(QLatin1String(DayOfMonth));
}

// year(), month() or day() of a text, and of real date and timestamp columns. A plain text
// gives its digits without building a timestamp; each part folds the check of its own field
// into its value (a month read once, NULL outside 1..12), so that the text is read as few
// times as can be. Other texts go to the general reader.
QStringList datePart(const char *name)
{
    const QString n = QLatin1String(name);
    QString checks;
    QString value;
    if (n == QLatin1String("year")) {
        checks = QLatin1String(MonthOk) + QStringLiteral(" and ") + dayOk();
        value = QStringLiteral("nullif(substr($1, 1, 4)::integer, 0)");
    } else if (n == QLatin1String("month")) {
        checks = QLatin1String(YearOk) + QStringLiteral(" and ") + dayOk();
        value = QStringLiteral("nullif(nullif(least(substr($1, 6, 2)::integer, 13), 13), 0)");
    } else {
        checks = QLatin1String(YearOk) + QStringLiteral(" and ") + QLatin1String(MonthOk);
        value = QStringLiteral("coalesce(nullif(nullif(least(substr($1, 9, 2)::integer, 29), "
                               "29), 0), case when %1 then substr($1, 9, 2)::integer end)")
                    .arg(QLatin1String(DayOfMonth));
    }
    QStringList sql;
    sql << QStringLiteral("CREATE OR REPLACE FUNCTION %1(text) RETURNS integer LANGUAGE sql "
                          "IMMUTABLE AS $f$ select case when %2 and %3 then %4 "
                          "when %5 and %3 then %4 "
                          "else extract(%1 from case when $1 like '________%' "
                          "then jet_ts_any($1) end)::integer end $f$")
               .arg(n, QLatin1String(PlainTime), checks, value, QLatin1String(PlainDate));
    for (const char *type : {"date", "timestamp"}) {
        sql << QStringLiteral("CREATE OR REPLACE FUNCTION %1(%2) RETURNS integer LANGUAGE sql "
                              "IMMUTABLE AS 'select extract(%1 from $1)::integer'")
                   .arg(n, QLatin1String(type));
    }
    // The day of a moment with a zone is the session's.
    sql << QStringLiteral("CREATE OR REPLACE FUNCTION %1(timestamptz) RETURNS integer "
                          "LANGUAGE sql STABLE AS 'select extract(%1 from $1)::integer'")
               .arg(n);
    return sql;
}

// pyinitial(text, n) as on a library: the n-th character's initial looked up by its code point
// in one constant table (a character beyond it has none: '?'), written as one expression that
// the planner inlines, so that a filter box costs a few operations a row on a table of any
// size. White space reads ' ', which also tells at the first character whether the text may be
// blank before it is trimmed. Other column types are read as their text.
QStringList pinyinInitial()
{
    const QByteArray &initials = Pinyin::bmpInitials();
    int last = 0x7F;
    for (int c = 0x80; c < initials.size(); ++c) {
        if (initials.at(c) != '?')
            last = c;
    }
    // Code point 0 (the empty text past the end) has none; letters are read in upper case.
    QByteArray table(last + 2, '?');
    table[0] = 0;
    QString spaces;
    for (int c = 1; c < initials.size(); ++c) {
        const bool space = QChar::isSpace(char32_t(c));
        if (space)
            spaces += QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0'));
        if (c > last)
            continue;
        const char i = initials.at(c);
        table[c] = space ? ' ' : i >= 'a' && i <= 'z' ? char(i - 'a' + 'A') : i;
    }
    const QString lookup = QStringLiteral("get_byte('\\x%1'::bytea, least(ascii(%2), %3))")
                               .arg(QString::fromLatin1(table.toHex()), QStringLiteral("%1"),
                                    QString::number(last + 1));
    QStringList sql;
    sql << QStringLiteral("CREATE OR REPLACE FUNCTION pyinitial(text, integer) RETURNS text "
                          "LANGUAGE sql IMMUTABLE AS $f$ select case "
                          "when $1 is null or $2 is null then null "
                          "when %1 = 32 and btrim($1, E'%2') = '' then '' "
                          "else coalesce(chr(nullif(%3, 0)), '') end $f$")
               .arg(lookup.arg(QStringLiteral("$1")), spaces,
                    lookup.arg(QStringLiteral("substr($1, $2, 1)")));
    for (const char *type : {"double precision", "boolean", "date", "time", "timestamp",
                             "timestamptz"}) {
        sql << QStringLiteral("CREATE OR REPLACE FUNCTION pyinitial(%1, integer) RETURNS text "
                              "LANGUAGE sql STABLE AS 'select pyinitial($1::text, $2)'")
                   .arg(QLatin1String(type));
    }
    return sql;
}

} // namespace

QStringList postgresFunctionNames()
{
    return {QStringLiteral("jet_ts"),    QStringLiteral("jet_ts_any"),
            QStringLiteral("jet_plain_ts"), QStringLiteral("len"),
            QStringLiteral("year"),      QStringLiteral("month"),
            QStringLiteral("day"),       QStringLiteral("datediff"),
            QStringLiteral("str"),       QStringLiteral("mid"),
            QStringLiteral("val"),       QStringLiteral("iif"),
            QStringLiteral("jet_format"), QStringLiteral("round"),
            QStringLiteral("pyinitial"), QStringLiteral("jet_functions_version")};
}

int postgresFunctionsVersion()
{
    return PostgresVersion;
}

QStringList postgresStatements()
{
    QStringList sql = {
        // Text to timestamp, NULL when it is no date: what the program stores and what
        // PostgreSQL prints for date and timestamp values. The rare forms (one-digit parts,
        // '/', 'T', a zone, fractions, blanks around) are read here; jet_ts() reads the
        // program's own two forms inline. Field checks instead of an exception handler, which
        // would start a subtransaction per value; the checks are make_timestamp()'s, so that
        // it never fails: 24:00:00 and a 60th second roll over as it rolls them.
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION jet_ts_any(text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE STRICT
AS $f$
DECLARE s text; y int; m int; d int; h int := 0; mi int := 0; sec int := 0; n int;
BEGIN
  IF $1 !~ '^\s*\d{4}[-/]\d{1,2}[-/]\d{1,2}(?:[ T]+\d{1,2}:\d{1,2}(?::\d{1,2}(?:\.\d+)?)?)?(?:[+-]\d{2}(?::?\d{2})?)?\s*$' THEN
    RETURN NULL;
  END IF;
  -- The pattern holds, so the parts follow each other as it says: each is read as the digits
  -- at the front of what is left (a match with captures costs milliseconds a value).
  s := substring($1 from '[0-9].*$');
  y := left(s, 4)::int;
  s := substr(s, 6);
  n := length(s) - length(ltrim(s, '0123456789'));
  m := left(s, n)::int;
  s := substr(s, n + 2);
  n := length(s) - length(ltrim(s, '0123456789'));
  d := left(s, n)::int;
  s := substr(s, n + 1);
  IF left(s, 1) IN (' ', 'T') THEN
    s := ltrim(s, ' T');
    n := length(s) - length(ltrim(s, '0123456789'));
    IF n > 0 THEN
      h := left(s, n)::int;
      s := substr(s, n + 2);
      n := length(s) - length(ltrim(s, '0123456789'));
      mi := left(s, n)::int;
      s := substr(s, n + 1);
      IF left(s, 1) = ':' THEN
        s := substr(s, 2);
        n := length(s) - length(ltrim(s, '0123456789'));
        sec := left(s, n)::int;
      END IF;
    END IF;
  END IF;
  n := CASE WHEN m = 2 THEN CASE WHEN y % 4 = 0 AND (y % 100 <> 0 OR y % 400 = 0)
                                 THEN 29 ELSE 28 END
            WHEN m IN (4, 6, 9, 11) THEN 30 ELSE 31 END;
  IF y < 1 OR m < 1 OR m > 12 OR d < 1 OR d > n OR h > 24 OR mi > 59 OR sec > 60
     OR h * 3600 + mi * 60 + sec > 86400 THEN
    RETURN NULL;
  END IF;
  RETURN make_timestamp(y, m, d, h, mi, sec);
END $f$)SQL"),
        // Whether the text is 'yyyy-mm-dd' or 'yyyy-mm-dd hh:nn:ss' of a real day and a time
        // that does not roll over: its parts can then be taken by position.
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_plain_ts(text) RETURNS boolean "
                       "LANGUAGE sql IMMUTABLE AS $f$ select case when %1 or %2 then %3 and %4 "
                       "and %5 else false end $f$")
            .arg(QLatin1String(PlainTime), QLatin1String(PlainDate), QLatin1String(YearOk),
                 QLatin1String(MonthOk), dayOk()),
        // A text of fewer than 8 characters is no date: empty and short texts never reach the
        // slower reader.
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION jet_ts(text) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $f$
  select case when jet_plain_ts($1)
      then make_timestamp(substr($1, 1, 4)::integer, substr($1, 6, 2)::integer,
                          substr($1, 9, 2)::integer,
                          coalesce(nullif(substr($1, 12, 2), '')::integer, 0),
                          coalesce(nullif(substr($1, 15, 2), '')::integer, 0),
                          coalesce(nullif(substr($1, 18, 2), '')::integer, 0))
    when $1 like '________%' then jet_ts_any($1) end
$f$)SQL"),
        QStringLiteral("CREATE OR REPLACE FUNCTION len(text) RETURNS integer LANGUAGE sql "
                       "IMMUTABLE AS 'select char_length($1)'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION len(double precision) RETURNS integer "
                       "LANGUAGE sql IMMUTABLE AS 'select char_length($1::text)'"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION datediff(text, timestamp, timestamp) RETURNS bigint LANGUAGE plpgsql
IMMUTABLE AS $f$
DECLARE a timestamp := $2; b timestamp := $3; u text := lower(trim($1));
  sunday constant date := date '2000-01-02';
BEGIN
  IF a IS NULL OR b IS NULL THEN RETURN NULL; END IF;
  CASE u
    WHEN 'yyyy' THEN RETURN extract(year from b) - extract(year from a);
    WHEN 'q' THEN RETURN (extract(year from b) * 4 + extract(quarter from b))
                       - (extract(year from a) * 4 + extract(quarter from a));
    WHEN 'm' THEN RETURN (extract(year from b) * 12 + extract(month from b))
                       - (extract(year from a) * 12 + extract(month from a));
    WHEN 'd', 'y' THEN RETURN b::date - a::date;
    WHEN 'w' THEN RETURN trunc((b::date - a::date) / 7.0);
    WHEN 'ww' THEN RETURN floor((b::date - sunday) / 7.0) - floor((a::date - sunday) / 7.0);
    WHEN 'h' THEN RETURN floor(extract(epoch from b) / 3600) - floor(extract(epoch from a) / 3600);
    WHEN 'n' THEN RETURN floor(extract(epoch from b) / 60) - floor(extract(epoch from a) / 60);
    WHEN 's' THEN RETURN extract(epoch from b) - extract(epoch from a);
    ELSE RETURN NULL;
  END CASE;
END $f$)SQL"),
        // Text dates, and a text beside a real date or timestamp column.
        QStringLiteral("CREATE OR REPLACE FUNCTION datediff(text, text, text) RETURNS bigint "
                       "LANGUAGE sql IMMUTABLE AS 'select datediff($1, jet_ts($2), jet_ts($3))'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION datediff(text, text, timestamp) RETURNS "
                       "bigint LANGUAGE sql IMMUTABLE AS 'select datediff($1, jet_ts($2), $3)'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION datediff(text, timestamp, text) RETURNS "
                       "bigint LANGUAGE sql IMMUTABLE AS 'select datediff($1, $2, jet_ts($3))'"),
        // Jet's Str puts a blank before a number that is not negative.
        QStringLiteral("CREATE OR REPLACE FUNCTION str(double precision) RETURNS text "
                       "LANGUAGE sql IMMUTABLE AS "
                       "'select case when $1 >= 0 then '' '' else '''' end || $1::text'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION mid(text, integer) RETURNS text "
                       "LANGUAGE sql IMMUTABLE AS 'select substr($1, greatest($2, 1))'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION mid(text, integer, integer) RETURNS text "
                       "LANGUAGE sql IMMUTABLE AS "
                       "'select case when $3 < 0 then null "
                       "else substr($1, greatest($2, 1), $3) end'"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION val(text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$
  select case when $1 is null then null else coalesce(
    translate((regexp_match($1, '^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][+-]?\d+)?)'))[1],
              'dD', 'ee')::double precision, 0) end
$f$)SQL"),
        QStringLiteral("CREATE OR REPLACE FUNCTION val(double precision) RETURNS double "
                       "precision LANGUAGE sql IMMUTABLE AS 'select $1'"),
        // Typed per result, since literals of unknown type cannot settle a polymorphic
        // function; a condition may be a 0/1 flag as well as a Boolean.
        QStringLiteral("CREATE OR REPLACE FUNCTION iif(boolean, text, text) RETURNS text "
                       "LANGUAGE sql IMMUTABLE AS 'select case when $1 then $2 else $3 end'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION iif(boolean, double precision, double "
                       "precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS "
                       "'select case when $1 then $2 else $3 end'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION iif(integer, text, text) RETURNS text "
                       "LANGUAGE sql IMMUTABLE AS "
                       "'select case when $1 <> 0 then $2 else $3 end'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION iif(integer, double precision, double "
                       "precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS "
                       "'select case when $1 <> 0 then $2 else $3 end'"),
        // Halves away from zero on the decimal value, as SQLite's round() does.
        QStringLiteral("CREATE OR REPLACE FUNCTION round(double precision, integer) RETURNS "
                       "double precision LANGUAGE sql IMMUTABLE AS "
                       "'select round($1::numeric, $2)::double precision'"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION jet_format_number(double precision, text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE m text[]; intmask text; fracmask text; pct boolean; v numeric; t text; ip text;
  fp text; req int;
BEGIN
  IF $1 IS NULL THEN RETURN NULL; END IF;
  m := regexp_match($2, '^([#0,]*)(?:\.([#0]*))?(%?)$');
  IF m IS NULL OR $2 !~ '[#0]' THEN RETURN NULL; END IF;
  intmask := m[1]; fracmask := coalesce(m[2], ''); pct := m[3] = '%';
  v := $1::numeric;
  IF pct THEN v := v * 100; END IF;
  t := round(abs(v), length(fracmask))::text;
  ip := split_part(t, '.', 1); fp := split_part(t, '.', 2);
  req := length(fracmask) - length(replace(fracmask, '0', ''));
  WHILE length(fp) > req AND right(fp, 1) = '0' LOOP fp := left(fp, -1); END LOOP;
  IF ip = '0' AND position('0' in intmask) = 0 THEN ip := ''; END IF;
  ip := lpad(ip, greatest(length(ip), length(intmask) - length(replace(intmask, '0', ''))), '0');
  IF position(',' in intmask) > 0 THEN
    ip := reverse(regexp_replace(reverse(ip), '(\d{3})(?=\d)', '\1,', 'g'));
  END IF;
  t := ip || CASE WHEN fp <> '' THEN '.' || fp ELSE '' END || CASE WHEN pct THEN '%' ELSE '' END;
  IF v < 0 AND t ~ '[1-9]' THEN t := '-' || t; END IF;
  RETURN t;
END $f$)SQL"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION jet_format_date(timestamp, text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE mask text := $2; n int := length($2); i int := 1; j int; c text; lc text; run int;
  out text := ''; after_hour boolean := false; close int;
BEGIN
  IF $1 IS NULL THEN RETURN NULL; END IF;
  WHILE i <= n LOOP
    c := substr(mask, i, 1);
    IF c = '\' AND i < n THEN
      out := out || substr(mask, i + 1, 1); i := i + 2; CONTINUE;
    END IF;
    IF c = '"' THEN
      close := position('"' in substr(mask, i + 1));
      IF close = 0 THEN out := out || substr(mask, i + 1); EXIT; END IF;
      out := out || substr(mask, i + 1, close - 1); i := i + close + 1; CONTINUE;
    END IF;
    lc := lower(c);
    IF position(lc in 'ymdhnsq') = 0 THEN
      out := out || c; i := i + 1; CONTINUE;
    END IF;
    j := i;
    WHILE j <= n AND lower(substr(mask, j, 1)) = lc LOOP j := j + 1; END LOOP;
    run := j - i; i := j;
    IF lc = 'y' THEN
      out := out || CASE WHEN run >= 3 THEN to_char($1, 'YYYY') WHEN run = 2 THEN to_char($1, 'YY')
                         ELSE to_char($1, 'FMDDD') END;
    ELSIF lc = 'q' THEN out := out || to_char($1, 'Q');
    ELSIF lc = 'm' AND after_hour AND run <= 2 THEN
      out := out || CASE WHEN run = 2 THEN to_char($1, 'MI') ELSE to_char($1, 'FMMI') END;
    ELSIF lc = 'm' THEN
      out := out || CASE WHEN run >= 3 THEN extract(month from $1)::int::text || '月'
                         WHEN run = 2 THEN to_char($1, 'MM') ELSE to_char($1, 'FMMM') END;
    ELSIF lc = 'd' THEN
      out := out || CASE WHEN run >= 3 THEN '星期' || substr('日一二三四五六', extract(dow from $1)::int + 1, 1)
                         WHEN run = 2 THEN to_char($1, 'DD') ELSE to_char($1, 'FMDD') END;
    ELSIF lc = 'h' THEN
      out := out || CASE WHEN run >= 2 THEN to_char($1, 'HH24') ELSE to_char($1, 'FMHH24') END;
    ELSIF lc = 'n' THEN
      out := out || CASE WHEN run >= 2 THEN to_char($1, 'MI') ELSE to_char($1, 'FMMI') END;
    ELSIF lc = 's' THEN
      out := out || CASE WHEN run >= 2 THEN to_char($1, 'SS') ELSE to_char($1, 'FMSS') END;
    END IF;
    after_hour := lc = 'h';
  END LOOP;
  RETURN out;
END $f$)SQL"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION jet_format(text, text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE mask text := trim(coalesce($2, '')); named text;
BEGIN
  IF $1 IS NULL THEN RETURN NULL; END IF;
  IF mask = '' THEN RETURN $1; END IF;
  named := CASE lower(mask)
    WHEN 'general date' THEN 'yyyy-mm-dd hh:nn:ss' WHEN 'long date' THEN 'yyyy"年"m"月"d"日"'
    WHEN 'medium date' THEN 'yyyy-mm-dd' WHEN 'short date' THEN 'yyyy-mm-dd'
    WHEN 'long time' THEN 'hh:nn:ss' WHEN 'medium time' THEN 'hh:nn' WHEN 'short time' THEN 'hh:nn'
    WHEN 'fixed' THEN '0.00' WHEN 'standard' THEN '#,##0.00' WHEN 'percent' THEN '0.00%'
    ELSE NULL END;
  IF named IS NOT NULL THEN mask := named; END IF;
  IF mask ~ '^[#0,.%]+$' THEN
    IF $1 !~ '^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$' THEN RETURN NULL; END IF;
    RETURN jet_format_number(trim($1)::double precision, mask);
  END IF;
  RETURN jet_format_date(jet_ts($1), mask);
END $f$)SQL"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION jet_format(double precision, text) RETURNS text LANGUAGE sql
IMMUTABLE AS $f$
  select case when $1 is null then null
    when trim(coalesce($2, '')) = '' then $1::text
    else jet_format($1::text, $2) end
$f$)SQL"),
    };
    // Real date and timestamp columns are formatted as the text they print as.
    for (const char *type : {"date", "timestamp", "timestamptz"}) {
        sql << QStringLiteral("CREATE OR REPLACE FUNCTION jet_format(%1, text) RETURNS text "
                              "LANGUAGE sql STABLE AS 'select jet_format($1::text, $2)'")
                   .arg(QLatin1String(type));
    }
    sql << datePart("year") << datePart("month") << datePart("day");
    sql << pinyinInitial();
    sql << QStringLiteral("CREATE OR REPLACE FUNCTION jet_functions_version() RETURNS integer "
                          "LANGUAGE sql IMMUTABLE AS 'select %1'")
               .arg(PostgresVersion);
    return sql;
}

} // namespace JetFunctions
