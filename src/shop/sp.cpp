/*
 * Edits one goods record of spxx, or adds new ones in a row until the user leaves. The constructor
 * builds the controls and then opens the record; most boxes go through the binder, while the
 * category, both prices and the picture are moved by hand. Saving checks and posts the record,
 * then closes the window in edit mode or sets up the next record in add mode. Pictures are stored
 * under the code at once, apart from the save. Each way out ends in FormClose, which drops the
 * unposted record and clears up.
 */
#include "shop/sp.h"

#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "shop/ShopMasters.h"

#include "core/Globals.h"
#include "platform/db/Statement.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The blank picture lives in the shop library's resources, which a static library must load.
static void initShopResources() { Q_INIT_RESOURCE(shop); }

// Together with CopiedGoods it makes the next editor opened for a new item start as a copy. Both
// must be set before the editor is made, as FormCreate reads them once, and leaving by the exit
// button or Esc clears the flag.
bool CopyGoodsPending = false;
std::optional<TSpxx> CopiedGoods;

namespace {

const QString Hint = QStringLiteral("提示信息");
// Width of the window when the list of added goods is hidden.
constexpr int EditModeWidth = 505;
constexpr qint64 PictureAdviceKb = 100;

// The buddy makes the caption's & key work: Alt+3 on "商品名称(&3)" puts the focus into the name box.
// The label has no parent until the layout takes it.
QLabel *formLabel(const QString &text, QWidget *buddy)
{
    auto *l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

// NoInsert keeps typed text out of the list, so the count()==1 tests below see only the values it
// was filled with.
QComboBox *valueCombo()
{
    auto *c = new QComboBox;
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

} // namespace

// An empty spid opens the editor for adding, any other for changing that item.
void ShowGoodsEditor(const QString &spid)
{
    TFsp editor(spid);
    editor.exec();
}

TFsp::TFsp(const QString &spid, QWidget *parent) : QDialog(parent), m_spid(spid)
{
    initShopResources();
    m_editMode = !m_spid.isEmpty();
    // The file dialog sits behind a member function object, so BitBtn2Click can work with another
    // source of paths.
    m_chooser = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("选择图片"), QString(),
                                            QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png"
                                                           " *.gif);;所有文件 (*)"));
    };
    // FormCreate fills and binds the controls, so they must exist first.
    buildWindow();
    FormCreate();
}

// A window torn down without being closed still leaves no traces of its work behind.
TFsp::~TFsp() { FormClose(); }

