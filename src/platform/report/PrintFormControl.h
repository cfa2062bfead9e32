#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

class QPainter;
class QPrinter;
class QWidget;

// Prints a control (a card, a form panel) as it looks on the screen: drawn at the printer's
// resolution, scaled down when wider than the paper, and cut into as many pages as its height
// needs. The print offsets X and Y (default 25, in the control's own pixels) are kept in
// "tiq2000.Ini" directly in the program folder, in the section named by [Application] Name of
// that file (default "PrintControl"); that file is not the program settings "ini\tiq2000.ini".
class TPrintFormControl : public QObject
{
    Q_OBJECT
public:
    explicit TPrintFormControl(QWidget *owner);

    // The control to print; nullptr prints the owner.
    void SetControl(QWidget *control);
    QWidget *control() const;

    // Where the offsets are kept, and their values as the file holds them now.
    static QString SettingsFileName();
    static QString SettingsSection();
    static int OffsetX();
    static int OffsetY();

    // The slices of the control (in its pixels) that go onto the pages, top to bottom, for a
    // printable area of the given size (device pixels) at the given scale of control pixels to
    // device pixels, after the offsets.
    static QList<QRect> PageSlices(const QSize &control, const QSizeF &area, double scale,
                                   int offsetX, int offsetY);

    // Draws every page onto the printer (begun here); answers the number of pages.
    int PrintTo(QPrinter *printer);

    // Resets the page state and shows the preview window "预览窗口" modally, the control drawn
    // page by page; answers the window's result.
    int Preview();

private:
    double scaleFor(const QPrinter &printer) const;

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_control;
    int m_pages = 0;
};
