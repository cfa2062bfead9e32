/*
 * Lets the user edit a report template as a drawing, with a panel of properties beside it and a
 * rendered sample page. Edits go to the TemplateDocument in m_doc, and its changed signal leads
 * through documentChanged to a redrawn scene, a reloaded panel and a new sample page. The drawing,
 * the panel and the toolbar share m_selection, a list of band and index positions, and m_band, the
 * current band. m_rebuilding and m_loadingPanel keep the scene's and the panel's own signals from
 * being taken for user input while code fills them. Since the refs are positions and not
 * identities, they have to be checked or cleared whenever objects come or go.
 */
#include "platform/report/ReportDesigner.h"

#include "platform/report/ReportEngine.h"
#include "platform/report/ReportRowSource.h"
#include "platform/text/Clock.h"
#include "platform/ui/Msg.h"
#include "platform/ui/PlainTextBox.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Report {

namespace {

// Scene units per millimetre.
constexpr double Px = 4.0;
// Room above each band for its name.
constexpr double BandGap = 16.0;

// Has no default label, so a compiler can warn when a new BandKind is not handled; such a value
// would get an empty title.
QString bandTitle(BandKind k)
{
    switch (k) {
    case BandKind::ReportTitle: return QStringLiteral("报表标题");
    case BandKind::PageHeader: return QStringLiteral("页眉");
    case BandKind::ColumnHeader: return QStringLiteral("栏目标题");
    case BandKind::MasterData: return QStringLiteral("主数据");
    case BandKind::Summary: return QStringLiteral("汇总");
    case BandKind::PageFooter: return QStringLiteral("页脚");
    }
    return QString();
}

// The default covers the kinds the designer cannot draw: paint writes this title into their dashed
// box, and loadProperties shows it in the panel.
QString kindTitle(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Text: return QStringLiteral("文字");
    case ObjectKind::Line: return QStringLiteral("线条");
    case ObjectKind::Rect: return QStringLiteral("矩形");
    case ObjectKind::Picture: return QStringLiteral("图片");
    case ObjectKind::Ellipse: return QStringLiteral("椭圆");
    case ObjectKind::RoundRect: return QStringLiteral("圆角矩形");
    default: return QStringLiteral("其他对象");
    }
}

// Keys for QGraphicsItem::setData. A band's rectangle and its objects both carry RefBand; IsBand
// tells the rectangle apart, and RefIndex is set on objects only. Titles, grid lines and height
// handles carry no RefBand, which is how the selection code skips them.
constexpr int RefBand = 0;
constexpr int RefIndex = 1;
constexpr int IsBand = 2;
// The strip under a band that sets its height when dragged up or down: the band's index.
constexpr int HeightHandle = 3;

// One template object as drawn: a simplified picture of what it prints. A kind the designer
// does not know is a dashed box: it can be selected, moved and deleted, and keeps its content.
class ObjectItem : public QGraphicsItem
{
public:
    // Keeps its own copy of the object, so the item never follows later edits; rebuildScene
    // replaces the items instead. The beyond flag asks for the red frame of an object that passes
    // the printable width.
    ObjectItem(const Object &o, bool beyond) : m_o(o), m_beyond(beyond)
    {
        setFlags(ItemIsSelectable | ItemIsMovable);
    }

    // The object's box in scene units, with its corner at the item's position. A line may have a
    // negative width or height; normalized turns the box round so that its size is positive, e.g.
    // a width of -10 mm gives a box from x = -40 to 0.
    QRectF shapeRect() const
    {
        return QRectF(0, 0, m_o.width * Px, m_o.height * Px).normalized();
    }

    // The margin of 2 units holds the marks that paint draws outside the shape. The red frame lies
    // 1 out with a pen 2 wide and the selection frame 1.5 out with a pen 1 wide, so both reach
    // exactly 2. A larger mark needs a larger margin, or a moved item leaves traces behind.
    QRectF boundingRect() const override { return shapeRect().adjusted(-2, -2, 2, 2); }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF r = shapeRect();
        QPen pen(m_o.color.isValid() ? m_o.color : QColor(Qt::black));
        // Thin lines stay at least one unit wide: 0.1 mm would be 0.4 units and is drawn as 1.
        pen.setWidthF(std::max(1.0, m_o.lineWidth * Px));
        p->setPen(pen);
        // For a line the rectangle is only the box it spans, so a fill would paint an area the
        // line does not cover.
        if (m_o.fill.isValid() && m_o.kind != ObjectKind::Line)
            p->fillRect(r, m_o.fill);
        switch (m_o.kind) {
        case ObjectKind::Text: {
            // The dotted grey outline only shows where the text box lies. The sides set in the
            // object's frame are drawn over it with the object's own pen. A pen of width 0 is
            // cosmetic and stays one pixel wide at any zoom.
            p->setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
            p->drawRect(r);
            p->setPen(pen);
            if (m_o.frame & FrameLeft)
                p->drawLine(r.topLeft(), r.bottomLeft());
            if (m_o.frame & FrameTop)
                p->drawLine(r.topLeft(), r.topRight());
            if (m_o.frame & FrameRight)
                p->drawLine(r.topRight(), r.bottomRight());
            if (m_o.frame & FrameBottom)
                p->drawLine(r.bottomLeft(), r.bottomRight());
            QFont f(resolveFontFamily(m_o.fontFamily));
            // Points to scene units: one point is 0.3528 mm, so 10 pt is 3.528 mm, or 14.1 units,
            // cut to 14. The floor of 6 keeps tiny text visible: 4 pt would come to 5.
            f.setPixelSize(std::max(6, int(m_o.fontSize * 0.3528 * Px)));
            f.setBold(m_o.bold);
            f.setItalic(m_o.italic);
            f.setUnderline(m_o.underline);
            p->setFont(f);
            p->setPen(m_o.color);
            const int h = m_o.align == HAlign::Center ? Qt::AlignHCenter
                        : m_o.align == HAlign::Right  ? Qt::AlignRight : Qt::AlignLeft;
            const int v = m_o.valign == VAlign::Top    ? Qt::AlignTop
                        : m_o.valign == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignVCenter;
            p->drawText(r.adjusted(2, 0, -2, 0), h | v | (m_o.wordWrap ? Qt::TextWordWrap : 0),
                        m_o.text);
            break;
        }
        case ObjectKind::Line:
            // Uses the signed width and height, not the normalized box, which no longer knows
            // which way the line slopes.
            p->drawLine(QPointF(0, 0), QPointF(m_o.width * Px, m_o.height * Px));
            break;
        case ObjectKind::Rect:
            p->drawRect(r);
            break;
        case ObjectKind::Ellipse:
            p->drawEllipse(r);
            break;
        case ObjectKind::RoundRect:
            p->drawRoundedRect(r, r.width() / 10, r.height() / 10);
            break;
        case ObjectKind::Picture: {
            QImage img;
            // The stored bytes are decoded at each paint. Empty or undecodable data gives the word
            // for a picture in place of the image, so the object can still be found and selected.
            if (img.loadFromData(m_o.picture))
                p->drawImage(r, img);
            else
                p->drawText(r, Qt::AlignCenter, QStringLiteral("图片"));
            p->drawRect(r);
            break;
        }
        default:
            p->setPen(QPen(Qt::darkGray, 0, Qt::DashLine));
            p->drawRect(r);
            p->drawText(r, Qt::AlignCenter, kindTitle(m_o.kind));
            break;
        }
        // The two marks come last so that neither the fill nor the picture covers them; an object
        // can show both at once.
        if (m_beyond) {
            p->setPen(QPen(Qt::red, 2));
            p->drawRect(r.adjusted(-1, -1, 1, 1));
        }
        if (isSelected()) {
            p->setPen(QPen(QColor(0, 120, 215), 1, Qt::DashLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r.adjusted(-1.5, -1.5, 1.5, 1.5));
        }
    }