void TFsp::buildWindow()
{
    setWindowTitle(QStringLiteral("商品信息"));

    TitleLabel = new QLabel(QStringLiteral("商品信息"));
    TitleLabel->setAlignment(Qt::AlignCenter);
    QFont title = TitleLabel->font();
    title.setPointSize(title.pointSize() + 6);
    title.setBold(true);
    TitleLabel->setFont(title);

    Edit1 = new QLineEdit;
    Edit1->setReadOnly(true);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setToolTip(QStringLiteral("选择商品类别"));
    DBEdit1 = new QLineEdit;
    DBEdit1->setToolTip(QStringLiteral("保存后，编号将不能再做修改!"));
    DBEdit2 = new QLineEdit;
    DBComboBox2 = valueCombo();
    Edit2 = new MoneyEdit;
    Edit3 = new MoneyEdit;
    DBEdit6 = new QLineEdit;
    DBComboBox3 = valueCombo();
    DBComboBox1 = valueCombo();
    DBEdit5 = new QLineEdit;
    // A whole number of items: the box takes digits only, so the save never meets a letter.
    DBEdit5->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,9}")), DBEdit5));
    DBEdit8 = new QLineEdit;

    auto *category = new QHBoxLayout;
    category->setContentsMargins(0, 0, 0, 0);
    category->addWidget(Edit1);
    category->addWidget(SpeedButton1);

    auto *form = new QGridLayout;
    int row = 0;
    // The label's buddy is the control even where a layout fills the cell, as in the category row
    // with its box and button.
    auto addRow = [&](const QString &caption, QWidget *control, QLayout *layout = nullptr) {
        form->addWidget(formLabel(caption, control), row, 0);
        if (layout)
            form->addLayout(layout, row, 1);
        else
            form->addWidget(control, row, 1);
        ++row;
    };
    addRow(QStringLiteral("所属类别(&1)"), Edit1, category);
    addRow(QStringLiteral("商品编号(&2)"), DBEdit1);
    addRow(QStringLiteral("商品名称(&3)"), DBEdit2);
    addRow(QStringLiteral("单    位(&4)"), DBComboBox2);
    addRow(QStringLiteral("预设进价(&5)"), Edit2);
    addRow(QStringLiteral("零售价格(&6)"), Edit3);
    addRow(QStringLiteral("规格型号(&7)"), DBEdit6);
    addRow(QStringLiteral("颜    色(&8)"), DBComboBox3);
    addRow(QStringLiteral("品牌厂商(&9)"), DBComboBox1);
    addRow(QStringLiteral("库存下限(&A)"), DBEdit5);
    addRow(QStringLiteral("备    注(&B)"), DBEdit8);

    Image1 = new QLabel;
    Image1->setFixedSize(150, 150);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::StyledPanel);
    BitBtn2 = new QPushButton(QStringLiteral("添加"));
    BitBtn3 = new QPushButton(QStringLiteral("删除"));
    auto *pictureButtons = new QHBoxLayout;
    pictureButtons->addWidget(BitBtn2);
    pictureButtons->addWidget(BitBtn3);
    auto *picture = new QGroupBox(QStringLiteral("图片"));
    auto *pictureLayout = new QVBoxLayout(picture);
    pictureLayout->addWidget(Image1, 0, Qt::AlignHCenter);
    pictureLayout->addLayout(pictureButtons);
    pictureLayout->addStretch();

    GroupBox1 = new QGroupBox(QStringLiteral("商品信息"));
    auto *groupLayout = new QHBoxLayout(GroupBox1);
    groupLayout->addLayout(form, 1);
    groupLayout->addWidget(picture);

    DBGridEh1 = new DataGrid;
    BitBtn1 = new QPushButton(QStringLiteral("删除(&E)"));
    GroupBox2 = new QGroupBox(QStringLiteral("新增商品列表"));
    auto *listLayout = new QVBoxLayout(GroupBox2);
    listLayout->addWidget(DBGridEh1, 1);
    listLayout->addWidget(BitBtn1, 0, Qt::AlignRight);

    auto *middle = new QHBoxLayout;
    middle->addWidget(GroupBox1);
    middle->addWidget(GroupBox2, 1);

    CheckBox1 = new QCheckBox(QStringLiteral("复制添加(&D)"));
    CheckBox1->setChecked(true);
    btnSave = new QPushButton(QStringLiteral("保存(F5)"));
    btnExit = new QPushButton(QStringLiteral("退出(F6)"));
    btnSave->setAutoDefault(false);
    btnExit->setAutoDefault(false);
    BitBtn1->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox1);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);

    StatusBar1 = new QStatusBar;
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->showMessage(
        QStringLiteral("选择类别后,商品可以按定义和修改编号，保存后,商品编号将不再允许修改！"));

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(TitleLabel);
    outer->addLayout(middle, 1);
    outer->addLayout(buttons);
    outer->addWidget(StatusBar1);

    // The category tree drops down over the form from the category box.
    Panel1 = new QWidget(this);
    // The panel lies over the form in no layout, so it needs its own background and is placed by
    // hand in SpeedButton1Click.
    Panel1->setAutoFillBackground(true);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new QTreeWidget;
    TreeView1->setHeaderHidden(true);
    // Item 0 is the root the categories are loaded under; TreeView1Click relies on it being there
    // and does not take it as a choice.
    TreeView1->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("所有类别")}));
    panelLayout->addWidget(TreeView1);
    Panel1->resize(230, 260);
    Panel1->hide();

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { TreeView1Click(node); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    // Fires when the user leaves the code box or presses Enter, so the picture follows a typed
    // code. It does not fire on setText, which is why setCode asks for the picture itself.
    connect(DBEdit1, &QLineEdit::editingFinished, this, [this] { DataSource1DataChange(); });

    // FormKeyDown: the window sees these keys before any control does.
    auto *save = new QShortcut(QKeySequence(Qt::Key_F5), this);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, [this] { btnSaveClick(); });
    auto *exit = new QShortcut(QKeySequence(Qt::Key_F6), this);
    exit->setContext(Qt::WindowShortcut);
    connect(exit, &QShortcut::activated, this, [this] { btnExitClick(); });
    NameControls({{Edit1, "Edit1"}, {SpeedButton1, "SpeedButton1"}, {Panel1, "Panel1"},
                  {TreeView1, "TreeView1"}, {DBEdit1, "DBEdit1"}, {DBEdit2, "DBEdit2"},
                  {DBComboBox2, "DBComboBox2"}, {Edit2, "Edit2"}, {Edit3, "Edit3"},
                  {DBEdit6, "DBEdit6"}, {DBComboBox3, "DBComboBox3"},
                  {DBComboBox1, "DBComboBox1"}, {DBEdit5, "DBEdit5"}, {DBEdit8, "DBEdit8"},
                  {Image1, "Image1"}, {BitBtn2, "BitBtn2"}, {BitBtn3, "BitBtn3"},
                  {GroupBox1, "GroupBox1"}, {GroupBox2, "GroupBox2"}, {DBGridEh1, "DBGridEh1"},
                  {CheckBox1, "CheckBox1"}, {btnSave, "btnSave"}, {btnExit, "btnExit"},
                  {BitBtn1, "BitBtn1"}, {StatusBar1, "StatusBar1"}, {TitleLabel, "TitleLabel"}});
}

