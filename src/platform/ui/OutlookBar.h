#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QScrollArea>
#include <QString>
#include <QToolButton>

class QVBoxLayout;
class OutlookBar;
class OutlookHeader;

// One button of a header: a word-wrapped caption over an icon of the bar's button list.
class OutlookButton : public QToolButton
{
    Q_OBJECT
public:
    OutlookButton(OutlookHeader *header, const QString &caption);

    OutlookHeader *header() const { return m_header; }
    QString caption() const { return m_caption; }
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);
    // A free number the owner gives the button (-1 marks an external module).
    int Tag = 0;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    OutlookHeader *m_header;
    QString m_caption;
    int m_imageIndex = -1;
};

// A header that opens and closes over its buttons.
class OutlookHeader : public QWidget
{
    Q_OBJECT
public:
    OutlookHeader(OutlookBar *bar, const QString &caption);

    OutlookBar *bar() const { return m_bar; }
    QString caption() const;
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);

    bool isOpen() const;
    void setOpen(bool open);

    OutlookButton *addButton(const QString &caption, int imageIndex, int tag = 0);
    const QList<OutlookButton *> &buttons() const { return m_buttons; }

    // The header strip's background: alpha blend, colour, transparent style.
    int backgroundAlpha = 255;
    QColor backgroundColor;
    bool backgroundTransparent = false;
    bool drawFocusedButton = false;

    QToolButton *title() const { return m_title; }
    void refreshLook();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OutlookBar *m_bar;
    QToolButton *m_title;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    QList<OutlookButton *> m_buttons;
    int m_imageIndex = -1;
};

// The navigation bar of the main window: a flat list of headers, each with its buttons, one
// header active. Headers and buttons take their icons by index from two icon lists; presets
// 0-10 are style sheets.
class OutlookBar : public QScrollArea
{
    Q_OBJECT
public:
    enum BackgroundStyle { Solid, TiledBitmap };

    explicit OutlookBar(QWidget *parent = nullptr);

    void setHeaderImages(const QList<QIcon> &icons);
    void setButtonImages(const QList<QIcon> &icons);
    QIcon headerImage(int index) const;
    QIcon buttonImage(int index) const;

    OutlookHeader *addHeader(const QString &caption, int imageIndex);
    int headerCount() const { return m_headers.size(); }
    OutlookHeader *header(int index) const;
    const QList<OutlookHeader *> &headers() const { return m_headers; }
    // Deletes every header with its buttons.
    void clear();

    // Raises std::out_of_range for an index without a header.
    void setActiveHeader(int index);
    OutlookHeader *activeHeader() const { return m_active; }
    int activeHeaderIndex() const { return m_headers.indexOf(m_active); }

    void setPreset(int preset);   // 0..10; other numbers give 0
    int preset() const { return m_preset; }

    void setBackgroundStyle(BackgroundStyle style);
    BackgroundStyle backgroundStyle() const { return m_bgStyle; }
    void setBackgroundBitmap(const QPixmap &pixmap);
    QPixmap backgroundBitmap() const { return m_bgBitmap; }

    // Gradients of the buttons at rest and of the focused button.
    void setButtonUpGradient(const QColor &from, const QColor &to);
    void setButtonFocusedGradient(const QColor &from, const QColor &to);
    QColor buttonUpFrom, buttonUpTo, buttonFocusedFrom, buttonFocusedTo;
    bool captionCustomDraw = false;

    void refreshLook();

Q_SIGNALS:
    void buttonClicked(OutlookButton *button);
    // A right click on a header (button null) or a button; a receiver that shows a menu sets
    // *handled.
    void contextPopup(OutlookHeader *header, OutlookButton *button, const QPoint &globalPos,
                      bool *handled);

private:
    friend class OutlookHeader;
    friend class OutlookButton;
    QWidget *m_content;
    QVBoxLayout *m_layout;
    QList<OutlookHeader *> m_headers;
    OutlookHeader *m_active = nullptr;
    QList<QIcon> m_headerImages;
    QList<QIcon> m_buttonImages;
    int m_preset = 0;
    BackgroundStyle m_bgStyle = Solid;
    QPixmap m_bgBitmap;
};

// The style sheet of a preset, 0..10 (psOutlook .. psExplorerBar2000).
QString OutlookPresetStyleSheet(int preset);