    // Where rebuildScene put the item. itemsDropped subtracts it from the present position to
    // learn how far the item was dragged.
    QPointF origin;

private:
    Object m_o;
    bool m_beyond;
};

// A row of the paper list: the title is what the user reads, and the paper is the name stored in
// PageSetup.
struct PaperChoice {
    const char16_t *title;
    const char *paper;
};
// The custom entry has to stay last, because PageDialog falls back to the last row for a paper
// name it does not find.
constexpr PaperChoice papers[] = {
    {u"A4", "A4"}, {u"A5", "A5"}, {u"B5", "B5"}, {u"Letter", "Letter"}, {u"自定义", ""}};

// The page set-up: paper, orientation, margins, roll.
class PageDialog : public QDialog
{
public:
    explicit PageDialog(const PageSetup &page, QWidget *parent) : QDialog(parent), m_page(page)
    {
        setObjectName(QStringLiteral("PageSetupDialog"));
        setWindowTitle(QStringLiteral("页面设置"));
        auto *form = new QFormLayout(this);
        paper = new QComboBox(this);
        for (const auto &pc : papers)
            paper->addItem(QString::fromUtf16(pc.title), QString::fromLatin1(pc.paper));
        // findData answers -1 for a name that is not in the list. A template with paper "A3", for
        // example, opens on the last of the five rows, the custom one.
        int at = paper->findData(page.paper);
        paper->setCurrentIndex(at < 0 ? paper->count() - 1 : at);
        form->addRow(QStringLiteral("纸张："), paper);
        // The lower limit of 0 matters to the roll width below, whose special text is shown at the
        // minimum.
        auto spin = [this](double v, double max) {
            auto *s = new QDoubleSpinBox(this);
            s->setRange(0, max);
            s->setDecimals(1);
            s->setValue(v);
            s->setSuffix(QStringLiteral(" mm"));
            return s;
        };
        width = spin(page.widthMm, MaxPageMm);
        height = spin(page.heightMm, MaxPageMm);
        form->addRow(QStringLiteral("宽度："), width);
        form->addRow(QStringLiteral("高度："), height);
        orientation = new QComboBox(this);
        orientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
        orientation->setCurrentIndex(page.landscape ? 1 : 0);
        form->addRow(QStringLiteral("方向："), orientation);
        left = spin(page.leftMm, 500);
        top = spin(page.topMm, 500);
        right = spin(page.rightMm, 500);
        bottom = spin(page.bottomMm, 500);
        form->addRow(QStringLiteral("左边距："), left);
        form->addRow(QStringLiteral("上边距："), top);
        form->addRow(QStringLiteral("右边距："), right);
        form->addRow(QStringLiteral("下边距："), bottom);
        roll = spin(page.rollWidthMm, MaxPageMm);
        // A spin box shows its special text in place of its minimum value, so a roll width of 0
        // reads as "no roll paper" and not as "0.0 mm".
        roll->setSpecialValueText(QStringLiteral("不用小票纸"));
        form->addRow(QStringLiteral("小票宽度："), roll);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        form->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    // Starts from the page the dialog was opened with, so whatever PageSetup holds beyond these
    // controls comes back unchanged. The controls live as long as the dialog, so the caller can
    // read them after exec returns.
    PageSetup result() const
    {
        PageSetup p = m_page;
        p.paper = paper->currentData().toString();
        p.widthMm = width->value();
        p.heightMm = height->value();
        p.landscape = orientation->currentIndex() == 1;
        p.leftMm = left->value();
        p.topMm = top->value();
        p.rightMm = right->value();
        p.bottomMm = bottom->value();
        p.rollWidthMm = roll->value();
        return p;
    }

    QComboBox *paper;
    QComboBox *orientation;
    QDoubleSpinBox *width, *height, *left, *top, *right, *bottom, *roll;

private:
    PageSetup m_page;
};

} // namespace