// Sets up the record for the mode. Edit mode reads the item and puts it into edit state; add mode
// appends a record and fills it from the copied goods, else from the current category, else leaves
// code and category blank. If the open fails, the method stops before anything is bound, and
// btnSaveClick then returns false because the set is not active.
void TFsp::FormCreate()
{
    ADOQuery1 = new DataSet(Db::shared(), this);
    // Only the item being edited is read; a new item is appended to an empty set.
    ADOQuery1->setSql(QStringLiteral("select * from spxx where id=:spbh"));
    ADOQuery1->setParam(QStringLiteral("spbh"), m_spid);
    DataSource1 = new DataSource(ADOQuery1, this);
    m_binder = new DataBinder(this);
    m_binder->setDataSource(DataSource1);

    if (m_editMode) {
        setWindowTitle(QStringLiteral("修改商品信息"));
        TitleLabel->setText(QStringLiteral("修改商品信息"));
        GroupBox2->hide();
        CheckBox1->hide();
        // The code is what the record was looked up by and what its picture is stored under, so it
        // stays fixed once the item exists.
        DBEdit1->setEnabled(false);
        setFixedWidth(EditModeWidth);
    } else {
        GroupBox1->setTitle(QStringLiteral("新建商品信息"));
        resize(820, 520);
    }

    // The lists are only a help for typing: if they can't be read, the message is shown and the
    // window opens all the same.
    try {
        FillDBComboDistinct(DBComboBox2, QStringLiteral("dw"), QStringLiteral("dwmc"));
        FillDBComboDistinct(DBComboBox3, QStringLiteral("ys"), QStringLiteral("ys"));
        FillDBComboDistinct(DBComboBox1, QStringLiteral("ppcs"), QStringLiteral("ppcs"));
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    // With no units on file the list holds just this one. Its count is then 1, so a new item in a
    // known category starts with the unit "双".
    if (DBComboBox2->count() == 0)
        DBComboBox2->addItem(QStringLiteral("双"));

    try {
        ADOQuery1->open();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return;
    }
    m_binder->bind(DBEdit1, QStringLiteral("id"));
    m_binder->bind(DBEdit2, QStringLiteral("spmc"));
    m_binder->bind(DBComboBox2, QStringLiteral("dw"));
    m_binder->bind(DBEdit6, QStringLiteral("ggxh"));
    m_binder->bind(DBComboBox3, QStringLiteral("ys"));
    m_binder->bind(DBComboBox1, QStringLiteral("sccs"));
    m_binder->bind(DBEdit5, QStringLiteral("zdkc"));
    m_binder->bind(DBEdit8, QStringLiteral("bz"));

    // The category and the prices are not bound, so they are fetched from the record here and
    // written back in btnSaveClick.
    if (m_editMode) {
        if (!ADOQuery1->isEmpty()) {
            const int lbid = int(ADOQuery1->fieldByName(QStringLiteral("lbid"))->asInteger());
            CurCategory = TlbInfo{lbid, GetCategoryName(lbid), 0};
            showCategory(CurCategory->name);
            Edit2->setValue(ADOQuery1->fieldByName(QStringLiteral("jj"))->asCurrency());
            Edit3->setValue(ADOQuery1->fieldByName(QStringLiteral("sj"))->asCurrency());
            // Without edit state btnSaveClick would pass over its checks and the post.
            ADOQuery1->edit();
        }
    } else {
        ADOQuery1->append();
        // A single unit leaves nothing to choose, so it is filled in; with two or more the user
        // has to pick.
        if (CurCategory && DBComboBox2->count() == 1)
            ADOQuery1->fieldByName(QStringLiteral("dw"))->setAsString(DBComboBox2->itemText(0));
        // Name, unit, colour, maker, model and prices are taken over. The minimum stock and the
        // remark are not, and the code is a fresh one.
        if (CopyGoodsPending && CopiedGoods) {
            const TSpxx &g = *CopiedGoods;
            ADOQuery1->fieldByName(QStringLiteral("spmc"))->setAsString(g.spmc);
            ADOQuery1->fieldByName(QStringLiteral("dw"))->setAsString(g.dw);
            ADOQuery1->fieldByName(QStringLiteral("ys"))->setAsString(g.ys);
            ADOQuery1->fieldByName(QStringLiteral("sccs"))->setAsString(g.sccs);
            ADOQuery1->fieldByName(QStringLiteral("ggxh"))->setAsString(g.ggxh);
            // The copy goes into the copied item's category, which its code is drawn from.
            CurCategory = TlbInfo{g.lbid, g.lbmc, 0};
            setCode(GetNextGoodsId(g.lbid));
            Edit2->setValue(g.jj);
            Edit3->setValue(g.sj);
            showCategory(g.lbmc);
        } else if (CurCategory) {
            setCode(GetNextGoodsId(CurCategory->id));
            Edit2->setValue(Currency());
            Edit3->setValue(Currency());
            showCategory(CurCategory->name);
        } else {
            Edit2->setValue(Currency());
            Edit3->setValue(Currency());
        }

        // Made in add mode only. In edit mode m_tempsp stays null, which BitBtn1Click checks for.
        m_tempsp = new DataSet(Db::shared(), this);
        m_tempsp->setSql(QStringLiteral("select * from tempsp"));
        m_tempsp->setReadOnly(true);
        m_tempspSource = new DataSource(m_tempsp, this);
        DBGridEh1->setDataSource(m_tempspSource);
        SetupShopGrid(*DBGridEh1);
        AddShopGridColumns(*DBGridEh1, {{"id", "商品编号"}, {"spmc", "商品名称"}});
        try {
            m_tempsp->open();
        } catch (const DataSetError &e) {
            Msg::error(e.message());
        }
    }
    // Loading comes after the fields are filled, so that the boxes show them, and before the
    // picture, which is looked up by the code in the box.
    m_binder->load();
    DataSource1DataChange();
}

void TFsp::showCategory(const QString &name) { Edit1->setText(name); }

// The code as the box shows it, typed or not yet written to the record.
QString TFsp::code() const { return DBEdit1->text().trimmed(); }

// Writes the record and the box together, because the picture lookup that follows takes the code
// from the box and not from the record.
void TFsp::setCode(const QString &newCode)
{
    ADOQuery1->fieldByName(QStringLiteral("id"))->setAsString(newCode);
    DBEdit1->setText(newCode);
    DataSource1DataChange();
}

// Shows the picture stored under the code in the box, or the blank one if there is no code or no
// picture. It does nothing until the record set is open, as the box can report a change before
// that.
void TFsp::DataSource1DataChange()
{
    if (!ADOQuery1 || !ADOQuery1->active())
        return;
    const QString c = code();
    if (c.isEmpty()) {
        showBlankPicture();
        return;
    }
    // A failed read leaves this empty and so ends in the blank picture, without a message, since
    // this runs on each change of code.
    QByteArray bytes;
    try {
        bytes = LoadGoodsPicture(c);
    } catch (const DbError &) {
    }
    // A picture shown for another item would be taken for this one's.
    if (bytes.isEmpty())
        showBlankPicture();
    else
        showPicture(bytes);
}

// Tries JPEG first and then lets Qt find the format from the data, as the chooser also offers BMP,
// PNG and GIF. Data that can't be decoded gives the blank picture.
void TFsp::showPicture(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes, "JPG") && !image.loadFromData(bytes)) {
        showBlankPicture();
        return;
    }
    // The longer side is fitted to the 150 pixel box and the proportions stay: 600 x 300 becomes
    // 150 x 75.
    Image1->setPixmap(QPixmap::fromImage(image).scaled(Image1->size(), Qt::KeepAspectRatio,
                                                        Qt::SmoothTransformation));
}

