/*
 * Holds the template being designed and turns edits into undoable steps. An editing method copies
 * m_template, changes the copy and passes it to setTemplate, which pushes a Step; the undo stack
 * runs the step, and its indexChanged signal leads to afterChange, which updates the recovery file
 * and emits changed(). Objects are addressed by band and index, so adding or removing bands or
 * objects can make references held by a caller stale. The stack's clean state decides whether
 * there are unsaved changes.
 */
#include "platform/report/TemplateDocument.h"

#include "platform/report/ReportEngine.h"
#include "platform/settings/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace Report {

namespace {

// Tolerance in millimetres for comparing edges. Column positions are sums of doubles, so cells
// that meet on paper may differ in the last bits.
constexpr double Eps = 0.001;

// Rounds to the nearest whole number of grid steps: 2.6 steps become 3, and less than half a step
// becomes 0.
double snapStep(double d)
{
    return std::round(d / TemplateDocument::GridMm) * TemplateDocument::GridMm;
}

// Keys of edits that join with the next one of the same key.
enum MergeKey { MoveKey = 1, ResizeKey = 2 };

} // namespace

// One edit: the template before and after. Templates are small, so a step keeps both whole;
// that makes every edit, including ones to objects the designer does not know, undoable alike.
class TemplateDocument::Step : public QUndoCommand
{
public:
    // Keeps the whole template from before and after the edit. A key of -1 marks an edit that
    // never joins with another.
    Step(TemplateDocument *doc, Template before, Template after, const QString &text, int key)
        : QUndoCommand(text), m_doc(doc), m_before(std::move(before)), m_after(std::move(after)),
          m_key(key)
    {
    }
    // Also runs when the step is first pushed, so this is where a new edit takes effect.
    void redo() override { m_doc->apply(m_after); }
    void undo() override { m_doc->apply(m_before); }
    int id() const override { return m_key; }
    // Keeps this step's m_before and takes over the later m_after, so five joined moves are undone
    // in one go. Only the key is compared, not the objects: moves of different objects in a row
    // join as well.
    bool mergeWith(const QUndoCommand *other) override
    {
        if (other->id() != m_key || m_key < 0)
            return false;
        m_after = static_cast<const Step *>(other)->m_after;
        return true;
    }

private:
    // Not owned. The stack that owns the steps is a child of this document, so the pointer stays
    // good while they can run.
    TemplateDocument *m_doc;
    Template m_before;
    Template m_after;
    int m_key;
};

TemplateDocument::TemplateDocument(QObject *parent)
    : QObject(parent), m_undo(new QUndoStack(this))
{
    // indexChanged also follows a merged step and a return to the saved state.
    connect(m_undo, &QUndoStack::indexChanged, this, &TemplateDocument::afterChange);
}

TemplateDocument::~TemplateDocument() = default;

// Adds the extension first, so that "bill" and "bill.rmf" share "bill.rmf.recover". That name has
// a suffix of its own, and loadTemplate opens it unchanged.
QString TemplateDocument::recoveryFileName(const QString &fileName)
{
    return withTemplateExtension(fileName) + QStringLiteral(".recover");
}

QString TemplateDocument::markerFileName(const QString &fileName)
{
    return withTemplateExtension(fileName) + QStringLiteral(".designed");
}

// Loads into a local template, so a file that cannot be read leaves the current document in place.
bool TemplateDocument::open(const QString &fileName, QString *error)
{
    Template t;
    if (!loadTemplate(fileName, t, error))
        return false;
    m_fileName = withTemplateExtension(fileName);
    m_undo->clear();
    m_template = t;
    Q_EMIT changed();
    return true;
}

bool TemplateDocument::hasRecovery() const
{
    return !m_fileName.isEmpty() && QFileInfo::exists(recoveryFileName(m_fileName));
}

// Goes through setTemplate, so the restored state counts as an unsaved edit and undo leads back to
// the content it replaced.
bool TemplateDocument::restoreRecovery(QString *error)
{
    Template t;
    if (!loadTemplate(recoveryFileName(m_fileName), t, error))
        return false;
    setTemplate(t, QStringLiteral("恢复未保存的修改"));
    return true;
}

void TemplateDocument::discardRecovery()
{
    if (!m_fileName.isEmpty())
        QFile::remove(recoveryFileName(m_fileName));
}

// Undoing back to the last saved step makes the document unmodified again.
bool TemplateDocument::isModified() const
{
    return !m_undo->isClean();
}

