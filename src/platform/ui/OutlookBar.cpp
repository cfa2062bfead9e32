/*
 * Builds a scrolling column of collapsible groups, each a title button above a body of tool
 * buttons. Clicks on the buttons and context menus on either kind come out as signals of the bar,
 * so a window connects to it once. The look is one style sheet that refreshLook() rebuilds whole
 * from the preset, gradients and picture; headers with their own colour then add a sheet to their
 * title. Icons are taken from the image lists at the moment setImageIndex() runs, so the lists
 * must be filled before headers and buttons are added.
 */
#include "platform/ui/OutlookBar.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Tool buttons do not wrap their text; long captions are broken by hand so that the button
// keeps the bar's width.
QString wrapped(const QString &caption)
{
    // Counts characters, not words: a caption of 8 breaks into 6 and 2, one of exactly 6 stays
    // whole.
    constexpr int perLine = 6;
    if (caption.size() <= perLine)
        return caption;
    QString out;
    for (int i = 0; i < caption.size(); i += perLine) {
        if (!out.isEmpty())
            out += u'\n';
        out += caption.mid(i, perLine);
    }
    return out;
}

QString colorName(const QColor &c)
{
    // An invalid QColor would be named as black, hence the separate word. HexArgb writes the alpha
    // first, the order in which Qt style sheets read eight digits.
    return c.isValid() ? c.name(QColor::HexArgb) : QStringLiteral("transparent");
}

struct Preset {
    const char *bar;
    const char *header;
    const char *headerText;
    const char *button;
};

// psOutlook, psFlatOutlook, psOutlookExpress, psOffice, psOfficeXP, psOffice2000, psToolBox,
// psFlatToolBox, psExplorerBar, psExplorerBarXP, psExplorerBar2000
constexpr Preset presets[11] = {
    {"#808080", "#c0c0c0", "#000000", "#ffffff"},
    {"#a0a0a0", "#d4d0c8", "#000000", "#ffffff"},
    {"#ffffff", "#e8eef7", "#1c3f94", "#1c3f94"},
    {"#f0f0f0", "#d8e4f8", "#000000", "#000000"},
    {"#f7f7f7", "#c1d2ee", "#000000", "#000000"},
    {"#ececec", "#d4d0c8", "#000000", "#000000"},
    {"#d4d0c8", "#d4d0c8", "#000000", "#000000"},
    {"#e0e0e0", "#e0e0e0", "#000000", "#000000"},
    {"#7ba2e7", "#ffffff", "#215dc6", "#215dc6"},
    {"#6375d6", "#f0f4ff", "#215dc6", "#215dc6"},
    {"#a0b0d0", "#ececec", "#000080", "#000080"},
};

