/*
 * Lets the user pick font, style, size and colour for a grid's content or its titles and stores
 * the choice in the settings file. The constructor builds the controls and fills them from the
 * grid; clicks on the lists copy their text into the edits, and OKClick saves the edits and the
 * colour. The grid is read but not changed here, so the caller acts on the result of
 * ShowGridFontDialog. Two hooks can answer in place of the font dialog and the colour chooser.
 */
#include "grid/Font.h"

#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/DialogButtons.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/VclColor.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

GridFontHook fontHook = nullptr;
ColorChooserHook colorHook = nullptr;

void ResetFontHooks()
{
    fontHook = nullptr;
    colorHook = nullptr;
}

// The comma expression turns the registration into an initialiser, so it runs during static
// initialisation without a call from elsewhere.
const bool fontHooksRegistered = (RegisterStateReset(&ResetFontHooks), true);

const QList<int> StandardSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// The order is an index: 1 is added for italic and 2 for bold, as FontStyleName computes it.
// Reordering the names would mislabel fonts.
const QStringList StyleNames = {QStringLiteral("常规"), QStringLiteral("倾斜"),
                                QStringLiteral("加粗"), QStringLiteral("加粗 倾斜")};

// The colours of the box, as a colour box lists them.
struct NamedColor {
    const char *name;
    // Red sits in the low byte and blue in the high one, the reverse of the usual RGB notation:
    // 0x0000FF is red and 0xFF0000 is blue.
    int value;
};
const NamedColor BoxColors[] = {
    {"默认", clWindowText}, {"黑色", 0x000000}, {"褐红", 0x000080}, {"绿色", 0x008000},
    {"橄榄绿", 0x008080}, {"深蓝", 0x800000}, {"紫色", 0x800080}, {"青色", 0x808000},
    {"灰色", 0x808080}, {"银色", 0xC0C0C0}, {"红色", 0x0000FF}, {"亮绿", 0x00FF00},
    {"黄色", 0x00FFFF}, {"蓝色", 0xFF0000}, {"紫红", 0xFF00FF}, {"浅蓝", 0xFFFF00},
    {"白色", 0xFFFFFF},
};

QIcon swatch(int value)
{
    QPixmap pm(14, 14);
    pm.fill(VclColor(value));
    return QIcon(pm);
}

// Selects the entry that equals the text, ignoring case. Without a match the selection is cleared,
// so the list does not point at a value that differs from the edit.
void selectText(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> hits = list->findItems(text, Qt::MatchFixedString);
    if (!hits.isEmpty())
        list->setCurrentItem(hits.first());
    else
        list->setCurrentRow(-1);
}

} // namespace