// When writing the template fails, the unsaved state and the recovery file both remain. The
// marker's own result does not affect the outcome.
bool TemplateDocument::save(QString *error)
{
    if (!saveTemplate(m_fileName, m_template, error))
        return false;
    WriteFileAtomically(markerFileName(m_fileName),
                        QByteArrayLiteral("Designed in the template designer: the build's "
                                          "resource copy leaves this template alone.\n"));
    m_undo->setClean();
    // setClean does not move the stack's index, so afterChange does not run and the recovery file
    // has to be removed here.
    discardRecovery();
    return true;
}

// Called by the steps only; it emits nothing itself, because the stack's signal follows once the
// step has run.
void TemplateDocument::apply(const Template &t)
{
    m_template = t;
}

void TemplateDocument::afterChange()
{
    // Comes before the signal, so that a receiver asking hasRecovery() sees the state after this
    // change.
    writeRecovery();
    Q_EMIT changed();
}

// A document without a file name has no place for a recovery file. Once undo reaches the saved
// state, the copy would add nothing to the template file and is removed.
void TemplateDocument::writeRecovery()
{
    if (m_fileName.isEmpty())
        return;
    if (isModified())
        WriteFileAtomically(recoveryFileName(m_fileName), toXml(m_template));
    else
        discardRecovery();
}

// The common way in for edits. An unchanged template adds no step, so undo has no steps without
// effect; the stack takes ownership of the new one.
void TemplateDocument::setTemplate(const Template &t, const QString &what, int mergeKey)
{
    if (t == m_template)
        return;
    m_undo->push(new Step(this, m_template, t, what, mergeKey));
}

// Allows one band of each kind and returns -1 if it exists already. References to objects in bands
// behind the new one are off by one afterwards.
int TemplateDocument::addBand(BandKind kind, double heightMm)
{
    if (m_template.band(kind))
        return -1;
    Template t = m_template;
    Band band;
    band.kind = kind;
    band.height = std::max(heightMm, GridMm);
    // Bands stand in the order they print: the page header above the title.
    auto rank = [](BandKind k) {
        // PageHeader is 1 in the enum, after ReportTitle at 0; the rank of -1 moves it to the
        // front.
        return k == BandKind::PageHeader ? -1 : int(k);
    };
    int at = 0;
    // Stops at the first band of a higher rank: a column header (2) added to title (0) and lines
    // (3) goes to index 1.
    while (at < t.bands.size() && rank(t.bands[at].kind) < rank(kind))
        ++at;
    t.bands.insert(at, band);
    setTemplate(t, QStringLiteral("添加栏"));
    return at;
}

// The band's objects go with it, and references into later bands shift by one.
void TemplateDocument::removeBand(int band)
{
    if (band < 0 || band >= m_template.bands.size())
        return;
    Template t = m_template;
    t.bands.removeAt(band);
    setTemplate(t, QStringLiteral("删除栏"));
}

void TemplateDocument::setBandHeight(int band, double heightMm)
{
    if (band < 0 || band >= m_template.bands.size() || heightMm <= 0)
        return;
    Template t = m_template;
    t.bands[band].height = heightMm;
    setTemplate(t, QStringLiteral("栏高"));
}

// Appends at the end, so references to existing objects stay right. The position is snapped to the
// grid, and an invalid band gives a default reference.
ObjectRef TemplateDocument::addObject(int band, ObjectKind kind, const QPointF &atMm)
{
    if (band < 0 || band >= m_template.bands.size())
        return {};
    Object o;
    o.kind = kind;
    o.x = snapStep(atMm.x());
    o.y = snapStep(atMm.y());
    switch (kind) {
    case ObjectKind::Text:
        o.width = 30;
        o.height = 6;
        o.text = QStringLiteral("文字");
        break;
    case ObjectKind::Line:
        o.width = 30;
        // A line runs from its position to position plus size, so a height of 0 makes it
        // horizontal.
        o.height = 0;
        break;
    default:
        o.width = 20;
        o.height = 10;
        break;
    }
    Template t = m_template;
    t.bands[band].objects.append(o);
    setTemplate(t, QStringLiteral("添加对象"));
    return {band, int(t.bands[band].objects.size()) - 1};
}

// Returns null for a stale or invalid reference. The pointer leads into m_template and must not be
// kept across an edit, which replaces the whole template.
const Object *TemplateDocument::object(const ObjectRef &ref) const
{
    if (ref.band < 0 || ref.band >= m_template.bands.size())
        return nullptr;
    const Band &b = m_template.bands[ref.band];
    if (ref.index < 0 || ref.index >= b.objects.size())
        return nullptr;
    return &b.objects[ref.index];
}