// The scrolled content of the bar: the preset's colour, or the bar's picture tiled over it.
// Painted here rather than through a palette, which a style sheet on the bar overrides.
class OutlookContent : public QWidget
{
public:
    explicit OutlookContent(OutlookBar *bar) : m_bar(bar)
    {
        // The preset sheet selects this widget by its object name; the two must change together,
        // or the background is lost.
        setObjectName(QStringLiteral("OutlookContent"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QStyleOption opt;
        opt.initFrom(this);
        // A QWidget subclass that paints itself gets its style sheet background only through this
        // call. It comes first, so the colour shows through transparent parts of the picture.
        style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
        if (m_bar->backgroundStyle() == OutlookBar::TiledBitmap
            && !m_bar->backgroundBitmap().isNull())
            p.drawTiledPixmap(rect(), m_bar->backgroundBitmap());
    }

private:
    OutlookBar *m_bar;
};

} // namespace

QString OutlookPresetStyleSheet(int preset)
{
    // The table has entries 0 to 10, and any other number takes the first.
    if (preset < 0 || preset > 10)
        preset = 0;
    const Preset &p = presets[preset];
    // Title and buttons are both QToolButtons, so the rules tell them apart by dynamic property.
    // The header's text colour, %3, also frames a button under the pointer.
    return QStringLiteral("OutlookBar > QWidget > QWidget#OutlookContent { background: %1; }"
                          "QToolButton[outlookHeader=\"true\"] { background: %2; color: %3;"
                          " font-weight: bold; border: 1px solid #8090b0; padding: 3px; }"
                          "QToolButton[outlookButton=\"true\"] { color: %4; border: none;"
                          " padding: 2px; }"
                          "QToolButton[outlookButton=\"true\"]:hover { border: 1px solid %3; }")
        .arg(QLatin1String(p.bar), QLatin1String(p.header), QLatin1String(p.headerText),
             QLatin1String(p.button));
}

// ---- OutlookButton ------------------------------------------------------------------------------

OutlookButton::OutlookButton(OutlookHeader *header, const QString &caption)
    : QToolButton(header)
    , m_header(header)
    , m_caption(caption)
{
    // Only the displayed text gets the line breaks; the tooltip and m_caption keep the caption
    // whole.
    setText(wrapped(caption));
    setToolTip(caption);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    setAutoRaise(true);
    // A style sheet evaluates properties when the widget is polished, so this is set before the
    // button is first shown.
    setProperty("outlookButton", true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QToolButton::clicked, this,
            [this] { Q_EMIT m_header->bar()->buttonClicked(this); });
}

void OutlookButton::setImageIndex(int index)
{
    m_imageIndex = index;
    setIcon(m_header->bar()->buttonImage(index));
}

void OutlookButton::contextMenuEvent(QContextMenuEvent *event)
{
    bool handled = false;
    // The slot answers through a pointer to a local variable, so it must be connected directly,
    // not queued. With no answer the event stays unaccepted and goes on to the parent.
    Q_EMIT m_header->bar()->contextPopup(m_header, this, event->globalPos(), &handled);
    event->setAccepted(handled);
}

// ---- OutlookHeader ------------------------------------------------------------------------------

OutlookHeader::OutlookHeader(OutlookBar *bar, const QString &caption)
    : QWidget(bar->m_content)
    , m_bar(bar)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new QToolButton(this);
    m_title->setText(caption);
    m_title->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_title->setProperty("outlookHeader", true);
    // The title is a plain QToolButton, so its context menu is caught by eventFilter() instead of
    // an override.
    m_title->installEventFilter(this);
    layout->addWidget(m_title);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(4, 2, 4, 4);
    m_bodyLayout->setSpacing(2);
    layout->addWidget(m_body);
    m_body->setVisible(false);
    // A click toggles this group alone and leaves the others as they are. The group becomes the
    // active one even when the click closes it.
    connect(m_title, &QToolButton::clicked, this, [this] {
        setOpen(!isOpen());
        m_bar->m_active = this;
    });
}

QString OutlookHeader::caption() const
{
    return m_title->text();
}

void OutlookHeader::setImageIndex(int index)
{
    m_imageIndex = index;
    m_title->setIcon(m_bar->headerImage(index));
}

bool OutlookHeader::isOpen() const
{
    // isVisible() would be false for an open group while the bar itself is not on screen;
    // isHidden() reflects only what setOpen() asked for.
    return !m_body->isHidden();
}

void OutlookHeader::setOpen(bool open)
{
    m_body->setVisible(open);
}

OutlookButton *OutlookHeader::addButton(const QString &caption, int imageIndex, int tag)
{
    auto *b = new OutlookButton(this, caption);
    b->Tag = tag;
    b->setImageIndex(imageIndex);
    // The layout moves the button from the header into m_body, so that it disappears when the
    // group closes.
    m_bodyLayout->addWidget(b);
    m_buttons.append(b);
    return b;
}

void OutlookHeader::refreshLook()
{
    // Without a colour of its own the title is left to the preset's header rule.
    if (!backgroundColor.isValid())
        return;
    QColor c = backgroundColor;
    // The alpha counts only for a transparent header. Black at alpha 200 then gets white text; at
    // 100 the strip is too faint for that, and the preset's text colour stays.
    c.setAlpha(backgroundTransparent ? backgroundAlpha : 255);
    QString sheet = QStringLiteral("background: %1;").arg(colorName(c));
    // The presets write dark captions; on a dark strip the caption turns white to stay legible.
    if (c.alpha() >= 128 && c.lightness() < 128)
        sheet += QStringLiteral(" color: #ffffff;");
    // The title's own sheet wins over the bar's for what it names; font, border and padding still
    // come from the preset.
    m_title->setStyleSheet(sheet);
}

