/*
 * Lays a bill template out as pages of placed items measured in mm. prepare() fills in one band at
 * a time for a row and page: a Resolver replaces the bracket expressions in its texts,
 * breakLines() wraps the result, and the band is then moved to its place on the page. The page
 * count is known only after the last band, so texts that use it are resolved a second time at the
 * end. setTemplate() resets the variable table, so values for a print have to be set after the
 * template.
 */
#include "platform/report/ReportEngine.h"

#include "platform/report/ReportRowSource.h"
#include "platform/text/Clock.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Currency.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <limits>
#include <optional>

namespace Report {

namespace {

// Vertical room a growing text keeps above and below its lines (mm).
constexpr double PadY = 0.3;
// What [pages] measures as while the page count is not known yet.
const QString PagesPlaceholder = QStringLiteral("999");

// Reads a value as money, or gives nullopt when it is empty, does not parse or throws on
// conversion. formatValue() then prints the value unformatted, and a sum leaves it out.
std::optional<Currency> toAmount(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    try {
        if (v.typeId() == QMetaType::QString) {
            Currency c;
            if (!Currency::tryParse(v.toString(), &c))
                return std::nullopt;
            return c;
        }
        return Currency::fromVariant(v);
    } catch (const ConversionError &) {
        return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString plainText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == qMetaTypeId<Currency>())
        return v.value<Currency>().toString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        return v.toString();
    }
}

// Tells a date pattern from a number mask by two-letter runs, and case counts: "yyyy-MM" is a date
// pattern, "#,##0.00" is not. One with single letters only, such as "d.M", is taken as a mask.
bool isDatePattern(const QString &fmt)
{
    return fmt.contains(QLatin1String("yy")) || fmt.contains(QLatin1String("MM"))
        || fmt.contains(QLatin1String("dd")) || fmt.contains(QLatin1String("hh"))
        || fmt.contains(QLatin1String("mm")) || fmt.contains(QLatin1String("ss"));
}

// A value through a display format. An empty value stays empty whatever the format, so a
// variable nobody set prints nothing rather than "0.00".
QString formatValue(const QVariant &v, const QString &fmt)
{
    const QString text = plainText(v);
    if (fmt.isEmpty() || text.isEmpty())
        return text;
    if (fmt == QLatin1String("money") || fmt == QLatin1String("capitals")) {
        const auto amount = toAmount(v);
        if (!amount)
            return text;
        try {
            return fmt == QLatin1String("money") ? amount->toMoneyText()
                                                 : MoneyToChinese(*amount);
        } catch (const std::exception &) {
            return text;
        }
    }
    if (isDatePattern(fmt)) {
        // Three attempts: the value's own conversion, ISO text, then a bare date at midnight.
        // "2024-03-05" under "yyyy/MM" gives "2024/03"; text that is no date comes back unchanged.
        QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            dt = QDateTime::fromString(text, Qt::ISODate);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        return dt.isValid() ? dt.toString(fmt) : text;
    }
    if (const auto amount = toAmount(v))
        return FormatNumberMask(fmt, *amount);
    return text;
}

} // namespace

// Splits a text into the lines it prints as: its own line breaks, and with word wrap the breaks
// that keep each line within the width. Lines beyond the longest page are never shown, so the
// breaking stops there: a long text in a narrow object costs no more than a page of it.
QStringList breakLines(const QString &text, const QFont &font, double widthMm, bool wrap)
{
    QStringList out;
    if (text.isEmpty())
        return out;
    // The lines that fill the longest page, rounded down, plus one. The lower bound of 1.0 keeps
    // the division defined for a font that reports no height.
    const qsizetype maxLines =
        qsizetype(MaxPageMm * UnitsPerMm / std::max(1.0, QFontMetricsF(font).height())) + 1;
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    const double width = std::max(1.0, (widthMm - 2 * TextPadMm) * UnitsPerMm);
    for (const QString &par : paragraphs) {
        if (out.size() >= maxLines)
            break;
        if (!wrap || par.isEmpty()) {
            out << par;
            continue;
        }
        QTextLayout layout(par, font);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && out.size() < maxLines;
             line = layout.createLine()) {
            // The width decides how many characters the line takes, so it is set before
            // textStart() and textLength() are read. The next createLine() goes on from there.
            line.setLineWidth(width);
            out << par.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return out;
}

QSizeF paperSize(const PageSetup &page)
{
    QSizeF size(page.widthMm, page.heightMm);
    if (!page.paper.isEmpty()) {
        // A4 stands when no page size matches the name, so an unknown paper still gives a size.
        size = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
        for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
            const QPageSize ps(static_cast<QPageSize::PageSizeId>(id));
            if (ps.key().compare(page.paper, Qt::CaseInsensitive) == 0
                || ps.name().compare(page.paper, Qt::CaseInsensitive) == 0) {
                size = ps.size(QPageSize::Millimeter);
                break;
            }
        }
    }
    // Only an upright size is turned: 210 x 297 becomes 297 x 210, while one entered as 297 x 210
    // stays.
    if (page.landscape && size.width() < size.height())
        size.transpose();
    return size;
}

