// The Jet functions as SQL functions of a PostgreSQL database. left() and right() are
// PostgreSQL's own with the same meaning; now() is rewritten to the current date-time text and
// format() to jet_format(), since PostgreSQL has its own functions of those names.
#include "platform/db/JetFunctions.h"

#include <QStringList>

namespace JetFunctions {

QStringList postgresFunctionNames()
{
    return {QStringLiteral("jet_ts"),   QStringLiteral("len"),        QStringLiteral("year"),
            QStringLiteral("month"),    QStringLiteral("day"),        QStringLiteral("datediff"),
            QStringLiteral("str"),      QStringLiteral("mid"),        QStringLiteral("val"),
            QStringLiteral("iif"),      QStringLiteral("jet_format"), QStringLiteral("round")};
}

QStringList postgresStatements()
{
    return {
        // Text to timestamp, NULL when it is no date. Accepts what the program stores and
        // what PostgreSQL prints for date and timestamp values.
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION jet_ts(text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE m text[];
BEGIN
  m := regexp_match($1, '^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?)?(?:[+-]\d{2}(?::?\d{2})?)?\s*$');
  IF m IS NULL THEN RETURN NULL; END IF;
  RETURN make_timestamp(m[1]::int, m[2]::int, m[3]::int, coalesce(m[4]::int, 0),
                        coalesce(m[5]::int, 0), coalesce(m[6]::int, 0));
EXCEPTION WHEN others THEN
  RETURN NULL;
END $f$)SQL"),
        QStringLiteral("CREATE OR REPLACE FUNCTION len(text) RETURNS integer LANGUAGE sql "
                       "IMMUTABLE AS 'select char_length($1)'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION len(double precision) RETURNS integer "
                       "LANGUAGE sql IMMUTABLE AS 'select char_length($1::text)'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION year(text) RETURNS integer LANGUAGE sql "
                       "IMMUTABLE AS 'select extract(year from jet_ts($1))::integer'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION month(text) RETURNS integer LANGUAGE sql "
                       "IMMUTABLE AS 'select extract(month from jet_ts($1))::integer'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION day(text) RETURNS integer LANGUAGE sql "
                       "IMMUTABLE AS 'select extract(day from jet_ts($1))::integer'"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION datediff(text, text, text) RETURNS bigint LANGUAGE plpgsql
IMMUTABLE AS $f$
DECLARE a timestamp := jet_ts($2); b timestamp := jet_ts($3); u text := lower(trim($1));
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
}

} // namespace JetFunctions