void TFsp::showBlankPicture()
{
    Image1->setPixmap(QPixmap(QStringLiteral(":/shop/pictures/nopicture.png")));
}

// Opens the category list under the category box. The tree is read on the first click and kept for
// as long as the window lives.
void TFsp::SpeedButton1Click()
{
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    if (!m_treeLoaded) {
        try {
            LoadCategoryTree(TreeView1, root, 0);
        } catch (const std::exception &) {
            Msg::error(QStringLiteral("商品类别读取失败。"));
        }
        m_treeLoaded = true;
        root->setExpanded(true);
    }
    // The panel is a child of the dialog, so the lower left corner of the box is turned into
    // dialog coordinates. The position is worked out on each opening because the form may have
    // been resized.
    const QPoint below = Edit1->mapTo(this, QPoint(0, Edit1->height()));
    Panel1->move(below);
    Panel1->show();
    Panel1->raise();
    TreeView1->setFocus();
}

// Takes the clicked category as the current one. The record's lbid is not touched here;
// btnSaveClick writes it from CurCategory.
void TFsp::TreeView1Click(QTreeWidgetItem *node)
{
    if (!node || node == TreeView1->topLevelItem(0))
        return;   // the root is no category: the tree stays open
    const std::optional<TlbInfo> category = CategoryOfNode(node);
    if (!category)
        return;
    CurCategory = category;
    showCategory(category->name);
    // In add mode the code is drawn from the category, so choosing another one replaces the code,
    // even a typed one. An existing item keeps its code and only changes category.
    if (!m_editMode && ADOQuery1->isEditing())
        setCode(GetNextGoodsId(category->id));
    Panel1->hide();
}