namespace {

// One band filled in for a given row and page. Item rectangles count from the band's top left
// corner until place() moves them onto the page.
struct BandInstance {
    double height = 0;
    QList<PlacedItem> items;
};

} // namespace

bool Engine::loadFromFile(const QString &fileName)
{
    Template t;
    QString error;
    if (!loadTemplate(fileName, t, &error)) {
        m_error = error;
        return false;
    }
    setTemplate(t);
    // Has to follow setTemplate(), which clears the file name that refusals from prepare()
    // mention.
    m_fileName = withTemplateExtension(fileName);
    m_error.clear();
    return true;
}

// Values set earlier are lost and the template's defaults take over. Keys are lower case, so of
// two names that differ only in case the later one wins.
void Engine::setTemplate(const Template &t)
{
    m_template = t;
    m_fileName.clear();
    m_variables.clear();
    for (const Variable &v : t.variables)
        m_variables.insert(v.name.toLower(), v.value);
}

void Engine::setVariable(const QString &name, const QString &value)
{
    m_variables.insert(name.toLower(), value);
}

QString Engine::variable(const QString &name) const
{
    return m_variables.value(name.toLower());
}

namespace {

struct Resolver {
    const Engine &engine;
    const RowSource *rows;
    QDateTime printTime;
    int row;
    int page;
    int pages;           // < 0: not known yet
    // Turns true once [pages] is met and stays so; it picks the texts for the second pass of
    // prepare().
    bool pageDependent = false;

    // Takes one expression without its brackets. nullopt means it is unknown and resolve() prints
    // it as written; an empty string means it is known but has nothing to show.
    std::optional<QString> evaluate(const QString &expr, const QString &objectFormat)
    {
        const int bar = expr.indexOf(QLatin1Char('|'));
        const QString name = (bar < 0 ? expr : expr.left(bar)).trimmed();
        // A format after the bar replaces the object's even when it is empty: [count|] prints the
        // bare number.
        const QString fmt = bar < 0 ? objectFormat : expr.mid(bar + 1).trimmed();
        const QString lower = name.toLower();
        const int rowCount = rows ? rows->rowCount() : 0;

        if (lower.startsWith(QLatin1String("var.")) && name.size() > 4)
            return formatValue(engine.variable(name.mid(4)), fmt);
        if (lower.startsWith(QLatin1String("line.")) && name.size() > 5) {
            const int r = row >= 0 ? row : 0;
            return rows && r < rowCount ? formatValue(rows->value(r, name.mid(5)), fmt)
                                        : QString();
        }
        if (lower.startsWith(QLatin1String("sum(line.")) && lower.endsWith(QLatin1Char(')'))
            && name.size() > 10) {
            // The prefix takes 9 characters and the closing bracket one: "sum(line.zje)" has 13,
            // so mid(9, 3) gives "zje".
            const QString field = name.mid(9, name.size() - 10).trimmed();
            Currency total;
            try {
                for (int r = 0; r < rowCount; ++r)
                    if (const auto a = toAmount(rows->value(r, field)))
                        total += *a;
            } catch (const std::exception &) {
                return std::nullopt;   // beyond the money range: shows as written
            }
            return formatValue(total.toString(), fmt);
        }
        if (lower == QLatin1String("count"))
            return formatValue(rowCount, fmt);
        if (lower == QLatin1String("row"))
            return row >= 0 ? formatValue(row + 1, fmt) : QString();
        if (lower == QLatin1String("page"))
            return QString::number(page);
        if (lower == QLatin1String("pages")) {
            pageDependent = true;
            // The placeholder holds room for three digits on the first pass. No format is applied
            // to page numbers.
            return pages < 0 ? PagesPlaceholder : QString::number(pages);
        }
        if (lower == QLatin1String("date"))
            return printTime.date().toString(fmt.isEmpty() ? QStringLiteral("yyyy-MM-dd") : fmt);
        if (lower == QLatin1String("time"))
            return printTime.time().toString(fmt.isEmpty() ? QStringLiteral("hh:mm:ss") : fmt);
        return std::nullopt;
    }