void TemplateDocument::setObject(const ObjectRef &ref, const Object &o, const QString &what)
{
    if (!object(ref))
        return;
    Template t = m_template;
    t.bands[ref.band].objects[ref.index] = o;
    setTemplate(t, what);
}

// Snaps the distance, not the positions, so an object off the grid keeps its offset from it. All
// objects move in one step, and stale references are skipped.
void TemplateDocument::moveObjects(const QList<ObjectRef> &refs, double dxMm, double dyMm,
                                   bool merge)
{
    const double dx = snapStep(dxMm);
    const double dy = snapStep(dyMm);
    if (dx == 0 && dy == 0)
        return;
    Template t = m_template;
    for (const ObjectRef &r : refs) {
        if (!object(r))
            continue;
        Object &o = t.bands[r.band].objects[r.index];
        // Rounded to the thousandth that the file keeps, so saving and loading does not shift the
        // object.
        o.x = std::round((o.x + dx) * 1000) / 1000;
        // Objects stop at the top of their band one by one: with y at 1 and 3, a move of -2 gives
        // 0 and 1. There is no such bound for x.
        o.y = std::max(0.0, std::round((o.y + dy) * 1000) / 1000);
    }
    setTemplate(t, QStringLiteral("移动"), merge ? MoveKey : -1);
}

void TemplateDocument::resizeObjects(const QList<ObjectRef> &refs, double dwMm, double dhMm,
                                     bool merge)
{
    const double dw = snapStep(dwMm);
    const double dh = snapStep(dhMm);
    if (dw == 0 && dh == 0)
        return;
    Template t = m_template;
    for (const ObjectRef &r : refs) {
        if (!object(r))
            continue;
        Object &o = t.bands[r.band].objects[r.index];
        // A line may have a negative width or height, as it can run left or up, so its bound is
        // far out of reach. Other objects stay at least one grid step wide, and their height ends
        // at 0.
        o.width = std::max(o.kind == ObjectKind::Line ? -1e9 : GridMm, o.width + dw);
        o.height = std::max(o.kind == ObjectKind::Line ? -1e9 : 0.0, o.height + dh);
    }
    setTemplate(t, QStringLiteral("改变大小"), merge ? ResizeKey : -1);
}

void TemplateDocument::deleteObjects(const QList<ObjectRef> &refs)
{
    QList<ObjectRef> sorted;
    // Drops stale and repeated references. Removing index 2 twice would also take the object that
    // had moved up into its place.
    for (const ObjectRef &r : refs)
        if (object(r) && !sorted.contains(r))
            sorted << r;
    if (sorted.isEmpty())
        return;
    // From the back, so that the indexes still to come stay right.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    Template t = m_template;
    // Of indexes 1 and 3, 3 goes first; the other way round, the object at 3 would already have
    // moved to 2.
    for (const ObjectRef &r : sorted)
        t.bands[r.band].objects.removeAt(r.index);
    setTemplate(t, QStringLiteral("删除对象"));
}

// Places the copies one grid step right and down of the given positions, and returns their
// references in the order of the input.
QList<ObjectRef> TemplateDocument::pasteObjects(int band, const QList<Object> &objects)
{
    if (band < 0 || band >= m_template.bands.size() || objects.isEmpty())
        return {};
    Template t = m_template;
    QList<ObjectRef> added;
    for (Object o : objects) {
        o.x += GridMm;
        o.y += GridMm;
        t.bands[band].objects.append(o);
        added << ObjectRef{band, int(t.bands[band].objects.size()) - 1};
    }
    setTemplate(t, QStringLiteral("粘贴"));
    return added;
}

// Adds the expression at the end of the text; a reference to another kind of object does nothing.
void TemplateDocument::insertExpression(const ObjectRef &ref, const QString &expression)
{
    const Object *o = object(ref);
    if (!o || o->kind != ObjectKind::Text)
        return;
    Object changedObject = *o;
    changedObject.text += expression;
    setObject(ref, changedObject, QStringLiteral("插入变量"));
}

void TemplateDocument::setPage(const PageSetup &page)
{
    Template t = m_template;
    t.page = page;
    setTemplate(t, QStringLiteral("页面设置"));
}

namespace {

// The bands whose cells form the columns: the column header, the lines and the summary (its
// total cells stand under the columns).
bool isColumnBand(BandKind k)
{
    return k == BandKind::ColumnHeader || k == BandKind::MasterData || k == BandKind::Summary;
}

// A text cell of the band that begins at x, to take its look from.
const Object *cellAt(const Band &b, double x)
{
    for (const Object &o : b.objects)
        if (o.kind == ObjectKind::Text && std::abs(o.x - x) < Eps)
            return &o;
    // No cell begins at x, for instance to the right of the last column, so the first framed text
    // serves as the model.
    for (const Object &o : b.objects)
        if (o.kind == ObjectKind::Text && o.frame != FrameNone)
            return &o;
    return nullptr;
}

} // namespace

