#pragma once

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportTemplate.h"

#include <QDateTime>
#include <QHash>
#include <QSizeF>
#include <QString>

namespace Report {

class RowSource;

// The bill-template engine: a template, the variables a print sets, the lines it runs over.
//
// Texts of text objects hold expressions in square brackets:
//   [var.dh]            a variable (set by the print, else the template's default, else empty)
//   [line.spmc]         a field of the current line (outside the master band: the first line)
//   [sum(line.zje)]     the exact sum of a field over all lines; [count] the number of lines
//   [row]               the current line's number, from 1
//   [page] [pages]      page number and page count
//   [date] [time]       the moment the report was prepared
// An expression may end in "|format": "0.00", "#,##0.00" (number masks), "money" ("￥1,234.50"),
// "capitals" (amount in Chinese capital figures), or a date/time pattern ("yyyy-MM-dd").
// The object's display format applies to expressions that name none. "[[" prints "[".
// An expression that cannot be read prints as written, so the mistake shows in the preview.
class Engine
{
public:
    Engine() = default;

    // Loads a template file (a name without extension gets ".rmf"). On failure the template
    // held before stays and errorString() says why, naming the file.
    bool loadFromFile(const QString &fileName);
    void setTemplate(const Template &t);
    const Template &templ() const { return m_template; }
    QString errorString() const { return m_error; }

    // Values are text; a name that the template does not declare is created.
    void setVariable(const QString &name, const QString &value);
    QString variable(const QString &name) const;

    // The object of that name in any band, nullptr when there is none.
    Object *findObject(const QString &name) { return m_template.findObject(name); }

    // Not owned; nullptr: no lines (the master band is not printed).
    void setRowSource(const RowSource *rows) { m_rows = rows; }

    // The moment [date] and [time] print; the caller's clock (default: the system's).
    void setPrintTime(const QDateTime &when) { m_printTime = when; }

    // Lays the pages out. Text is measured with real fonts, so a QGuiApplication must exist.
    // A template that cannot be laid out (see checkTemplate, and a roll that would pass
    // MaxPageMm) gives a report without pages whose error says why, naming the template.
    PreparedReport prepare() const;

    // One text resolved outside a layout (the designer's sample, tests).
    QString resolveText(const QString &text, const QString &format = QString(),
                        int row = -1, int page = 1, int pages = 1) const;

private:
    Template m_template;
    QHash<QString, QString> m_variables;   // lower-case name -> value
    const RowSource *m_rows = nullptr;
    QDateTime m_printTime;
    QString m_error;
    QString m_fileName;                    // the template file, when loaded from one
};

// The page's size in mm as the engine lays it out (a paper name, or width and height; turned
// for landscape). A roll's width is the roll's.
QSizeF paperSize(const PageSetup &page);

} // namespace Report