    // Goes through the text once from left to right. Inserted values are not scanned again, so a
    // bracket inside a variable's value prints as it is.
    QString resolve(const QString &text, const QString &objectFormat)
    {
        QString out;
        out.reserve(text.size());
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = text.at(i);
            if (c != QLatin1Char('[')) {
                out += c;
                ++i;
                continue;
            }
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('[')) {
                out += c;
                i += 2;
                continue;
            }
            const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) {
                out += text.mid(i);
                break;
            }
            const auto value = evaluate(text.mid(i + 1, close - i - 1), objectFormat);
            // The fallback keeps the brackets: in "a[x]b" i is 1 and close is 3, so mid(1, 3)
            // gives "[x]".
            out += value ? *value : text.mid(i, close - i + 1);
            i = close + 1;
        }
        return out;
    }
};

} // namespace

QString Engine::resolveText(const QString &text, const QString &format, int row, int page,
                            int pages) const
{
    Resolver r{*this, m_rows, m_printTime.isValid() ? m_printTime
                                                    : Clock::now(),
               row, page, pages};
    return r.resolve(text, format);
}

PreparedReport Engine::prepare() const
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        qFatal("The bill-template engine measures text with fonts: it needs a QGuiApplication");
    const PageSetup &setup = m_template.page;
    PreparedReport out;
    out.title = m_template.title;
    out.roll = setup.isRoll();
    // Builds a new report rather than marking the current one, so pages already laid out are
    // dropped.
    auto refuse = [&](const QString &why) {
        PreparedReport failed;
        failed.title = out.title;
        failed.roll = out.roll;
        failed.error = m_fileName.isEmpty()
            ? QStringLiteral("报表“%1”无法排版：%2").arg(out.title, why)
            : QStringLiteral("报表模板“%1”无法排版：%2")
                  .arg(QDir::toNativeSeparators(m_fileName), why);
        return failed;
    };
    if (const QString why = checkTemplate(m_template); !why.isEmpty())
        return refuse(why);
    const QDateTime now = m_printTime.isValid() ? m_printTime : Clock::now();

    QSizeF pageSize = out.roll ? QSizeF(setup.rollWidthMm, 0) : paperSize(setup);
    const double left = setup.leftMm;
    const double top = setup.topMm;
    // With the largest double as its bottom, a roll does not meet the page-break test and stays
    // one page.
    const double bottom = out.roll ? std::numeric_limits<double>::max()
                                   : pageSize.height() - setup.bottomMm;
    const QRectF clip = out.roll ? QRectF()
        : QRectF(left, top, pageSize.width() - left - setup.rightMm, bottom - top);
    const int rowCount = m_rows ? m_rows->rowCount() : 0;

    // Fills in and measures a band without placing it, so callers can first test whether it fits.
    // An absent band gives no items and height 0 and needs no special case.
    auto instantiate = [&](const Band *band, int row, int page) {
        BandInstance bi;
        if (!band)
            return bi;
        bi.height = band->height;
        for (const Object &o : band->objects) {
            PlacedItem item;
            item.style = o;
            item.row = row;
            item.rect = QRectF(o.x, o.y, o.width, o.height);
            if (o.kind == ObjectKind::Barcode) {
                Resolver r{*this, m_rows, now, row, page, -1};
                item.style.text = r.resolve(o.text, o.format);
            }
            if (o.kind == ObjectKind::Text) {
                Resolver r{*this, m_rows, now, row, page, -1};
                item.style.text = r.resolve(o.text, o.format);
                item.pageDependent = r.pageDependent;
                if (item.pageDependent)
                    item.source = o.text;
                const QFont font = layoutFont(o);
                item.lines = breakLines(item.style.text, font, o.width, o.wordWrap);
                if (o.growToFit) {
                    // Three lines of 4 mm need 3 * 4 + 2 * 0.3 = 12.6 mm. An object 5 mm high
                    // grows to that, one 15 mm high stays.
                    const double needed = QFontMetricsF(font).height() * item.lines.size()
                                        / UnitsPerMm + 2 * PadY;
                    if (needed > o.height)
                        item.rect.setHeight(needed);
                }
            }
            bi.items.append(item);
        }
        // What lies below a grown text moves down by its growth, so a wrapped remark never
        // runs over the signature line under it.
        for (PlacedItem &item : bi.items) {
            double shift = 0;
            for (const PlacedItem &grown : std::as_const(bi.items)) {
                // Positions come from the design and translate() leaves heights alone, so the
                // order of the items has no effect. A text at the top grown from 5 to 12.6 mm
                // moves an item designed at 5 mm down by 7.6.
                const double growth = grown.rect.height() - grown.style.height;
                if (growth > 0 && &grown != &item
                    && grown.style.y + grown.style.height <= item.style.y + 1e-6)
                    shift += growth;
            }
            item.rect.translate(0, shift);
        }
        for (const PlacedItem &item : std::as_const(bi.items))
            bi.height = std::max(bi.height, item.rect.bottom());
        return bi;
    };

    const Band *pageHeader = m_template.band(BandKind::PageHeader);
    const Band *title = m_template.band(BandKind::ReportTitle);
    const Band *columnHeader = m_template.band(BandKind::ColumnHeader);
    const Band *master = m_template.band(BandKind::MasterData);
    const Band *summary = m_template.band(BandKind::Summary);
    const Band *pageFooter = m_template.band(BandKind::PageFooter);
    // The footer is measured ahead to know the room each sheet keeps free. On a roll it follows
    // the last band, so nothing is reserved.
    const double footerHeight = instantiate(pageFooter, -1, 1).height;
    const double limit = bottom - (out.roll ? 0 : footerHeight);

    double y = top;
    bool fresh = true;   // nothing but headers on the current page yet
    // Copies the items to the last page, turning band positions into page positions, so
    // startPage() has to run first.
    auto place = [&](const BandInstance &bi, double at) {
        for (PlacedItem item : bi.items) {
            item.rect.translate(left, at);
            item.clip = clip;
            out.pages.last().items.append(item);
        }
    };
    auto startPage = [&](bool withColumnHeader) {
        out.pages.append(PreparedPage());
        const int page = int(out.pages.size());
        y = top;
        for (const Band *b : {pageHeader, page == 1 ? title : nullptr,
                              withColumnHeader ? columnHeader : nullptr}) {
            const BandInstance bi = instantiate(b, -1, page);
            place(bi, y);
            y += bi.height;
        }
        fresh = true;
    };
    auto finishPage = [&]() {
        const BandInstance bi = instantiate(pageFooter, -1, int(out.pages.size()));
        // On sheets the footer sits at the fixed limit, however little the page holds. On a roll
        // it adds to y, which gives the final length.
        place(bi, out.roll ? y : limit);
        if (out.roll)
            y += bi.height;
    };

    // A roll grows with its lines; past the longest page nothing can print it, so the layout
    // stops there rather than run on through every line.
    auto rollTooLong = [&] { return out.roll && y + setup.bottomMm > MaxPageMm; };
    const QString tooLong = QStringLiteral("小票长度超过了 %1 毫米的上限（共 %2 行），请分开打印。")
                                .arg(QString::number(MaxPageMm, 'f', 0)).arg(rowCount);

    startPage(true);
    if (master) {
        for (int r = 0; r < rowCount; ++r) {
            if (rollTooLong())
                return refuse(tooLong);
            // Built before the page-break test, since grown texts can make the band higher than
            // designed. With limit 280 and y at 275, a band of 8 mm would end at 283 and moves on.
            const BandInstance bi = instantiate(master, r, int(out.pages.size()));
            // A band taller than a whole page is placed once on a fresh page and clipped;
            // it never starts another page, so no template makes the layout loop.
            if (y + bi.height > limit && !fresh) {
                finishPage();
                startPage(true);
            }
            place(bi, y);
            y += bi.height;
            // From here on a band that does not fit may start a new page; with headers alone it
            // could not.
            fresh = false;
        }
    }
    if (summary) {
        BandInstance bi = instantiate(summary, -1, int(out.pages.size()));
        if (y + bi.height > limit && !fresh) {
            finishPage();
            startPage(false);
            // Resolved again, because [page] in it has to show the number of the new page.
            bi = instantiate(summary, -1, int(out.pages.size()));
        }
        place(bi, y);
        y += bi.height;
    }
    // Comes before the length test, since on a roll the footer counts as well.
    finishPage();

    if (rollTooLong())
        return refuse(tooLong);
    if (out.roll)
        pageSize.setHeight(y + setup.bottomMm);
    out.pageSizeMm = pageSize;

    // Second pass. Only the text and its line breaks are renewed; the rectangle keeps the size
    // measured with the placeholder, so positions and the page count no longer change.
    const int pages = out.pageCount();
    for (int p = 0; p < pages; ++p) {
        for (PlacedItem &item : out.pages[p].items) {
            if (!item.pageDependent)
                continue;
            Resolver r{*this, m_rows, now, item.row, p + 1, pages};
            item.style.text = r.resolve(item.source, item.style.format);
            item.lines = breakLines(item.style.text, layoutFont(item.style), item.style.width,
                                    item.style.wordWrap);
        }
    }
    return out;
}

} // namespace Report