// Opens a gap of widthMm at xMm in the column bands and puts an empty cell into it. Inserting 20
// mm at 30 moves a cell from 30 to 50, leaves one spanning 0 to 30 alone and widens a rule of 60
// mm across the place to 80.
bool TemplateDocument::insertBlankColumn(double xMm, double widthMm, const QString &title)
{
    if (!m_template.band(BandKind::MasterData) || widthMm <= 0)
        return false;
    Template t = m_template;
    for (Band &b : t.bands) {
        if (!isColumnBand(b.kind))
            continue;
        Object cell;
        // The look is copied before the loop, since shifting and appending change the list this
        // pointer comes from.
        const Object *look = cellAt(b, xMm);
        if (look)
            cell = *look;
        for (Object &o : b.objects) {
            if (o.x >= xMm - Eps)
                o.x += widthMm;
            else if (o.x + o.width > xMm + Eps)
                o.width += widthMm;   // a frame or rule across the place widens with the table
        }
        // Totals move along with their columns, but the new column gets no total cell.
        if (b.kind == BandKind::Summary)
            continue;
        // Only the look is kept from the model; name, text and format belong to its own data.
        cell.kind = ObjectKind::Text;
        cell.name.clear();
        cell.x = xMm;
        cell.y = 0;
        cell.width = widthMm;
        cell.height = b.height;
        cell.frame = FrameAll;
        cell.wordWrap = false;
        cell.growToFit = false;
        cell.format.clear();
        cell.picture.clear();
        if (b.kind == BandKind::ColumnHeader) {
            cell.text = title;
            cell.align = HAlign::Center;
        } else {
            cell.text.clear();
        }
        b.objects.append(cell);
    }
    setTemplate(t, QStringLiteral("插入空白列"));
    return true;
}

// Closes the gap the column leaves, as one step. Returns false and changes nothing when no text
// cell begins at xMm.
bool TemplateDocument::deleteColumn(double xMm)
{
    double width = 0;
    // The width comes from the lines, and from the column header only if the lines have no cell
    // there.
    for (const BandKind k : {BandKind::MasterData, BandKind::ColumnHeader}) {
        const Band *b = m_template.band(k);
        if (!b || width > 0)
            continue;
        for (const Object &o : b->objects)
            if (o.kind == ObjectKind::Text && std::abs(o.x - xMm) < Eps && o.width > 0)
                width = o.width;
    }
    if (width <= 0)
        return false;
    Template t = m_template;
    for (Band &b : t.bands) {
        if (!isColumnBand(b.kind))
            continue;
        QList<Object> kept;
        for (Object o : b.objects) {
            // Summary objects are kept, so a total or label at this place is not lost with the
            // column.
            const bool inColumn = std::abs(o.x - xMm) < Eps && o.width <= width + Eps
                && b.kind != BandKind::Summary;
            if (inColumn)
                continue;
            // With a column of 20 mm at 30, a cell at 50 moves back to 30 and a rule from 0 to 80
            // shrinks to 60.
            if (o.x >= xMm + width - Eps)
                o.x -= width;
            else if (o.x < xMm - Eps && o.x + o.width >= xMm + width - Eps)
                o.width -= width;
            kept << o;
        }
        b.objects = kept;
    }
    setTemplate(t, QStringLiteral("删除列"));
    return true;
}

double TemplateDocument::printableWidthMm() const
{
    const PageSetup &p = m_template.page;
    // On a roll the width is set by the roll, whatever paper name the page carries.
    const double page = p.isRoll() ? p.rollWidthMm : paperSize(p).width();
    return page - p.leftMm - p.rightMm;
}

QList<ObjectRef> TemplateDocument::objectsBeyondWidth() const
{
    const double width = printableWidthMm();
    QList<ObjectRef> out;
    for (int b = 0; b < m_template.bands.size(); ++b) {
        const QList<Object> &objects = m_template.bands[b].objects;
        for (int i = 0; i < objects.size(); ++i) {
            const Object &o = objects[i];
            // Taking the larger end covers lines with a negative width: one from 50 with width -30
            // reaches 50, not 20. An object ending exactly at the margin is not reported.
            if (std::max(o.x, o.x + o.width) > width + Eps)
                out << ObjectRef{b, i};
        }
    }
    return out;
}

} // namespace Report