bool OutlookHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::ContextMenu) {
        bool handled = false;
        Q_EMIT m_bar->contextPopup(this, nullptr,
                                   static_cast<QContextMenuEvent *>(event)->globalPos(),
                                   &handled);
        // True stops the event here; otherwise the title button receives it as usual.
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- OutlookBar ---------------------------------------------------------------------------------

OutlookBar::OutlookBar(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_content = new OutlookContent(this);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
    // The stretch takes the spare height and keeps the headers packed at the top. It must stay the
    // last item, as addHeader() counts on it.
    m_layout->addStretch(1);
    setWidget(m_content);
    // Comes last because refreshLook() needs m_content.
    setPreset(0);
}

void OutlookBar::setHeaderImages(const QList<QIcon> &icons)
{
    m_headerImages = icons;
}

void OutlookBar::setButtonImages(const QList<QIcon> &icons)
{
    m_buttonImages = icons;
}

QIcon OutlookBar::headerImage(int index) const
{
    // An index outside the list, such as -1, gives an empty icon.
    return m_headerImages.value(index);
}

QIcon OutlookBar::buttonImage(int index) const
{
    return m_buttonImages.value(index);
}

OutlookHeader *OutlookBar::addHeader(const QString &caption, int imageIndex)
{
    auto *h = new OutlookHeader(this, caption);
    h->setImageIndex(imageIndex);
    // Inserts just before the stretch: with two headers the count is 3, and the new one goes in at
    // 2.
    m_layout->insertWidget(m_layout->count() - 1, h);
    m_headers.append(h);
    return h;
}

OutlookHeader *OutlookBar::header(int index) const
{
    // A wrong index gives nullptr here, while setActiveHeader() throws.
    return m_headers.value(index);
}

void OutlookBar::clear()
{
    // Dropped first, so that it never points to a deleted header. Deleting a header also removes
    // it from the layout and destroys its buttons, so pointers to either become invalid; the
    // stretch remains for the next addHeader().
    m_active = nullptr;
    for (OutlookHeader *h : std::as_const(m_headers))
        delete h;
    m_headers.clear();
}

void OutlookBar::setActiveHeader(int index)
{
    if (index < 0 || index >= m_headers.size())
        throw std::out_of_range("no such header");
    // Only notes the header as active; it neither opens it nor closes another.
    m_active = m_headers.at(index);
}

void OutlookBar::setPreset(int preset)
{
    m_preset = (preset >= 0 && preset <= 10) ? preset : 0;
    refreshLook();
}

void OutlookBar::setBackgroundStyle(BackgroundStyle style)
{
    m_bgStyle = style;
    refreshLook();
}

void OutlookBar::setBackgroundBitmap(const QPixmap &pixmap)
{
    m_bgBitmap = pixmap;
    refreshLook();
}

void OutlookBar::setButtonUpGradient(const QColor &from, const QColor &to)
{
    buttonUpFrom = from;
    buttonUpTo = to;
    refreshLook();
}

void OutlookBar::setButtonFocusedGradient(const QColor &from, const QColor &to)
{
    buttonFocusedFrom = from;
    buttonFocusedTo = to;
    refreshLook();
}

void OutlookBar::refreshLook()
{
    QString sheet = OutlookPresetStyleSheet(m_preset);
    // Appended after the preset, because the later of two equally specific rules wins. A gradient
    // needs both colours, and one alone is passed over.
    if (buttonUpFrom.isValid() && buttonUpTo.isValid())
        sheet += QStringLiteral("QToolButton[outlookButton=\"true\"] { background: "
                                "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }")
                     .arg(colorName(buttonUpFrom), colorName(buttonUpTo));
    // The "focused" colours apply under the pointer. A :hover rule is more specific than a plain
    // one, so it also holds against the light backing appended after it.
    if (buttonFocusedFrom.isValid() && buttonFocusedTo.isValid())
        sheet += QStringLiteral("QToolButton[outlookButton=\"true\"]:hover { background: "
                                "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }")
                     .arg(colorName(buttonFocusedFrom), colorName(buttonFocusedTo));
    // Over a picture the buttons keep a light backing under their captions.
    if (m_bgStyle == TiledBitmap && !m_bgBitmap.isNull() && !buttonUpFrom.isValid())
        sheet += QStringLiteral("QToolButton[outlookButton=\"true\"] { background: "
                                "rgba(255, 255, 255, 170); }");
    setStyleSheet(sheet);
    // The picture is not part of the sheet, so exchanging it needs a repaint of its own.
    m_content->update();
    for (OutlookHeader *h : std::as_const(m_headers))
        h->refreshLook();
}