// The order of the steps counts. The document comes first, because buildActions takes the undo
// actions from its stack; the layout has to exist before buildActions, which adds the toolbar to
// it, above the splitter. The scene and document signals are connected last, when the widgets
// their slots touch have been made.
ReportDesigner::ReportDesigner(const DesignerContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_doc(new TemplateDocument(this))
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("报表设计器"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    m_scene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_scene, this);
    m_view->setObjectName(QStringLiteral("DesignView"));
    m_view->setDragMode(QGraphicsView::RubberBandDrag);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setBackgroundBrush(QColor(236, 236, 236));
    // Two filters are needed: key events arrive at the view itself, while mouse events arrive at
    // its viewport.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);

    buildActions();

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("DesignSplitter"));
    splitter->addWidget(m_view);
    auto *panel = new QWidget(splitter);
    buildPanel(panel);
    splitter->addWidget(panel);
    auto *scroll = new QScrollArea(splitter);
    scroll->setObjectName(QStringLiteral("PreviewPane"));
    m_previewLabel = new QLabel(scroll);
    m_previewLabel->setObjectName(QStringLiteral("PreviewImage"));
    m_previewLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(m_previewLabel);
    scroll->setWidgetResizable(true);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 2);
    splitter->setSizes({760, 300, 440});
    layout->addWidget(splitter, 1);

    connect(m_scene, &QGraphicsScene::selectionChanged, this,
            &ReportDesigner::sceneSelectionChanged);
    connect(m_doc, &TemplateDocument::changed, this, &ReportDesigner::documentChanged);
    resize(1500, 900);
}

// The document and the scene are children and are deleted by the base class, after this body has
// run and members such as m_selection are gone. A slot called at that point would work on
// destroyed members.
ReportDesigner::~ReportDesigner()
{
    // The scene deselects its items as it goes: nothing here may hear it any more.
    m_scene->disconnect(this);
    m_doc->disconnect(this);
}

// Finds an action by its exact text, so "删除" does not match "删除栏"; nullptr when there is none. The
// undo and redo actions can be found this way because buildActions puts their short text back
// whenever it changes.
QAction *ReportDesigner::action(const QString &text) const
{
    for (QAction *a : findChildren<QAction *>())
        if (a->text() == text)
            return a;
    return nullptr;
}

