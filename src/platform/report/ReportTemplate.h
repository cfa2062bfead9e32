#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

// A bill template: page, bands and objects placed in millimetres. This is the in-memory form of
// the template files under report/ (UTF-8 XML, see the README); the designer edits exactly what
// is here, so everything a file can say has a field and every field is written back.

namespace Report {

inline constexpr int FormatVersion = 1;
// The longest side a page or roll may have (mm): a PDF page cannot be larger (14,400 points),
// and no printer takes more.
inline constexpr double MaxPageMm = 5080;
// The largest font a text may ask for (points).
inline constexpr double MaxFontPoints = 1000;
inline const QString DefaultFontFamily = QStringLiteral("WenQuanYi Micro Hei");

struct PageSetup {
    QString paper = QStringLiteral("A4");   // a paper name (A4, A5, B5, Letter ...) or empty
    double widthMm = 0;                     // used when paper is empty
    double heightMm = 0;
    bool landscape = false;
    double rollWidthMm = 0;                 // > 0: a roll; one page whose height follows content
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;

    bool isRoll() const { return rollWidthMm > 0; }
    bool operator==(const PageSetup &) const = default;
};

// An ellipse fills its box; a rounded rectangle's corners are arcs of an ellipse one fifth of
// the box's width and height. A bar code is a Code 128 symbol of its text (expressions resolved
// as a text object's) with that text under the bars.
enum class ObjectKind { Text, Line, Rect, Picture, Ellipse, RoundRect, Barcode };

// Frame sides of a text or rectangle.
enum FrameSide : int { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4,
                       FrameBottom = 8, FrameAll = 15 };

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct Object {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    double x = 0, y = 0, width = 0, height = 0;   // mm within the band; a line runs from
                                                  // (x, y) to (x + width, y + height)
    // text
    QString text;
    QString fontFamily = DefaultFontFamily;
    double fontSize = 10;                         // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Middle;
    bool wordWrap = false;
    bool growToFit = false;
    QString format;                               // display format of its expressions
    // text, line and rectangle
    QColor color = Qt::black;                     // text, line or frame colour
    QColor fill;                                  // background; invalid = none
    int frame = FrameNone;
    double lineWidth = 0.2;                       // mm, lines and frames
    // picture: the image file's bytes, embedded so a template is one file
    QByteArray picture;
    bool keepAspect = true;

    bool operator==(const Object &) const = default;
};

enum class BandKind { ReportTitle, PageHeader, ColumnHeader, MasterData, Summary, PageFooter };

struct Band {
    BandKind kind = BandKind::MasterData;
    double height = 0;                            // mm; grows with grow-to-fit texts
    QList<Object> objects;

    bool operator==(const Band &) const = default;
};

struct Variable {
    QString name;
    QString value;                                // the text it prints when nobody sets it

    bool operator==(const Variable &) const = default;
};

struct Template {
    QString title;                                // what the designer and preview call it
    PageSetup page;
    QList<Variable> variables;
    QList<Band> bands;

    bool operator==(const Template &) const = default;

    Object *findObject(const QString &name);
    const Band *band(BandKind kind) const;
};

QString bandKindName(BandKind kind);

// Why the template cannot be laid out, in Chinese; empty when it can: a page or roll beyond
// MaxPageMm, a text set to wrap without room for a single character, a font beyond
// MaxFontPoints. Names the object at fault.
QString checkTemplate(const Template &t);

// Reads a template from XML. On failure returns false and a Chinese message for the user
// (without the file name: the caller knows which file it was).
bool fromXml(const QByteArray &xml, Template &out, QString *error);
QByteArray toXml(const Template &t);

// File variants: the message names the file. A name without an extension gets ".rmf".
bool loadTemplate(const QString &fileName, Template &out, QString *error);
bool saveTemplate(const QString &fileName, const Template &t, QString *error);
QString withTemplateExtension(const QString &fileName);

} // namespace Report