// Saves the record and returns true when that worked. The order is: boxes into the record,
// required fields, code, prices, post. Each refusal before the post returns false with the window
// open and the input still there.
bool TFsp::btnSaveClick()
{
    if (!ADOQuery1 || !ADOQuery1->active())
        return false;
    // The checks below read the fields and not the boxes, so text still waiting in a box has to
    // reach the record first.
    if (!m_binder->writePending())
        return false;
    const bool inserting = ADOQuery1->state() == DataSetState::Insert;
    if (ADOQuery1->isEditing()) {
        auto text = [this](const char *f) {
            return ADOQuery1->fieldByName(QLatin1String(f))->asString().trimmed();
        };
        if (!CurCategory) {
            Msg::info(QStringLiteral("请选择商品类别"), Hint);
            return false;
        }
        if (text("id").isEmpty()) {
            Msg::info(QStringLiteral("输入商品编号!"), Hint);
            return false;
        }
        if (text("spmc").isEmpty()) {
            Msg::info(QStringLiteral("请输入商品名称!"), Hint);
            return false;
        }
        if (text("dw").isEmpty()) {
            Msg::info(QStringLiteral("请输入商品单位!"), Hint);
            DBComboBox2->setFocus();
            return false;
        }
        // Only a new item is tested, as an existing one would be found to hold its own code.
        if (inserting) {
            QString taken;
            try {
                taken = CheckGoodsIdUnique(text("id"));
            } catch (const DbError &e) {
                // A check that could not be made counts as a refusal: the error text takes the
                // place of the "taken" message and stops the save.
                taken = e.message();
            }
            if (!taken.isEmpty()) {
                Msg::info(taken, Hint);
                return false;
            }
        }
        // Both amounts are read before any field is set, so a price that is refused leaves the
        // record without half of the changes.
        const std::optional<Currency> purchase = Edit2->amountForSave(QStringLiteral("预设进价"));
        if (!purchase)
            return false;
        const std::optional<Currency> retail = Edit3->amountForSave(QStringLiteral("零售价格"));
        if (!retail)
            return false;
        try {
            // Only a new item starts in use; editing keeps a disabled item disabled.
            if (inserting)
                ADOQuery1->fieldByName(QStringLiteral("jy"))->setAsInteger(0);
            // From here the values no box is bound to are written: category, prices and the search
            // initials.
            ADOQuery1->fieldByName(QStringLiteral("lbid"))->setAsInteger(CurCategory->id);
            // An empty minimum is no minimum: stored as 0, as the next item takes it over, so
            // that the list shows and sums every item alike.
            if (Field *minimum = ADOQuery1->fieldByName(QStringLiteral("zdkc")); minimum->isNull())
                minimum->setAsInteger(0);
            ADOQuery1->fieldByName(QStringLiteral("jj"))->setAsCurrency(*purchase);
            ADOQuery1->fieldByName(QStringLiteral("sj"))->setAsCurrency(*retail);
            // Worked out again on each save, so that a search by initials still finds an item
            // after its name was changed.
            ADOQuery1->fieldByName(QStringLiteral("jm"))
                ->setAsString(GetPinyinInitials(text("spmc")));
            // Post can fail in two ways, by returning false or by throwing. Either way the method
            // ends before the list and the next record are touched.
            if (!ADOQuery1->post())
                return false;
        } catch (const DataSetError &e) {
            Msg::error(e.message());
            return false;
        }
    }

    // Read while the saved record is still the current one; prepareNewRecord moves on to another
    // and fills it with these.
    m_lastName = ADOQuery1->fieldByName(QStringLiteral("spmc"))->asString();
    m_lastUnit = ADOQuery1->fieldByName(QStringLiteral("dw"))->asString();
    m_lastMinStock = int(ADOQuery1->fieldByName(QStringLiteral("zdkc"))->asInteger());

    if (m_editMode) {
        // Accepting goes through done(), which runs FormClose.
        accept();
        return true;
    }
    try {
        // code() still gives the saved item's code here. It must be used before prepareNewRecord
        // loads the next code into the box.
        AddTempGoods(code(), m_lastName, CurUserName);
        m_tempsp->requery();
        // The row under the cursor is the one BitBtn1Click would delete.
        m_tempsp->last();
    } catch (const std::exception &) {
        // The item is saved; the list of added goods only shows it.
    }
    prepareNewRecord(CheckBox1->isChecked());
    return true;
}