void ReportDesigner::buildActions()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("DesignTools"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout()->addWidget(bar);
    // Makes one command and puts it both on the toolbar and on the dialog itself. The context
    // Qt::WindowShortcut makes its key work wherever the focus is inside the dialog; an empty key
    // leaves the command without a shortcut.
    auto add = [this, bar](const QString &text, auto slot, const QKeySequence &key = {}) {
        auto *a = new QAction(text, this);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        bar->addAction(a);
        addAction(a);
        return a;
    };
    add(QStringLiteral("保存"), [this] { save(); }, QKeySequence::Save);
    // The stack's own actions follow its state: each is enabled only while there is a step to undo
    // or redo, so nothing here has to update them.
    QAction *undo = m_doc->undoStack()->createUndoAction(this, QStringLiteral("撤销"));
    undo->setText(QStringLiteral("撤销"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_doc->undoStack()->createRedoAction(this, QStringLiteral("重做"));
    redo->setText(QStringLiteral("重做"));
    redo->setShortcut(QKeySequence::Redo);
    // The stack names its step in the text; the buttons keep their short names.
    connect(undo, &QAction::changed, undo, [undo] {
        // setText emits changed again and so re-enters this handler; the comparison ends that
        // second call. Without it the two would call each other endlessly.
        if (undo->text() != QStringLiteral("撤销"))
            undo->setText(QStringLiteral("撤销"));
    });
    connect(redo, &QAction::changed, redo, [redo] {
        if (redo->text() != QStringLiteral("重做"))
            redo->setText(QStringLiteral("重做"));
    });
    bar->addAction(undo);
    bar->addAction(redo);
    addAction(undo);
    addAction(redo);
    bar->addSeparator();

    auto *bandMenu = new QMenu(this);
    for (BandKind k : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::ColumnHeader,
                       BandKind::MasterData, BandKind::Summary, BandKind::PageFooter}) {
        QAction *a = bandMenu->addAction(bandTitle(k));
        connect(a, &QAction::triggered, this, [this, k] {
            // A negative answer means there is no new band to go to, and the current band stays as
            // it is.
            const int at = m_doc->addBand(k, 10);
            if (at >= 0)
                setCurrentBand(at);
        });
    }
    auto *bandButton = new QToolButton(bar);
    bandButton->setText(QStringLiteral("添加栏"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    add(QStringLiteral("删除栏"), [this] {
        if (m_band >= 0)
            m_doc->removeBand(m_band);
    });
    bar->addSeparator();
    for (ObjectKind k : {ObjectKind::Text, ObjectKind::Line, ObjectKind::Rect,
                         ObjectKind::Picture, ObjectKind::Ellipse, ObjectKind::RoundRect}) {
        add(kindTitle(k), [this, k] {
            // With no current band the first one takes the new object. A template without bands
            // leaves m_band alone, and the result is then selected only if it is a valid ref.
            if (m_band < 0 && !m_doc->templ().bands.isEmpty())
                m_band = 0;
            const ObjectRef r = m_doc->addObject(m_band, k, QPointF(2, 1));
            if (r.isValid())
                select({r});
        });
    }
    bar->addSeparator();
    add(QStringLiteral("复制"), [this] { copySelection(); }, QKeySequence::Copy);
    add(QStringLiteral("粘贴"), [this] { paste(); }, QKeySequence::Paste);
    // Has no shortcut. eventFilter handles the Delete key while the view has the focus, which
    // leaves the key to the panel's edit boxes for deleting characters.
    add(QStringLiteral("删除"), [this] { deleteSelection(); });
    bar->addSeparator();
    add(QStringLiteral("插入空白列"), [this] { askBlankColumn(); });
    add(QStringLiteral("删除列"), [this] { deleteSelectedColumn(); });
    add(QStringLiteral("页面设置"), [this] { editPage(); });
}

// Builds the property tab and the tab of names, and connects the controls only once they all
// exist, since commitProperties reads the whole set whichever control called it.
void ReportDesigner::buildPanel(QWidget *panel)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *tabs = new QTabWidget(panel);
    layout->addWidget(tabs);

    auto *props = new QWidget;
    props->setObjectName(QStringLiteral("PropertyPanel"));
    auto *propsLayout = new QVBoxLayout(props);
    auto *form = new QFormLayout;
    propsLayout->addLayout(form);
    propsLayout->addStretch(1);
    m_kindLabel = new QLabel(props);
    form->addRow(QStringLiteral("对象："), m_kindLabel);
    m_name = new QLineEdit(props);
    m_name->setObjectName(QStringLiteral("propName"));
    form->addRow(QStringLiteral("名称："), m_name);
    m_text = new PlainTextBox(props);
    m_text->setObjectName(QStringLiteral("propText"));
    m_text->setMaximumHeight(70);
    // The text is not committed while it is typed; eventFilter commits it when the box loses the
    // focus.
    m_text->installEventFilter(this);
    form->addRow(QStringLiteral("文字："), m_text);
    // The range goes below zero because a line can run to the left or upwards with a negative
    // width or height.
    auto mmSpin = [props](const char *name) {
        auto *s = new QDoubleSpinBox(props);
        s->setObjectName(QLatin1String(name));
        s->setRange(-MaxPageMm, MaxPageMm);
        s->setDecimals(1);
        s->setSuffix(QStringLiteral(" mm"));
        // Without keyboard tracking valueChanged waits for Enter, a step or the loss of focus, so
        // typing 12.5 commits once and not after each key.
        s->setKeyboardTracking(false);
        return s;
    };
    m_x = mmSpin("propX");
    m_y = mmSpin("propY");
    m_w = mmSpin("propWidth");
    m_h = mmSpin("propHeight");
    auto *pos = new QHBoxLayout;
    pos->addWidget(m_x);
    pos->addWidget(m_y);
    form->addRow(QStringLiteral("位置："), pos);
    auto *size = new QHBoxLayout;
    size->addWidget(m_w);
    size->addWidget(m_h);
    form->addRow(QStringLiteral("大小："), size);
    m_font = new QFontComboBox(props);
    m_font->setObjectName(QStringLiteral("propFont"));
    form->addRow(QStringLiteral("字体："), m_font);
    m_size = new QDoubleSpinBox(props);
    m_size->setObjectName(QStringLiteral("propFontSize"));
    m_size->setRange(1, MaxFontPoints);
    m_size->setDecimals(1);
    m_size->setKeyboardTracking(false);
    form->addRow(QStringLiteral("字号："), m_size);
    auto *style = new QHBoxLayout;
    m_bold = new QCheckBox(QStringLiteral("粗体"), props);
    m_italic = new QCheckBox(QStringLiteral("斜体"), props);
    m_underline = new QCheckBox(QStringLiteral("下划线"), props);
    style->addWidget(m_bold);
    style->addWidget(m_italic);
    style->addWidget(m_underline);
    form->addRow(QStringLiteral("字形："), style);
    m_color = new QPushButton(QStringLiteral("颜色..."), props);
    m_color->setObjectName(QStringLiteral("propColor"));
    form->addRow(QStringLiteral("颜色："), m_color);
    m_align = new QComboBox(props);
    m_align->setObjectName(QStringLiteral("propAlign"));
    m_align->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    form->addRow(QStringLiteral("对齐："), m_align);
    m_wrap = new QCheckBox(QStringLiteral("自动换行"), props);
    m_grow = new QCheckBox(QStringLiteral("随内容伸展"), props);
    auto *flow = new QHBoxLayout;
    flow->addWidget(m_wrap);
    flow->addWidget(m_grow);
    form->addRow(QString(), flow);
    auto *frame = new QHBoxLayout;
    // Left, top, right, bottom: m_frame keeps this order, and the arrays of frame flags in
    // loadProperties and commitProperties have to match it.
    const QString sides[] = {QStringLiteral("左"), QStringLiteral("上"), QStringLiteral("右"),
                             QStringLiteral("下")};
    for (int i = 0; i < 4; ++i) {
        m_frame[i] = new QCheckBox(sides[i], props);
        frame->addWidget(m_frame[i]);
    }
    form->addRow(QStringLiteral("边框："), frame);
    m_format = new QLineEdit(props);
    m_format->setObjectName(QStringLiteral("propFormat"));
    m_format->setPlaceholderText(QStringLiteral("0.00、#,##0.00、money、yyyy-MM-dd"));
    form->addRow(QStringLiteral("显示格式："), m_format);
    m_bandHeight = mmSpin("propBandHeight");
    // Replaces the range set by mmSpin: a band's height cannot be negative and is at least 1 mm
    // here.
    m_bandHeight->setRange(1, MaxPageMm);
    form->addRow(QStringLiteral("栏高："), m_bandHeight);
    tabs->addTab(props, QStringLiteral("属性"));

    auto *namesPage = new QWidget;
    auto *namesLayout = new QVBoxLayout(namesPage);
    m_names = new QListWidget(namesPage);
    m_names->setObjectName(QStringLiteral("NameList"));
    // The row shows the expression with its meaning, but only the bare expression goes into
    // UserRole, which is what insertChosenName puts into the text. A field named Qty gives
    // "[line.Qty]" and, further down, "[sum(line.Qty)]".
    auto addName = [this](const QString &expr, const QString &meaning) {
        auto *item = new QListWidgetItem(expr + QStringLiteral("  ") + meaning, m_names);
        item->setData(Qt::UserRole, expr);
    };
    for (const DesignerName &v : m_context.variables)
        addName(QStringLiteral("[var.%1]").arg(v.name), v.meaning);
    for (const DesignerName &f : m_context.fields)
        addName(QStringLiteral("[line.%1]").arg(f.name), f.meaning);
    addName(QStringLiteral("[row]"), QStringLiteral("行号"));
    addName(QStringLiteral("[page]"), QStringLiteral("页码"));
    addName(QStringLiteral("[pages]"), QStringLiteral("总页数"));
    addName(QStringLiteral("[date]"), QStringLiteral("打印日期"));
    addName(QStringLiteral("[time]"), QStringLiteral("打印时间"));
    addName(QStringLiteral("[count]"), QStringLiteral("行数"));
    for (const DesignerName &f : m_context.fields)
        addName(QStringLiteral("[sum(line.%1)]").arg(f.name), f.meaning + QStringLiteral("合计"));
    namesLayout->addWidget(m_names);
    auto *insert = new QPushButton(QStringLiteral("插入到文字"), namesPage);
    namesLayout->addWidget(insert);
    tabs->addTab(namesPage, QStringLiteral("变量和字段"));
    connect(insert, &QPushButton::clicked, this, &ReportDesigner::insertChosenName);
    connect(m_names, &QListWidget::itemDoubleClicked, this, &ReportDesigner::insertChosenName);

    for (QLineEdit *e : {m_name, m_format})
        connect(e, &QLineEdit::editingFinished, this, &ReportDesigner::commitProperties);
    // These controls all report to commitProperties, which compares the whole object with the
    // stored one, so it need not know which control changed. From here on, code that sets a
    // control has to do it under m_loadingPanel, or it commits a half-loaded panel.
    for (QDoubleSpinBox *s : {m_x, m_y, m_w, m_h, m_size})
        connect(s, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::commitProperties);
    for (QCheckBox *c : {m_bold, m_italic, m_underline, m_wrap, m_grow, m_frame[0], m_frame[1],
                         m_frame[2], m_frame[3]})
        connect(c, &QCheckBox::toggled, this, &ReportDesigner::commitProperties);
    connect(m_align, &QComboBox::currentIndexChanged, this, &ReportDesigner::commitProperties);
    connect(m_font, &QFontComboBox::currentFontChanged, this, &ReportDesigner::commitProperties);
    // The button cannot hold a colour, so m_pickedColor carries it to commitProperties;
    // loadProperties sets it from the selected object. A cancelled dialog returns an invalid
    // colour and changes nothing.
    connect(m_color, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(m_pickedColor, this);
        if (c.isValid()) {
            m_pickedColor = c;
            commitProperties();
        }
    });
    // The height belongs to the current band, not to the selected object, so it goes straight to
    // the document. The flag stops loadProperties from writing back the value it has just shown.
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [this](double h) {
        if (!m_loadingPanel && m_band >= 0)
            m_doc->setBandHeight(m_band, h);
    });
    // Nothing is selected yet, so this disables the object controls and shows an empty kind.
    loadProperties();
}