// A scalable font gets the standard sizes; otherwise its own sizes are cleaned of non-positive
// values and duplicates and sorted, so 12, 0, 9, 12 gives 9, 12.
QList<int> FontSizesOf(bool scalable, const QList<int> &ownSizes)
{
    if (scalable)
        return StandardSizes;
    QList<int> sizes;
    for (int s : ownSizes) {
        if (s > 0 && !sizes.contains(s))
            sizes.append(s);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

QList<int> FillFontSizes(const QString &fontName)
{
    QString family = fontName;
    // For a family that is not installed, the sizes come from the one Qt substitutes for it.
    if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        family = QFontInfo(QFont(fontName)).family();
    return FontSizesOf(QFontDatabase::isSmoothlyScalable(family),
                       QFontDatabase::pointSizes(family));
}

QString FontStyleName(const QFont &font)
{
    // The four names cannot express underline or strike-out, so such a font gets no name and the
    // dialog leaves its style blank.
    if (font.underline() || font.strikeOut())
        return QString();
    return StyleNames[(font.bold() ? 2 : 0) + (font.italic() ? 1 : 0)];
}

TfrmFont::TfrmFont(DataGrid *grid, bool content, QWidget *parent)
    : QDialog(parent), m_grid(grid), m_content(content)
{
    setWindowTitle(QStringLiteral("字体设置"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1);
    auto *page = new QWidget(PageControl1);
    PageControl1->addTab(page, QStringLiteral("字体"));
    auto *grid2 = new QGridLayout(page);
    // The edit and list are references to the member pointers, so each call creates one column and
    // sets the members for it.
    const auto column = [&](const QString &caption, QLineEdit *&edit, QListWidget *&list,
                            int at, int stretch) {
        grid2->addWidget(new QLabel(caption, page), 0, at);
        edit = new QLineEdit(page);
        list = new QListWidget(page);
        grid2->addWidget(edit, 1, at);
        grid2->addWidget(list, 2, at);
        grid2->setColumnStretch(at, stretch);
    };
    column(QStringLiteral("字体"), edtName, lstName, 0, 3);
    column(QStringLiteral("字形"), edtStyle, lstStyle, 1, 2);
    column(QStringLiteral("字号"), edtSize, lstSize, 2, 1);
    grid2->addWidget(new QLabel(QStringLiteral("字体颜色"), page), 3, 0);
    cbColor = new QComboBox(page);
    for (const NamedColor &c : BoxColors)
        cbColor->addItem(swatch(c.value), QString::fromUtf8(c.name), c.value);
    // This entry carries no data, which is how colorActivated and chosenColor tell it from a real
    // colour. It has to stay last, since setChosenColor inserts before the last entry.
    cbColor->addItem(QStringLiteral("其他颜色..."));
    grid2->addWidget(cbColor, 4, 0);

    AddDialogButtons(layout, this, QStringLiteral("确认"), btnOK, btnCancel);

    connect(lstName, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        edtName->setText(item->text());
        FillSizeList(item->text());
    });
    connect(lstStyle, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { edtStyle->setText(item->text()); });
    connect(lstSize, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { edtSize->setText(item->text()); });
    // The activated signal comes from the user's choice alone, so setCurrentIndex in
    // setChosenColor does not call the handler again.
    connect(cbColor, &QComboBox::activated, this, &TfrmFont::colorActivated);
    connect(btnOK, &QPushButton::clicked, this, &TfrmFont::OKClick);
    resize(460, 360);
    FormActivate();
}

// Runs once, from the constructor; another call would append the families and styles a second
// time. Without a grid the lists are filled but the edits stay empty.
void TfrmFont::FormActivate()
{
    lstName->addItems(QFontDatabase::families());
    lstStyle->addItems(StyleNames);
    if (!m_grid)
        return;
    const QFont font = m_content ? m_grid->contentFont() : m_grid->titleFont();
    edtName->setText(font.family());
    selectText(lstName, font.family());
    const QString style = FontStyleName(font);
    if (!style.isEmpty()) {
        edtStyle->setText(style);
        selectText(lstStyle, style);
    }
    setChosenColor(ColorToVcl(m_content ? m_grid->contentColor() : m_grid->titleColor()));
    FillSizeList(font.family());
    // A font sized in pixels reports a point size of -1, so QFontInfo supplies the resolved one.
    const int size = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
    edtSize->setText(QString::number(size));
    selectText(lstSize, edtSize->text());
}

void TfrmFont::FillSizeList(const QString &fontName)
{
    lstSize->clear();
    for (int s : FillFontSizes(fontName))
        lstSize->addItem(QString::number(s));
    // The size typed or chosen before is kept in the edit even when the new family does not list
    // it; then no row is selected.
    selectText(lstSize, edtSize->text());
}

// Falls back to the last real colour while the box stands on the entry without data.
int TfrmFont::chosenColor() const
{
    const QVariant v = cbColor->currentData();
    return v.isValid() ? v.toInt() : m_lastColor;
}

void TfrmFont::setChosenColor(int color)
{
    int at = cbColor->findData(color);
    if (at < 0) {
        // A colour not in the box goes in just before the last entry. With the 17 fixed colours
        // and the chooser entry the count is 18, so the first custom colour lands at 17 and the
        // chooser entry moves to 18. Choosing it again finds it by value and adds nothing.
        at = cbColor->count() - 1;
        cbColor->insertItem(at, swatch(color), QStringLiteral("自定义"), color);
    }
    cbColor->setCurrentIndex(at);
    m_lastColor = color;
}

void TfrmFont::colorActivated(int index)
{
    if (cbColor->itemData(index).isValid()) {
        m_lastColor = cbColor->itemData(index).toInt();
        return;
    }
    // The last item opens the colour chooser; cancelling it keeps the colour chosen before.
    const QColor initial = VclColor(m_lastColor);
    const QColor chosen = ChooseColor(initial, this);
    // Needed after a cancel too, because the box still stands on the chooser entry and must return
    // to a colour.
    setChosenColor(chosen.isValid() ? ColorToVcl(chosen) : m_lastColor);
}

void TfrmFont::OKClick()
{
    ProfileFile ini = ShopIni();
    const QString section = CurAppTitle + QStringLiteral("Grid");
    // Content and title settings share one section; the prefix keeps them apart, as in FontSize
    // and TitleFontSize.
    const QString prefix = m_content ? QString() : QStringLiteral("Title");
    ini.writeString(section, prefix + QStringLiteral("FontSize"), edtSize->text());
    ini.writeString(section, prefix + QStringLiteral("FontStyle"), edtStyle->text());
    ini.writeString(section, prefix + QStringLiteral("FontName"), edtName->text());
    ini.writeInteger(section, prefix + QStringLiteral("Color"), chosenColor());
    accept();
}

bool ShowGridFontDialog(DataGrid *grid, bool content, QWidget *parent)
{
    TfrmFont dialog(grid, content, parent);
    // The hook gets the fully built dialog and returns a QDialog result code. Returning Accepted
    // saves nothing by itself; the settings are written when OKClick runs.
    const int result = fontHook ? fontHook(dialog) : dialog.exec();
    return result == QDialog::Accepted;
}

void SetGridFontHook(GridFontHook hook)
{
    fontHook = hook;
}

void SetColorChooserHook(ColorChooserHook hook)
{
    colorHook = hook;
}

// An invalid colour means the choice was cancelled, and a hook can return one to the same effect.
QColor ChooseColor(const QColor &initial, QWidget *parent)
{
    return colorHook ? colorHook(initial) : QColorDialog::getColor(initial, parent);
}