// Sets up the next new item after a save. With copy the whole saved record is repeated and the
// price boxes are left as they are; without it the record starts empty with zero prices. Name,
// unit and minimum stock are carried over in both cases, so an item saved with minimum 5 is
// followed by one that starts with 5.
void TFsp::prepareNewRecord(bool copy)
{
    try {
        if (copy) {
            CopyRecord();
        } else {
            ADOQuery1->append();
            if (DBComboBox2->count() == 1)
                ADOQuery1->fieldByName(QStringLiteral("dw"))
                    ->setAsString(DBComboBox2->itemText(0));
            Edit2->setValue(Currency());
            Edit3->setValue(Currency());
        }
        // Must come after the copying, which also brought along the code of the saved item. The
        // new code replaces it, or the next save would be refused as a duplicate.
        if (CurCategory) {
            ADOQuery1->fieldByName(QStringLiteral("lbid"))->setAsInteger(CurCategory->id);
            ADOQuery1->fieldByName(QStringLiteral("id"))
                ->setAsString(GetNextGoodsId(CurCategory->id));
        }
        ADOQuery1->fieldByName(QStringLiteral("spmc"))->setAsString(m_lastName);
        ADOQuery1->fieldByName(QStringLiteral("dw"))->setAsString(m_lastUnit);
        ADOQuery1->fieldByName(QStringLiteral("zdkc"))->setAsInteger(m_lastMinStock);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    // Also done after an error, so that the boxes show what the record really holds.
    m_binder->load();
    DataSource1DataChange();
    // The code is normally filled in already, so typing goes on at the name.
    DBEdit2->setFocus();
}

// Repeats the current record as a new one. The values are collected before the append, because
// after it the fields belong to the new record. Auto-increment and calculated fields are left out,
// as their values are not for the program to set.
void TFsp::CopyRecord()
{
    QList<QPair<QString, QVariant>> values;
    for (int i = 0; i < ADOQuery1->fieldCount(); ++i) {
        const Field *f = ADOQuery1->field(i);
        if (f->kind() != FieldKind::AutoInc && !f->calculated())
            values.append({f->fieldName(), f->value()});
    }
    // If the set refuses a new record, nothing may be written, since the values would go into the
    // record it still stands on.
    if (!ADOQuery1->append())
        return;
    for (const auto &[name, value] : values) {
        try {
            ADOQuery1->fieldByName(name)->setValue(value);
        } catch (const std::exception &) {
            // A field that refuses the copied value stays empty.
        }
    }
}

// Clears the copy request, so that the next editor for a new item does not start from the old
// copy.
void TFsp::btnExitClick()
{
    CopyGoodsPending = false;
    done(QDialog::Rejected);
}

void TFsp::reject()
{
    // Esc leaves as the exit button does.
    CopyGoodsPending = false;
    // The base class calls done(), so Esc and the title bar's close button run FormClose as well.
    QDialog::reject();
}

void TFsp::keyPressEvent(QKeyEvent *event)
{
    // Esc in the open category list closes the list, not the window with what was typed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier
        && Panel1->isVisible()) {
        Panel1->hide();
        // The tree that had the focus is hidden now, so the focus goes back to the button that
        // opened it.
        SpeedButton1->setFocus();
        event->accept();
        // The base class must not see this key, as it would close the dialog on Esc.
        return;
    }
    QDialog::keyPressEvent(event);
}