// Answers whether the file itself was opened. The outcome of the recovery does not change that: a
// restore that fails is reported and its data dropped, a refused one is dropped too, and both
// still give true.
bool ReportDesigner::openFile(const QString &fileName)
{
    QString error;
    if (!m_doc->open(fileName, &error)) {
        Msg::error(error);
        return false;
    }
    setWindowTitle(QStringLiteral("报表设计器 - ") + m_doc->fileName());
    if (m_doc->hasRecovery()) {
        if (Msg::confirm(QStringLiteral("发现未保存的修改，是否恢复?"))) {
            if (!m_doc->restoreRecovery(&error)) {
                Msg::error(error);
                m_doc->discardRecovery();
            }
        } else {
            m_doc->discardRecovery();
        }
    }
    return true;
}

// Makes a band the target of later adds, pastes and height edits without touching the selected
// objects. loadProperties checks the index, and one out of range only disables the height box.
void ReportDesigner::setCurrentBand(int band)
{
    m_band = band;
    loadProperties();
}

// Selects from code, where sceneSelectionChanged follows the mouse. Refs that name no object are
// dropped, and the first one left decides the current band; an empty list clears the selection but
// keeps the band.
void ReportDesigner::select(const QList<ObjectRef> &refs)
{
    m_selection.clear();
    for (const ObjectRef &r : refs)
        if (m_doc->object(r))
            m_selection << r;
    if (!m_selection.isEmpty())
        m_band = m_selection.constFirst().band;
    // Each setSelected can emit selectionChanged. Without the flag sceneSelectionChanged would
    // replace m_selection with the half-marked state of the scene in the middle of this loop.
    m_rebuilding = true;
    for (QGraphicsItem *item : m_scene->items()) {
        // Leaves out the band rectangles, and also the titles, grid lines and handles, which carry
        // no RefBand.
        if (item->data(IsBand).toBool() || !item->data(RefBand).isValid())
            continue;
        const ObjectRef r{item->data(RefBand).toInt(), item->data(RefIndex).toInt()};
        item->setSelected(m_selection.contains(r));
    }
    m_rebuilding = false;
    loadProperties();
}

void ReportDesigner::sceneSelectionChanged()
{
    if (m_rebuilding)
        return;
    QList<ObjectRef> refs;
    for (QGraphicsItem *item : m_scene->selectedItems())
        if (item->data(RefBand).isValid() && !item->data(IsBand).toBool())
            refs << ObjectRef{item->data(RefBand).toInt(), item->data(RefIndex).toInt()};
    // selectedItems comes in no particular order. Sorting makes the list, and with it the band
    // taken from its first entry, the same for the same set of objects.
    std::sort(refs.begin(), refs.end());
    m_selection = refs;
    // Clicking on empty ground clears the selection but keeps the current band, so a following add
    // or paste still has a target.
    if (!refs.isEmpty())
        m_band = refs.constFirst().band;
    loadProperties();
}

// Brings the view back in line after a change to the document. The band and the selection are
// corrected first, because rebuildScene uses them to tint the current band and to mark the
// selected items, and loadProperties reads both.
void ReportDesigner::documentChanged()
{
    const int bands = int(m_doc->templ().bands.size());
    // With band 3 current and only three bands left, the last one, 2, becomes current; with no
    // bands left m_band becomes -1, which the other methods read as none.
    if (m_band >= bands)
        m_band = bands - 1;
    QList<ObjectRef> kept;
    for (const ObjectRef &r : std::as_const(m_selection))
        if (m_doc->object(r))
            kept << r;
    m_selection = kept;
    rebuildScene();
    loadProperties();
    refreshPreview();
}

