#pragma once

#include "platform/report/ReportTemplate.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

class QUndoStack;

namespace Report {

// An object of a template: its band's index and its index within the band.
struct ObjectRef {
    int band = -1;
    int index = -1;

    bool isValid() const { return band >= 0 && index >= 0; }
    bool operator==(const ObjectRef &) const = default;
    auto operator<=>(const ObjectRef &) const = default;
};

// A template being designed: the template, the file it came from, every edit as one step that
// can be undone, and the recovery copy that keeps unsaved edits when the program dies.
//
// Edits never rebuild an object from what the designer knows of it: they change the fields
// they are about on the stored object, so an object of a kind the designer does not draw or
// edit is written back exactly as it was read.
class TemplateDocument : public QObject
{
    Q_OBJECT
public:
    explicit TemplateDocument(QObject *parent = nullptr);
    ~TemplateDocument() override;

    // The file's neighbours: the recovery copy of unsaved edits, and the marker that says the
    // file was designed here (the build's resource copy never overwrites a marked template).
    static QString recoveryFileName(const QString &fileName);
    static QString markerFileName(const QString &fileName);

    // Reads the file; false with the engine's message (the file is not touched). The recovery
    // copy is not looked at: see hasRecovery().
    bool open(const QString &fileName, QString *error);
    const QString &fileName() const { return m_fileName; }

    bool hasRecovery() const;
    // Takes the recovery copy's template as an unsaved edit (one undo step back to the file).
    bool restoreRecovery(QString *error);
    // Forgets the unsaved edits' copy (the user chose not to keep them).
    void discardRecovery();

    const Template &templ() const { return m_template; }
    QUndoStack *undoStack() const { return m_undo; }
    bool isModified() const;

    // Writes the template to its file in one step, marks it as designed and drops the recovery
    // copy. On failure the file is as it was, the edits stay, and *error says why.
    bool save(QString *error);

    // ---- edits (each one step of the undo stack) ----------------------------------------------

    // Replaces the whole template. Steps with the same mergeKey in a row become one step (the
    // presses of an arrow key).
    void setTemplate(const Template &t, const QString &what, int mergeKey = -1);

    // A band of that kind at its place in the order of kinds; -1 when there is one already.
    int addBand(BandKind kind, double heightMm);
    void removeBand(int band);
    void setBandHeight(int band, double heightMm);

    // A new object of the kind with a default size at the point (mm within the band).
    ObjectRef addObject(int band, ObjectKind kind, const QPointF &atMm);
    // Replaces one object with the given one (the property panel's edits).
    void setObject(const ObjectRef &ref, const Object &o, const QString &what);
    // Moves or resizes the objects by whole grid steps; `merge` joins a run of key presses.
    void moveObjects(const QList<ObjectRef> &refs, double dxMm, double dyMm, bool merge = false);
    void resizeObjects(const QList<ObjectRef> &refs, double dwMm, double dhMm, bool merge = false);
    void deleteObjects(const QList<ObjectRef> &refs);
    // Copies of the objects placed in the band, a grid step down and right of where they were;
    // the new objects' references.
    QList<ObjectRef> pasteObjects(int band, const QList<Object> &objects);
    // Appends an expression ("[var.dh]") to a text object's text.
    void insertExpression(const ObjectRef &ref, const QString &expression);
    void setPage(const PageSetup &page);

    // A column of empty framed cells titled `title` in the column-header band and the master
    // band at xMm, moving everything at or right of xMm by widthMm. False when the template
    // has no master band.
    bool insertBlankColumn(double xMm, double widthMm, const QString &title);
    // The reverse: removes the column's cells that begin at xMm in both bands and moves
    // what lies right of it back. False when no cell begins there.
    bool deleteColumn(double xMm);

    // The width objects may use: the page or roll less the left and right margins.
    double printableWidthMm() const;
    // Objects that reach beyond the printable width.
    QList<ObjectRef> objectsBeyondWidth() const;

    const Object *object(const ObjectRef &ref) const;

    // The grid objects snap to (mm).
    static constexpr double GridMm = 1.0;

Q_SIGNALS:
    // After every edit, undo and redo.
    void changed();

private:
    class Step;
    void apply(const Template &t);
    void afterChange();
    void writeRecovery();

    Template m_template;
    QString m_fileName;
    QUndoStack *m_undo = nullptr;
};

} // namespace Report