// Accepting, rejecting and the exit button all meet here, so the clearing up is done before the
// dialog closes.
void TFsp::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// Ends the window's work once. A normal close comes here from done() and again from the
// destructor; m_closed turns the second call into nothing.
void TFsp::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // An open edit or an appended record that was not posted is given up.
    if (ADOQuery1 && ADOQuery1->active() && ADOQuery1->isEditing())
        ADOQuery1->cancel();
    try {
        // Pictures are stored as soon as they are chosen. If one was added under a code and the
        // user then changed the code or left without saving, it belongs to no item, so the codes
        // used in this window are handed over for checking.
        if (!m_pictureCodes.isEmpty())
            RemoveOrphanPictures(m_pictureCodes.values());
        // Only add mode puts goods on this user's list, so edit mode must leave it alone.
        if (!m_editMode)
            ClearTempGoods(CurUserName);
    } catch (const DbError &e) {
        // Reported here and not passed on, because the destructor also calls this method and an
        // exception leaving a destructor ends the program.
        Msg::error(e.message());
    }
}

// Deletes the item under the cursor of the added list, after a question. This removes the goods
// themselves and not just the row in the list. If the item is in use or the delete fails, the list
// stays as it is.
void TFsp::BitBtn1Click()
{
    if (!m_tempsp || !m_tempsp->active() || m_tempsp->isEmpty())
        return;
    const QString spid = m_tempsp->fieldByName(QStringLiteral("id"))->asString();
    if (!Msg::confirm(QStringLiteral("确实要删除该商品信息吗?"), Hint))
        return;
    const MasterDelete result = DeleteAddedGoods(spid);
    if (result.outcome == MasterDelete::InUse) {
        Msg::info(QStringLiteral("该商品已发生过业务，不能进行删除!"));
        return;
    }
    if (result.outcome == MasterDelete::Failed) {
        Msg::error(result.error);
        return;
    }
    try {
        m_tempsp->requery();
    } catch (const DataSetError &) {
    }
    DataSource1DataChange();
}