// Draws the whole template anew, bands one below the other. A first band 10 mm high has its title
// at y = 0, its rectangle from 16 to 56, its handle at 56, and the next band's title at 62. Items
// from before the call are deleted, so no caller may hold on to one across it.
void ReportDesigner::rebuildScene()
{
    // Clearing the scene and marking the new items both change its selection. The flag keeps those
    // signals away from m_selection, which is still needed below to mark the new items.
    m_rebuilding = true;
    m_scene->clear();
    m_handleOrigin.clear();
    const Template &t = m_doc->templ();
    // At least 10 mm, so that the bands stay visible when the margins leave little or no width; a
    // printable width of 0 gives 40 units.
    const double width = std::max(10.0, m_doc->printableWidthMm()) * Px;
    const QList<ObjectRef> beyond = m_doc->objectsBeyondWidth();
    double y = 0;
    for (int b = 0; b < t.bands.size(); ++b) {
        const Band &band = t.bands[b];
        auto *title = m_scene->addSimpleText(bandTitle(band.kind));
        title->setPos(0, y);
        title->setBrush(QColor(90, 90, 90));
        y += BandGap;
        auto *rect = m_scene->addRect(0, 0, width, band.height * Px, QPen(QColor(160, 160, 160)),
                                      QBrush(b == m_band ? QColor(255, 255, 235) : Qt::white));
        rect->setPos(0, y);
        rect->setData(RefBand, b);
        rect->setData(IsBand, true);
        // Puts the band below its objects, so that a click reaches an object before the band
        // behind it.
        rect->setZValue(-1);
        // The millimetre grid, every 5 mm, faintly.
        for (double gx = 5 * Px; gx < width; gx += 5 * Px) {
            auto *line = m_scene->addLine(gx, 0, gx, band.height * Px,
                                          QPen(QColor(235, 235, 235), 0));
            // As a child the grid line stays below the objects together with the band, and
            // eventFilter can climb from a clicked line to the band's rectangle.
            line->setParentItem(rect);
        }
        for (int i = 0; i < band.objects.size(); ++i) {
            const Object &o = band.objects[i];
            auto *item = new ObjectItem(o, beyond.contains(ObjectRef{b, i}));
            const double ox = o.width < 0 ? o.x + o.width : o.x;
            const double oy = o.height < 0 ? o.y + o.height : o.y;
            // A line is placed at its starting point, since paint draws it from (0, 0) along its
            // signed width and height.
            if (o.kind == ObjectKind::Line)
                item->setPos(o.x * Px, y + o.y * Px);
            else
                item->setPos(ox * Px, y + oy * Px);
            item->origin = item->pos();
            item->setData(RefBand, b);
            item->setData(RefIndex, i);
            m_scene->addItem(item);
            item->setSelected(m_selection.contains(ObjectRef{b, i}));
        }
        // The handle can be moved but not selected, so it never appears among the selected
        // objects. It may be dragged sideways too, but itemsDropped reads only the vertical
        // distance from the place noted in m_handleOrigin.
        auto *handle = m_scene->addRect(0, 0, width, 4, Qt::NoPen, QColor(180, 200, 230));
        handle->setPos(0, y + band.height * Px);
        handle->setData(HeightHandle, b);
        m_handleOrigin.insert(b, handle->pos().y());
        handle->setFlag(QGraphicsItem::ItemIsMovable);
        handle->setCursor(Qt::SizeVerCursor);
        handle->setToolTip(QStringLiteral("拖动改变栏高"));
        y += band.height * Px + 6;
    }
    // The printable width's edge.
    m_scene->addLine(width, 0, width, std::max(y, 10.0), QPen(Qt::red, 0, Qt::DashLine));
    // Set anew each time, because a scene's automatic rectangle grows but never shrinks and would
    // keep the scroll range of a taller template.
    m_scene->setSceneRect(m_scene->itemsBoundingRect().adjusted(-8, -8, 40, 40));
    m_rebuilding = false;
}

// Fills the panel from the document; commitProperties is the way back. The panel edits exactly one
// object: for several it shows only their number, with the object controls disabled. The flag is
// held throughout because setting a control emits the same signals as the user's input.
void ReportDesigner::loadProperties()
{
    m_loadingPanel = true;
    const Object *o = m_selection.size() == 1 ? m_doc->object(m_selection.constFirst()) : nullptr;
    const bool text = o && o->kind == ObjectKind::Text;
    m_kindLabel->setText(o ? kindTitle(o->kind)
                           : m_selection.isEmpty() ? QString()
                                                   : QStringLiteral("%1 个对象").arg(m_selection.size()));
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_x, m_y, m_w, m_h, m_color})
        w->setEnabled(o != nullptr);
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_text, m_font, m_size, m_bold, m_italic, m_underline, m_align, m_wrap, m_grow,
             m_format, m_frame[0], m_frame[1], m_frame[2], m_frame[3]})
        w->setEnabled(text);
    if (o) {
        m_name->setText(o->name);
        m_x->setValue(o->x);
        m_y->setValue(o->y);
        m_w->setValue(o->width);
        m_h->setValue(o->height);
        m_pickedColor = o->color;
    }
    if (text) {
        // Setting the text, even to the same words, would move the cursor to the start and clear
        // the box's own undo history.
        if (m_text->toPlainText() != o->text)
            m_text->setPlainText(o->text);
        m_font->setCurrentFont(QFont(o->fontFamily));
        m_size->setValue(o->fontSize);
        m_bold->setChecked(o->bold);
        m_italic->setChecked(o->italic);
        m_underline->setChecked(o->underline);
        m_align->setCurrentIndex(o->align == HAlign::Center ? 1 : o->align == HAlign::Right ? 2 : 0);
        m_wrap->setChecked(o->wordWrap);
        m_grow->setChecked(o->growToFit);
        m_format->setText(o->format);
        const int sides[] = {FrameLeft, FrameTop, FrameRight, FrameBottom};
        for (int i = 0; i < 4; ++i)
            m_frame[i]->setChecked(o->frame & sides[i]);
    } else {
        // The other text controls keep their last values here; that does no harm, as they are
        // disabled and commitProperties reads them only for a text object.
        m_text->clear();
    }
    const bool band = m_band >= 0 && m_band < m_doc->templ().bands.size();
    m_bandHeight->setEnabled(band);
    if (band)
        m_bandHeight->setValue(m_doc->templ().bands[m_band].height);
    m_loadingPanel = false;
}

// Writes the panel to the one selected object, and does nothing while the panel is loading or when
// the selection is not a single object. It may be called at any time, since a panel that matches
// the stored object changes nothing.
void ReportDesigner::commitProperties()
{
    if (m_loadingPanel || m_selection.size() != 1)
        return;
    const ObjectRef ref = m_selection.constFirst();
    const Object *stored = m_doc->object(ref);
    if (!stored)
        return;
    // Only what the panel shows for the kind is taken from it; the rest stays as stored.
    Object o = *stored;
    o.name = m_name->text();
    o.x = m_x->value();
    o.y = m_y->value();
    o.width = m_w->value();
    o.height = m_h->value();
    // An invalid colour stands for none picked, so the stored one is kept.
    if (m_pickedColor.isValid())
        o.color = m_pickedColor;
    if (o.kind == ObjectKind::Text) {
        o.text = m_text->toPlainText();
        o.fontFamily = m_font->currentFont().family();
        if (resolveFontFamily(o.fontFamily) == resolveFontFamily(stored->fontFamily))
            o.fontFamily = stored->fontFamily;   // the box shows the installed stand-in
        o.fontSize = m_size->value();
        o.bold = m_bold->isChecked();
        o.italic = m_italic->isChecked();
        o.underline = m_underline->isChecked();
        o.align = m_align->currentIndex() == 1 ? HAlign::Center
                : m_align->currentIndex() == 2 ? HAlign::Right : HAlign::Left;
        o.wordWrap = m_wrap->isChecked();
        o.growToFit = m_grow->isChecked();
        o.format = m_format->text();
        const int sides[] = {FrameLeft, FrameTop, FrameRight, FrameBottom};
        o.frame = FrameNone;
        for (int i = 0; i < 4; ++i)
            if (m_frame[i]->isChecked())
                o.frame |= sides[i];
    }
    // The spin boxes show a tenth of a millimetre: a value they only rounded is kept.
    auto same = [](double a, double b) { return std::abs(a - b) < 0.05; };
    // A stored 12.34 is shown as 12.3; the difference of 0.04 is under 0.05, so 12.34 stays.
    // Typing 12.4 differs by 0.06 and is taken. Without this, changing only the name would shift
    // the object slightly.
    if (same(o.x, stored->x))
        o.x = stored->x;
    if (same(o.y, stored->y))
        o.y = stored->y;
    if (same(o.width, stored->width))
        o.width = stored->width;
    if (same(o.height, stored->height))
        o.height = stored->height;
    if (same(o.fontSize, stored->fontSize))
        o.fontSize = stored->fontSize;
    // Keeps the document untouched when nothing was edited, as when the text box merely loses the
    // focus or save commits once more.
    if (o == *stored)
        return;
    m_doc->setObject(ref, o, QStringLiteral("属性"));
}

// Renders the template through the report engine with the sample values from the context, and
// shows the first page only. It runs after each document change.
void ReportDesigner::refreshPreview()
{
    Engine engine;
    engine.setTemplate(m_doc->templ());
    for (const DesignerName &v : m_context.variables)
        engine.setVariable(v.name, v.sample);
    QStringList columns;
    for (const DesignerName &f : m_context.fields)
        columns << f.name;
    // Values are matched to columns by position, so each row has to be filled in the order of
    // m_context.fields, as the loop below does.
    MemoryTable lines(columns);
    // Three sample lines: numbers grow from line to line, so sums and rows show as such.
    for (int row = 1; row <= 3; ++row) {
        QVariantList values;
        for (const DesignerName &f : m_context.fields) {
            // Codes keep their leading zeros and stay as they are.
            bool number = false;
            // A sample "12" gives 12, 24 and 36 on the three lines, and "0.5" gives 0.5, 1 and
            // 1.5. "007" starts with a zero that is not followed by a point, so it stays the text
            // "007" on each line.
            const double v = f.sample.toDouble(&number);
            if (f.sample.startsWith(QLatin1Char('0')) && !f.sample.startsWith(QLatin1String("0.")))
                number = false;
            values << (number ? QVariant(v * row) : QVariant(f.sample));
        }
        lines.addRow(values);
    }
    // The engine gets a pointer to a local table, so prepare has to run before this method ends.
    engine.setRowSource(&lines);
    engine.setPrintTime(Clock::now());
    m_preview = engine.prepare();
    // An error takes the place of the old page, so a template that cannot be rendered does not
    // leave an outdated picture standing.
    if (!m_preview.error.isEmpty() || m_preview.pageCount() == 0) {
        m_previewLabel->setPixmap(QPixmap());
        m_previewLabel->setText(m_preview.error);
        return;
    }
    m_previewLabel->setPixmap(QPixmap::fromImage(m_preview.pageImage(0, 72)));
}

// Keeps copies of the objects in the dialog, not on the system clipboard, so later edits or
// deletions do not alter them. Copying with nothing selected empties the clipboard.
void ReportDesigner::copySelection()
{
    m_clipboard.clear();
    for (const ObjectRef &r : std::as_const(m_selection))
        if (const Object *o = m_doc->object(r))
            m_clipboard << *o;
}

// Goes to the current band, or to the first when there is none. The pasted objects become the
// selection, ready to be moved; if none were added, the old selection stays.
void ReportDesigner::paste()
{
    const int band = m_band >= 0 ? m_band : 0;
    const QList<ObjectRef> added = m_doc->pasteObjects(band, m_clipboard);
    if (!added.isEmpty())
        select(added);
}

void ReportDesigner::deleteSelection()
{
    // The refs are copied and the selection cleared before the deletion. A position that survives
    // it may already belong to another object, and documentChanged would then keep that one
    // selected.
    const QList<ObjectRef> refs = m_selection;
    m_selection.clear();
    m_doc->deleteObjects(refs);
}

// Needs a chosen name and exactly one selected object; otherwise nothing happens.
void ReportDesigner::insertChosenName()
{
    QListWidgetItem *item = m_names->currentItem();
    if (!item || m_selection.size() != 1)
        return;
    m_doc->insertExpression(m_selection.constFirst(), item->data(Qt::UserRole).toString());
}

// The x in millimetres where a new column goes in. With one object selected in the column header
// or master data band it is that object's left edge; in all other cases the new column goes behind
// the last one.
double ReportDesigner::columnPlace() const
{
    const Template &t = m_doc->templ();
    if (m_selection.size() == 1) {
        const ObjectRef r = m_selection.constFirst();
        const BandKind k = t.bands[r.band].kind;
        if (k == BandKind::ColumnHeader || k == BandKind::MasterData)
            return m_doc->object(r)->x;
    }
    // The right edge of the farthest object: objects at 0 with width 30 and at 30 with width 20
    // give 50. Without a master data band, or with an empty one, it stays 0.
    double end = 0;
    if (const Band *b = t.band(BandKind::MasterData))
        for (const Object &o : b->objects)
            end = std::max(end, o.x + o.width);
    return end;
}

void ReportDesigner::insertBlankColumn(const QString &title, double widthMm)
{
    if (!m_doc->insertBlankColumn(columnPlace(), widthMm, title))
        Msg::warning(QStringLiteral("模板没有主数据栏，无法插入列。"));
}