// An empty path means the choice was cancelled, and the present picture stays.
void TFsp::BitBtn2Click()
{
    const QString path = m_chooser ? m_chooser() : QString();
    if (!path.isEmpty())
        addPictureFile(path);
}

// Stores the file as the picture of the code in the box and shows it. It takes effect at once,
// without the save button, and a new item need not be saved yet, but it must have a code. Returns
// false if the user gave up or if reading or storing failed.
bool TFsp::addPictureFile(const QString &path)
{
    const QString c = code();
    if (c.isEmpty()) {
        Msg::info(QStringLiteral("输入商品编号!"), Hint);
        return false;
    }
    const QFileInfo info(path);
    const qint64 kb = info.size() / 1024;
    // The question is whether to cancel, so Yes drops the file and No stores it in spite of its
    // size. The size is rounded down to whole kilobytes: 103423 bytes count as 100 and pass
    // unasked, 103424 count as 101 and bring up the question.
    if (kb > PictureAdviceKb
        && Msg::confirm(QStringLiteral("建议文件大小不超过100K, 当前的文件是%1K,您可以编辑后再录入。"
                                       "确认取消吗？")
                            .arg(kb)))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Msg::error(QStringLiteral("图片文件“%1”无法读取。").arg(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    try {
        StoreGoodsPicture(c, bytes);
    } catch (const DbError &e) {
        Msg::error(e.message());
        return false;
    }
    // Noted only after the picture was stored, for the clearing up in FormClose.
    m_pictureCodes.insert(c);
    showPicture(bytes);
    return true;
}

// Deletes the stored picture at once; leaving the window without saving does not bring it back. If
// the delete fails, the picture stays on show, as it is still stored. Without a code there is
// nothing to delete and only the display is cleared.
void TFsp::BitBtn3Click()
{
    const QString c = code();
    if (!c.isEmpty()) {
        try {
            DeleteGoodsPicture(c);
        } catch (const DbError &e) {
            Msg::error(e.message());
            return;
        }
    }
    showBlankPicture();
}