void ReportDesigner::askBlankColumn()
{
    bool ok = false;
    const QString title = QInputDialog::getText(this, QStringLiteral("插入空白列"),
                                                QStringLiteral("列标题："), QLineEdit::Normal,
                                                QString(), &ok);
    // ok tells a cancelled dialog from an empty title: confirming with no text still inserts a
    // column, without a heading.
    if (ok)
        insertBlankColumn(title);
}

// A column is named by the left edge of one of its objects. Answers false when the selection is
// not a single object of the column header or master data band.
bool ReportDesigner::deleteSelectedColumn()
{
    if (m_selection.size() != 1)
        return false;
    const ObjectRef r = m_selection.constFirst();
    const BandKind k = m_doc->templ().bands[r.band].kind;
    if (k != BandKind::ColumnHeader && k != BandKind::MasterData)
        return false;
    // Read before the deletion, while the ref still names this object; the selection is then
    // cleared for the same reason as in deleteSelection.
    const double x = m_doc->object(r)->x;
    m_selection.clear();
    return m_doc->deleteColumn(x);
}

void ReportDesigner::editPage()
{
    // The dialog works on a copy of the page set-up, so cancelling leaves the document as it was.
    PageDialog d(m_doc->templ().page, this);
    if (d.exec() == QDialog::Accepted)
        m_doc->setPage(d.result());
}

// Turns what the mouse has dragged on the scene into document edits, by comparing positions with
// those noted in rebuildScene. Height handles are looked at first; if none has moved, the selected
// objects are tried. A plain click moves nothing and ends without an edit.
void ReportDesigner::itemsDropped()
{
    for (QGraphicsItem *item : m_scene->items()) {
        if (!item->data(HeightHandle).isValid())
            continue;
        const int band = item->data(HeightHandle).toInt();
        const double dy = item->pos().y() - m_handleOrigin.value(band);
        if (dy != 0) {
            // The distance, not the result, is rounded to the grid: 9 units are 2.25 mm, which
            // goes to the nearest multiple of GridMm and is added to the old height. A height that
            // lay off the grid therefore keeps its odd part.
            const double height = m_doc->templ().bands[band].height
                + std::round(dy / Px / TemplateDocument::GridMm) * TemplateDocument::GridMm;
            // A band cannot become lower than one grid step; redrawing puts the handle back where
            // it was.
            if (height >= TemplateDocument::GridMm)
                m_doc->setBandHeight(band, height);
            else
                rebuildScene();
            // Has to leave the loop here: either branch can redraw the scene, which deletes the
            // items this loop is walking through.
            return;
        }
    }
    QPointF delta;
    // The view drags all selected items by the same distance, so the first one found speaks for
    // them all.
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        if (auto *o = dynamic_cast<ObjectItem *>(item)) {
            delta = o->pos() - o->origin;
            break;
        }
    }
    if (delta.isNull())
        return;
    // Scene units back to millimetres: a drag of 20 units is 5 mm.
    m_doc->moveObjects(m_selection, delta.x() / Px, delta.y() / Px);
}

bool ReportDesigner::eventFilter(QObject *watched, QEvent *event)
{
    // Only looks on and lets the event pass, so the box still handles its loss of focus.
    if (watched == m_text && event->type() == QEvent::FocusOut)
        commitProperties();
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *me = static_cast<QMouseEvent *>(event);
        QGraphicsItem *item = m_view->itemAt(me->position().toPoint());
        // A press can land on a grid line, which has no RefBand itself; its parent, the band's
        // rectangle, does.
        while (item && !item->data(RefBand).isValid())
            item = item->parentItem();
        // Only a press on the band's own ground sets the band here; a press on an object does so
        // through sceneSelectionChanged. The event goes on to the view, which starts its rubber
        // band or drag.
        if (item && item->data(IsBand).toBool() && item->data(RefBand).toInt() != m_band) {
            m_band = item->data(RefBand).toInt();
            loadProperties();
        }
    }
    // The filter sees the release before the view does. Queuing lets the view finish the drag
    // first, and keeps a redraw from deleting items the view is still working with.
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease)
        QMetaObject::invokeMethod(this, &ReportDesigner::itemsDropped, Qt::QueuedConnection);
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(event);
        double dx = 0, dy = 0;
        switch (ke->key()) {
        case Qt::Key_Left: dx = -TemplateDocument::GridMm; break;
        case Qt::Key_Right: dx = TemplateDocument::GridMm; break;
        case Qt::Key_Up: dy = -TemplateDocument::GridMm; break;
        case Qt::Key_Down: dy = TemplateDocument::GridMm; break;
        case Qt::Key_Delete:
            deleteSelection();
            return true;
        default:
            // Other keys go on to the view as usual.
            return false;
        }
        // The arrow keys are used up even with nothing selected, so they do not scroll the view.
        if (m_selection.isEmpty())
            return true;
        // With Shift the arrows change the size by one grid step, without it the position.
        if (ke->modifiers() & Qt::ShiftModifier)
            m_doc->resizeObjects(m_selection, dx, dy, true);
        else
            m_doc->moveObjects(m_selection, dx, dy, true);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Commits first, because the save shortcut does not take the focus from the text box, and words
// just typed there would be missing from the file. Answers false after reporting a failure.
bool ReportDesigner::save()
{
    commitProperties();
    QString error;
    if (m_doc->save(&error))
        return true;
    Msg::error(error);
    return false;
}

// Answers whether the dialog may go. The panel is committed before the question, so that text
// still in the box counts as a change. A save that fails answers false and so keeps the dialog
// open with its edits; declining to save drops the recovery data as well.
bool ReportDesigner::mayClose()
{
    commitProperties();
    if (!m_doc->isModified())
        return true;
    switch (Msg::ask(QStringLiteral("模板已修改，是否保存?"), Msg::Yes | Msg::No | Msg::Cancel)) {
    case Msg::Yes:
        return save();
    case Msg::No:
        m_doc->discardRecovery();
        return true;
    default:
        return false;
    }
}

// The Escape key reaches a dialog through reject and not as a close event, so the question has to
// be asked here too.
void ReportDesigner::reject()
{
    if (mayClose())
        QDialog::reject();
}

void ReportDesigner::closeEvent(QCloseEvent *event)
{
    if (mayClose())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

} // namespace Report
