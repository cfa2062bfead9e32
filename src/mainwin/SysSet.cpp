/*
 * Builds and runs the settings dialog: it reads the program settings file into controls, lets the
 * user change them and writes them back on "确定". FormCreate does the setup in a fixed order:
 * widgets, then stored values, then signal connections, so loading does not trigger the handlers.
 * Some handlers pass their change straight to the main window through frmMain, which may be null;
 * others only change the dialog until btnOkClick saves it. Picture names live beside the pictures:
 * the background's in the hidden Edit3, the start-up picture's in the tooltip of Image2. The file
 * chooser and wallpaper source are process-wide and can be replaced.
 */
#include "mainwin/SysSet.h"

#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "mainwin/main.h"
#include "mainwin/splash.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/VclColor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

// A static inside the function is created on first use, so it does not depend on the
// initialisation order of other files. The reference lets setFileChooser assign to the same object
// that chooseFile calls.
TfrmSysSet::FileChooser &fileChooser()
{
    static TfrmSysSet::FileChooser chooser;
    return chooser;
}

// The desktop's wallpaper where the desktop keeps one in its settings (GNOME and relatives).
QString desktopWallpaper()
{
    // Blocks for at most two seconds. If gsettings is not installed, waitForFinished returns false
    // at once, which ends in the same empty result as a timeout or an error code.
    QProcess p;
    p.start(QStringLiteral("gsettings"),
            {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.background"),
             QStringLiteral("picture-uri")});
    if (!p.waitForFinished(2000) || p.exitCode() != 0)
        return QString();
    QString uri = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (uri.size() >= 2 && uri.startsWith(QLatin1Char('\'')) && uri.endsWith(QLatin1Char('\'')))
        uri = uri.mid(1, uri.size() - 2);
    const QUrl url(uri);
    // An address that is not a local file, or an empty value, gives an empty name, which
    // LoadWallpaper takes as having no wallpaper.
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Empty until setWallpaperSource fills it; DesktopWallpaperFile then asks it instead of the
// desktop.
TfrmSysSet::WallpaperSource &wallpaperSource()
{
    static TfrmSysSet::WallpaperSource source;
    return source;
}

// A name under the program folder is kept relative to it.
QString relativeToProgram(const QString &fileName)
{
    // With the program folder /opt/app/, the file /opt/app/picture/a.bmp becomes picture/a.bmp.
    // This counts on the folder ending in a slash, as SpeedButton1Click does too. A name outside
    // the folder is returned as it was given. AppPaths::path is used wherever a stored name is
    // turned back into a file.
    const QString folder = AppPaths::programFolder();
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    return absolute.startsWith(folder) ? absolute.mid(folder.size()) : fileName;
}

// Qt separates the choices with two semicolons and offers the first one initially. Both the
// background and the start-up picture use this filter.
const QString PictureFilter =
    QStringLiteral("图片文件 (*.bmp *.jpg *.jpeg);;位图文件 (*.bmp);;JPEG 文件交换格式(*.jpg *.jpeg)");

QCheckBox *check(QWidget *parent, const char *name, const QString &caption,
                 const QString &hint = QString())
{
    // The object name is set so that the control can be found with findChild; the caption is free
    // to change without affecting that.
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setToolTip(hint);
    return c;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QSpinBox *spin(QWidget *parent, const char *name, int low, int high, const QString &hint)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // The range also limits what is loaded from the settings file. With 1 to 20 for Edit4, a
    // stored 50 is shown as 20 and is written back as 20 by "确定".
    s->setRange(low, high);
    s->setToolTip(hint);
    return s;
}

QLabel *image(QWidget *parent, const char *name, const QString &hint)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setToolTip(hint);
    // The label keeps this size whatever the picture's own size is; scaled contents stretch the
    // picture to fill it without keeping its proportions.
    l->setFixedSize(240, 160);
    l->setFrameShape(QFrame::StyledPanel);
    l->setScaledContents(true);
    return l;
}

} // namespace

// The function is shared by all instances and stays installed until it is replaced, so whoever
// sets one must pass an empty function to get the real dialog back.
void TfrmSysSet::setFileChooser(FileChooser chooser) { fileChooser() = std::move(chooser); }

QString DesktopWallpaperFile()
{
    return wallpaperSource() ? wallpaperSource()() : desktopWallpaper();
}

void TfrmSysSet::setWallpaperSource(WallpaperSource source)
{
    wallpaperSource() = std::move(source);
}

TfrmSysSet::TfrmSysSet(int mode, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSysSet"));
    setWindowTitle(QStringLiteral("系统设置"));
    FormCreate(mode);
}

// Defined here because the header only forward-declares ProfileFile, and the unique_ptr needs the
// complete type to delete it.
TfrmSysSet::~TfrmSysSet() = default;

void TfrmSysSet::FormCreate(int mode)
{
    // Kept as a member because btnOkClick writes through the same object after the user has
    // finished.
    m_ini = std::make_unique<ProfileFile>(ProgramIni());
    const ProfileFile &ini = *m_ini;
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // ---- 系统属性
    auto *page1 = new QWidget;
    page1->setObjectName(QStringLiteral("TabSheet1"));
    Edit1 = new QLineEdit(page1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ChkUserList = check(page1, "ChkUserList", QStringLiteral("登录列表(&U)"),
                        QStringLiteral("提供用户登录选择列表"));
    chkCancel = check(page1, "chkCancel", QStringLiteral("登录不成功退出(&X)"),
                      QStringLiteral("超过登录次数，登录不成功时直接退出应用"));
    Edit4 = spin(page1, "Edit4", 1, 20, QStringLiteral("允许不成功登录次数"));
    chkSave = check(page1, "chkSave", QStringLiteral("保存登录用户名(&P)"),
                    QStringLiteral("保存最后一次成功登录用户名称"));
    ChkPass = check(page1, "ChkPass", QStringLiteral("允许修改密码"),
                    QStringLiteral("显示修改密码按钮"));
    chkSplash = check(page1, "chkSplash", QStringLiteral("显示启动界面(&D)"),
                      QStringLiteral("是否显示启动界面。启动界面中设置了图片，该选项才起作用。"));
    chkWeb = check(page1, "chkWeb", QStringLiteral("Web导航页(&W)"),
                   QStringLiteral("登录后自动出现Web导航页"));
    chkUser = check(page1, "chkUser", QStringLiteral("单个实例(&S)"),
                    QStringLiteral("只能运行一个程序实例"));
    chkExit = check(page1, "chkExit", QStringLiteral("退出提示(&E)"),
                    QStringLiteral("退出应用是否提示"));
    chkStartMusic = check(page1, "chkStartMusic", QStringLiteral("播放启动音乐(&C)"));
    chkMusic = check(page1, "chkMusic", QStringLiteral("音乐重复播放(&M)"));
    chkNavigator = check(page1, "chkNavigator", QStringLiteral("导航"));
    // It is not added to the layout either; it only carries its value from loading to saving.
    chkNavigator->setVisible(false);
    auto *g1 = new QGridLayout(page1);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("应用标题(&T)"), page1));
    titleRow->addWidget(Edit1);
    g1->addLayout(titleRow, 0, 0, 1, 2);
    auto *loginRow = new QHBoxLayout;
    loginRow->addWidget(new QLabel(QStringLiteral("登录限制(&C)"), page1));
    loginRow->addWidget(Edit4);
    loginRow->addWidget(new QLabel(QStringLiteral("次"), page1));
    loginRow->addStretch();
    g1->addWidget(ChkUserList, 1, 0);
    g1->addWidget(chkCancel, 1, 1);
    g1->addLayout(loginRow, 2, 0);
    g1->addWidget(chkSave, 2, 1);
    g1->addWidget(ChkPass, 3, 0);
    g1->addWidget(chkSplash, 3, 1);
    g1->addWidget(chkWeb, 4, 0);
    g1->addWidget(chkUser, 4, 1);
    g1->addWidget(chkExit, 5, 0);
    g1->addWidget(chkStartMusic, 5, 1);
    g1->addWidget(chkMusic, 6, 0);
    // Rows 0 to 6 are in use; the empty row 7 takes the spare height so that the controls stay
    // together at the top.
    g1->setRowStretch(7, 1);

    // ---- 界面风格
    auto *page2 = new QWidget;
    page2->setObjectName(QStringLiteral("TabSheet2"));
    // A button that doubles as the colour sample: setPanelColor paints its background.
    Panel9 = button(page2, "Panel9", QStringLiteral("颜色"));
    auto *SpeedButton7 = button(page2, "SpeedButton7", QStringLiteral("缺省"));
    ComboBox1 = new QComboBox(page2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The position in this list is what gets stored as the style, and it also indexes the presets
    // in ComboBox1Change. Reordering the items would change the meaning of existing settings
    // files.
    ComboBox1->addItems({QStringLiteral("Outlook风格"), QStringLiteral("2000风格"),
                         QStringLiteral("XP风格")});
    auto *SpeedButton8 = button(page2, "SpeedButton8", QStringLiteral("缺省"));
    iconfilename = new QLineEdit(page2);
    iconfilename->setObjectName(QStringLiteral("iconfilename"));
    iconfilename->setToolTip(QStringLiteral("建议将.ico文件拷贝到主程序所在目录中"));
    auto *SpeedButton9 = button(page2, "SpeedButton9", QStringLiteral("选择"));
    chkMenu = check(page2, "chkMenu", QStringLiteral("创建应用菜单"));
    chkAddress = check(page2, "chkAddress", QStringLiteral("显示地址栏"));
    auto *g2 = new QGridLayout(page2);
    g2->addWidget(new QLabel(QStringLiteral("标题颜色:"), page2), 0, 0);
    g2->addWidget(Panel9, 0, 1);
    g2->addWidget(SpeedButton7, 0, 2);
    g2->addWidget(new QLabel(QStringLiteral("窗口风格:"), page2), 1, 0);
    g2->addWidget(ComboBox1, 1, 1);
    g2->addWidget(SpeedButton8, 1, 2);
    g2->addWidget(new QLabel(QStringLiteral("系统图标:"), page2), 2, 0);
    g2->addWidget(iconfilename, 2, 1);
    g2->addWidget(SpeedButton9, 2, 2);
    g2->addWidget(chkMenu, 3, 1);
    g2->addWidget(chkAddress, 4, 1);
    g2->setRowStretch(5, 1);

    // ---- 背景属性
    auto *page3 = new QWidget;
    page3->setObjectName(QStringLiteral("TabSheet3"));
    Edit5 = new QLineEdit(page3);
    Edit5->setObjectName(QStringLiteral("Edit5"));
    auto *SpeedButton5 = button(page3, "SpeedButton5", QStringLiteral("选择"));
    auto *SpeedButton6 = button(page3, "SpeedButton6", QStringLiteral("清除"));
    Image1 = image(page3, "Image1", QStringLiteral("双击更换背景图片"));
    Edit3 = new QLineEdit(page3);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    // Hidden, yet essential: its text is the background name that btnOkClick writes, while Image1
    // only shows the picture.
    Edit3->setVisible(false);
    auto *SpeedButton3 = button(page3, "SpeedButton3", QStringLiteral("更换"));
    auto *SpeedButton1 = button(page3, "SpeedButton1", QStringLiteral("默认"));
    SpeedButton1->setToolTip(QStringLiteral("默认背景"));
    auto *SpeedButton2 = button(page3, "SpeedButton2", QStringLiteral("清除"));
    auto *SpeedButton4 = button(page3, "SpeedButton4", QStringLiteral("系统背景"));
    SpeedButton4->setToolTip(QStringLiteral("使用Windows背景"));
    auto *g3 = new QGridLayout(page3);
    auto *musicRow = new QHBoxLayout;
    musicRow->addWidget(new QLabel(QStringLiteral("背景音乐(&M)"), page3));
    musicRow->addWidget(Edit5);
    musicRow->addWidget(SpeedButton5);
    musicRow->addWidget(SpeedButton6);
    g3->addLayout(musicRow, 0, 0, 1, 2);
    g3->addWidget(Image1, 1, 0, 4, 1);
    g3->addWidget(SpeedButton3, 1, 1);
    g3->addWidget(SpeedButton1, 2, 1);
    g3->addWidget(SpeedButton2, 3, 1);
    g3->addWidget(SpeedButton4, 4, 1);

    // ---- 启动界面
    auto *page4 = new QWidget;
    page4->setObjectName(QStringLiteral("TabSheet4"));
    // The tooltip starts as this hint and is later overwritten with the file name, so code that
    // reads it must expect text that is not a file.
    Image2 = image(page4, "Image2", QStringLiteral("启动界面图片,未设置图片启动界面将不出现。"));
    edtWidth = spin(page4, "edtWidth", 200, 800, QStringLiteral("图片的宽度"));
    edtHeight = spin(page4, "edtHeight", 200, 600, QStringLiteral("图片的高度"));
    auto *BitBtn3 = button(page4, "BitBtn3", QStringLiteral("更换"));
    auto *BitBtn5 = button(page4, "BitBtn5", QStringLiteral("默认"));
    auto *BitBtn1 = button(page4, "BitBtn1", QStringLiteral("预览"));
    auto *BitBtn2 = button(page4, "BitBtn2", QStringLiteral("系统背景"));
    auto *g4 = new QGridLayout(page4);
    g4->addWidget(Image2, 0, 0, 4, 1);
    g4->addWidget(BitBtn3, 0, 1);
    g4->addWidget(BitBtn5, 1, 1);
    g4->addWidget(BitBtn1, 2, 1);
    g4->addWidget(BitBtn2, 3, 1);
    auto *sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel(QStringLiteral("宽度"), page4));
    sizes->addWidget(edtWidth);
    sizes->addWidget(new QLabel(QStringLiteral("高度"), page4));
    sizes->addWidget(edtHeight);
    sizes->addStretch();
    g4->addLayout(sizes, 4, 0, 1, 2);

    PageControl1->addTab(page1, QStringLiteral("系统属性"));
    PageControl1->addTab(page2, QStringLiteral("界面风格"));
    PageControl1->addTab(page3, QStringLiteral("背景属性"));
    PageControl1->addTab(page4, QStringLiteral("启动界面"));
    // Hidden pages are still built, loaded and saved, so "确定" in mode 2 writes back their values
    // as well.
    if (mode == 2) {
        PageControl1->setTabVisible(0, false);
        PageControl1->setTabVisible(2, false);
    }
    // In mode 2 page 0 is hidden, so the first visible page, index 1, is selected.
    PageControl1->setCurrentIndex(mode == 2 ? 1 : 0);

    auto *btnOk = button(this, "btnOk", QStringLiteral("确定"));
    btnOk->setDefault(true);
    auto *btnCancel = button(this, "btnCancel", QStringLiteral("取消"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    setFixedSize(470, 360);

    // 2. The title: only the system administrator changes it.
    try {
        Edit1->setText(GetSystemTitle());
    } catch (const std::exception &) {
        // No library open: the title stays empty, the settings file is still edited.
    }
    // Level 0 is the only one that may edit the title; btnOkClick repeats the test before it
    // stores the title with SetSystemTitle.
    Edit1->setReadOnly(CurUserLevel != 0);
    Edit1->setToolTip(QStringLiteral("系统管理员可以修改程序应用标题"));

    // 3. Every control from its key, with this dialog's own defaults.
    ChkUserList->setChecked(iniReadBool(ini, Ini::UserList, true));
    chkCancel->setChecked(iniReadBool(ini, Ini::UserCancel, false));
    Edit4->setValue(iniRead(ini, Ini::LoginCount, 3));
    chkSave->setChecked(iniReadBool(ini, Ini::SplashUserName, true));
    ChkPass->setChecked(iniReadBool(ini, Ini::ModifyPass, true));
    chkSplash->setChecked(iniReadBool(ini, Ini::SplashDisplay, true));
    chkWeb->setChecked(iniReadBool(ini, Ini::WebOpen, true));
    // As the start applies it: ticked while nothing is written would say one copy only
    // where two may run, and one 确定 would turn it on unasked.
    chkUser->setChecked(iniReadBool(ini, Ini::Mutex, false));
    chkExit->setChecked(iniReadBool(ini, Ini::Exit, true));
    chkStartMusic->setChecked(iniReadBool(ini, Ini::StartMusic, false));
    chkMusic->setChecked(iniReadBool(ini, Ini::RepeatMusic, false));
    chkNavigator->setChecked(iniReadBool(ini, Ini::Navigator, false));
    // clBtnFace stands in when no colour is stored, and it is also the value SpeedButton7Click
    // returns to.
    setPanelColor(iniRead(ini, Ini::Color, Ini::clBtnFace));
    {
        // Loading the stored style must not reach ComboBox1Change, or merely opening the dialog
        // would restyle the main window. The blocker ensures this even if the connections are
        // moved further up.
        const QSignalBlocker block(ComboBox1);
        // Out-of-range values are pulled into the list: 7 selects index 2 and -1 selects index 0.
        ComboBox1->setCurrentIndex(qBound(0, iniRead(ini, Ini::OutLookStyle, 1), 2));
    }
    iconfilename->setText(iniRead(ini, Ini::Icon, QString()));
    // The main window reads the key as shown when absent: an OK on a fresh settings file must
    // not take the reduced desktop's menu bar away.
    chkMenu->setChecked(iniReadBool(ini, Ini::Menu, true));
    chkAddress->setChecked(iniReadBool(ini, Ini::Address, true));
    Edit5->setText(iniRead(ini, Ini::Music, QString()));
    const QString background = iniRead(ini, Ini::BackgroundPict, QString());
    // The name is kept even if the file cannot be found, so "确定" does not lose it when, say, a
    // drive is absent; only the picture stays blank.
    Edit3->setText(background);
    if (!background.isEmpty() && QFileInfo(AppPaths::path(background)).isFile())
        Image1->setPixmap(QPixmap(AppPaths::path(background)));
    const QString splash = iniRead(ini, Ini::SplashFileName, QString());
    // Here the name is taken over only if the file exists. Otherwise the tooltip keeps its hint,
    // and btnOkClick then writes an empty name.
    if (!splash.isEmpty() && QFileInfo(AppPaths::path(splash)).isFile()) {
        Image2->setPixmap(QPixmap(AppPaths::path(splash)));
        Image2->setToolTip(splash);
    }
    // Values outside the spin box's range are limited to it; 345 by 233 is also what BitBtn5Click
    // restores.
    edtWidth->setValue(iniRead(ini, Ini::SplashWidth, 345));
    edtHeight->setValue(iniRead(ini, Ini::SplashHeight, 233));

    // Connected after the values are loaded. The check boxes use clicked, which setChecked does
    // not emit, whereas currentIndexChanged also fires when code changes the index.
    connect(btnOk, &QPushButton::clicked, this, &TfrmSysSet::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Panel9, &QPushButton::clicked, this, &TfrmSysSet::Panel9Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &TfrmSysSet::SpeedButton7Click);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmSysSet::ComboBox1Change);
    connect(SpeedButton8, &QPushButton::clicked, this, &TfrmSysSet::SpeedButton8Click);
    connect(SpeedButton9, &QPushButton::clicked, this, &TfrmSysSet::SpeedButton9Click);
    connect(chkMenu, &QCheckBox::clicked, this, &TfrmSysSet::chkMenuClick);
    connect(chkAddress, &QCheckBox::clicked, this, &TfrmSysSet::chkAddressClick);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmSysSet::SpeedButton5Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TfrmSysSet::SpeedButton6Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmSysSet::SpeedButton3Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmSysSet::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmSysSet::SpeedButton2Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmSysSet::SpeedButton4Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmSysSet::BitBtn3Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TfrmSysSet::BitBtn5Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSysSet::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmSysSet::BitBtn2Click);
    // A QLabel has no double-click signal, so the two pictures are watched through eventFilter.
    Image1->installEventFilter(this);
    Image2->installEventFilter(this);
}

bool TfrmSysSet::eventFilter(QObject *watched, QEvent *event)
{
    // A double click does the same as the "更换" button beside the picture. Returning true ends the
    // handling there; every other event goes on to QDialog.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Image1) {
            SpeedButton3Click();
            return true;
        }
        if (watched == Image2) {
            BitBtn3Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TfrmSysSet::chooseFile(const QString &caption, const QString &filter, const QString &start)
{
    // An installed function gets the start name unchanged, possibly relative or empty; only the
    // real dialog is given the path resolved by AppPaths::path.
    if (fileChooser())
        return fileChooser()(caption, filter, start);
    return QFileDialog::getOpenFileName(this, caption, AppPaths::path(start), filter);
}

void TfrmSysSet::loadPicture(QLabel *target, const QString &fileName)
{
    QPixmap pm;
    // The label is touched only after a successful load, so on an exception the old picture stays.
    // Callers rely on this and store the new name after the call, which keeps name and picture in
    // step.
    if (!pm.load(AppPaths::path(fileName)))
        throw std::runtime_error(
            (QStringLiteral("不能读取图片文件：") + fileName).toUtf8().constData());
    target->setPixmap(pm);
}

// Sets the stored value and the visible colour together. Assigning m_color alone would let "确定"
// write a colour the button does not show.
void TfrmSysSet::setPanelColor(int vclColor)
{
    m_color = vclColor;
    Panel9->setStyleSheet(QStringLiteral("background-color: %1;").arg(VclColor(vclColor).name()));
}

void TfrmSysSet::Panel9Click()
{
    if (!frmMain)
        return;
    // The main window acts first and its resulting colour is then read back and converted, so the
    // dialog takes over whatever the main window ends up with. Without a main window the click
    // does nothing.
    frmMain->Panel9Click();
    setPanelColor(ColorToVcl(frmMain->outlookColor()));
}

void TfrmSysSet::SpeedButton7Click()
{
    if (frmMain)
        frmMain->DefaultOutlookColors();
    // Done even without a main window, so the default can still be chosen and saved.
    setPanelColor(Ini::clBtnFace);
}

void TfrmSysSet::ComboBox1Change(int index)
{
    // Translates the list position into the main window's preset number: index 0 gives 2, index 1
    // gives 9, index 2 gives 10. The check below also turns away -1, which a combo box reports
    // when nothing is selected.
    static const int presets[] = {2, 9, 10};
    if (index < 0 || index > 2 || !frmMain)
        return;
    frmMain->SetOutlookPreset(presets[index]);
    frmMain->ApplyOutlookColors();
}

void TfrmSysSet::SpeedButton8Click()
{
    if (frmMain)
        frmMain->SetOutlookPreset(9);
}

void TfrmSysSet::SpeedButton9Click()
{
    const QString chosen = chooseFile(QStringLiteral("系统图标"), QStringLiteral("Icons (*.ico)"),
                                      iconfilename->text());
    if (chosen.isEmpty())
        return;
    const QIcon icon(AppPaths::path(chosen));
    // Both tests are needed: a QIcon made from a file name can be non-null although the file is
    // missing or unreadable, and then it offers no sizes.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        return;   // an icon that cannot be loaded is ignored
    // The new icon shows at once throughout the application, but its name reaches the settings
    // file only with "确定".
    QApplication::setWindowIcon(icon);
    iconfilename->setText(relativeToProgram(chosen));
}

void TfrmSysSet::chkMenuClick()
{
    // Without a main window the box simply keeps its state for btnOkClick; the same holds for the
    // address bar below.
    if (frmMain)
        frmMain->ApplyMenuChoice(chkMenu->isChecked());
}

void TfrmSysSet::chkAddressClick()
{
    if (frmMain)
        frmMain->ShowAddressBar(chkAddress->isChecked());
}

void TfrmSysSet::SpeedButton5Click()
{
    const QString chosen =
        chooseFile(QStringLiteral("背景音乐"), QStringLiteral("声音文件 (*.wav);;*.mp3 (*.mp3)"),
                   Edit5->text());
    // Only the name is taken over; the sound file is not opened or tested here.
    if (!chosen.isEmpty())
        Edit5->setText(relativeToProgram(chosen));
}

void TfrmSysSet::SpeedButton6Click() { Edit5->clear(); }

void TfrmSysSet::SpeedButton3Click()
{
    const QString chosen = chooseFile(QStringLiteral("背景图片"), PictureFilter, Edit3->text());
    if (chosen.isEmpty())
        return;
    try {
        // Loading comes first: if it throws, Edit3 keeps the previous name and the error is
        // reported. Unlike the start-up picture, the background is stored with its absolute path.
        loadPicture(Image1, chosen);
        Edit3->setText(QFileInfo(chosen).absoluteFilePath());
    } catch (const std::exception &e) {
        TiqApplication::reportError(QString::fromUtf8(e.what()));
    }
}

void TfrmSysSet::SpeedButton1Click()
{
    // The default name is set whether or not the file exists. If it is missing or unreadable, the
    // preview is cleared so that it does not go on showing the former picture.
    Edit3->setText(AppPaths::programFolder() + QStringLiteral("picture/tiq2000bg.bmp"));
    QPixmap pm;
    if (QFileInfo(Edit3->text()).isFile() && pm.load(Edit3->text()))
        Image1->setPixmap(pm);
    else
        Image1->clear();
}

// Both have to go: with only the picture cleared, the old name would still be saved and the
// background would return.
void TfrmSysSet::SpeedButton2Click()
{
    Image1->clear();
    Edit3->clear();
}

void TfrmSysSet::SpeedButton4Click()
{
    // LoadWallpaper leaves the file name in the label's tooltip, from where it is copied to Edit3,
    // the field that is saved. If no wallpaper is found, both stay as they are.
    if (LoadWallpaper(Image1))
        Edit3->setText(Image1->toolTip());
}

void TfrmSysSet::BitBtn3Click()
{
    const QString chosen = chooseFile(QStringLiteral("启动界面图片"), PictureFilter,
                                      Image2->toolTip());
    if (chosen.isEmpty())
        return;
    try {
        // The picture is loaded by the shortened name, the very one that will be stored, so a
        // successful load shows that this name can be resolved again. The tooltip follows only
        // after that.
        const QString name = relativeToProgram(chosen);
        loadPicture(Image2, name);
        Image2->setToolTip(name);
    } catch (const std::exception &e) {
        TiqApplication::reportError(QString::fromUtf8(e.what()));
    }
}

void TfrmSysSet::BitBtn5Click()
{
    Image2->clear();
    // An empty tooltip means no start-up picture; btnOkClick then writes an empty name.
    Image2->setToolTip(QString());
    edtWidth->setValue(345);
    edtHeight->setValue(233);
}

void TfrmSysSet::BitBtn1Click()
{
    // The dialog is out of sight while ShowSplash runs and comes back when it returns. The preview
    // takes the current, still unsaved width, height and picture.
    hide();
    const QString file = Image2->toolTip();
    ShowSplash(edtWidth->value(), edtHeight->value(),
               file.isEmpty() ? QString() : AppPaths::path(file));
    show();
}

// The result needs no check: for this label the tooltip set by LoadWallpaper already is the name
// to be saved, and on failure the old one remains.
void TfrmSysSet::BitBtn2Click() { LoadWallpaper(Image2); }

bool TfrmSysSet::LoadWallpaper(QLabel *target)
{
    const QString file = DesktopWallpaperFile();
    QPixmap pm;
    // Every test comes before the first change to the label, so a failure leaves its picture and
    // tooltip intact.
    if (file.isEmpty() || !QFileInfo(file).isFile() || !pm.load(file))
        return false;
    target->setPixmap(pm);
    target->setToolTip(file);
    return true;
}

// Saves in three steps: the running program's values, the settings file, and finally the system
// title for level 0. Each setting read in FormCreate has its write here, so a new control needs a
// line in both.
void TfrmSysSet::btnOkClick()
{
    // W1
    AppInfo.Title = Edit1->text();
    AppInfo.ExitPrompt = chkExit->isChecked();
    // W2
    ProfileFile &ini = *m_ini;
    iniWrite(ini, Ini::AppTitle, Edit1->text());
    iniWriteBool(ini, Ini::UserList, ChkUserList->isChecked());
    iniWriteBool(ini, Ini::UserCancel, chkCancel->isChecked());
    iniWrite(ini, Ini::LoginCount, Edit4->text());
    iniWriteBool(ini, Ini::SplashUserName, chkSave->isChecked());
    iniWriteBool(ini, Ini::ModifyPass, ChkPass->isChecked());
    iniWriteBool(ini, Ini::SplashDisplay, chkSplash->isChecked());
    iniWriteBool(ini, Ini::WebOpen, chkWeb->isChecked());
    iniWriteBool(ini, Ini::Mutex, chkUser->isChecked());
    iniWriteBool(ini, Ini::Exit, chkExit->isChecked());
    iniWriteBool(ini, Ini::StartMusic, chkStartMusic->isChecked());
    iniWriteBool(ini, Ini::RepeatMusic, chkMusic->isChecked());
    iniWriteBool(ini, Ini::Navigator, chkNavigator->isChecked());
    iniWrite(ini, Ini::Color, m_color);
    iniWrite(ini, Ini::OutLookStyle, ComboBox1->currentIndex());
    // The icon is written only if its file exists. With an empty or wrong name the key is left
    // out, and the icon stored earlier stays in force.
    const QString icon = iconfilename->text().trimmed();
    if (!icon.isEmpty() && QFileInfo(AppPaths::path(icon)).isFile())
        iniWrite(ini, Ini::Icon, icon);
    iniWriteBool(ini, Ini::Menu, chkMenu->isChecked());
    iniWriteBool(ini, Ini::Address, chkAddress->isChecked());
    iniWrite(ini, Ini::Music, Edit5->text());
    iniWrite(ini, Ini::BackgroundPict, Edit3->text());
    // The tooltip may still hold the hint from FormCreate, so it counts as a name only if such a
    // file exists; otherwise an empty name is written.
    const QString splash = Image2->toolTip();
    iniWrite(ini, Ini::SplashFileName,
             !splash.isEmpty() && QFileInfo(AppPaths::path(splash)).isFile() ? splash : QString());
    iniWrite(ini, Ini::SplashWidth, edtWidth->text());
    iniWrite(ini, Ini::SplashHeight, edtHeight->text());
    // W3
    if (CurUserLevel == 0)
        SetSystemTitle(Edit1->text());
    // Comes last, so the dialog reports success to ShowSystemSettings only after the writes above
    // have been carried out.
    accept();
}

bool ShowSystemSettings(int mode)
{
    // BitBtn1Click hides the dialog for its preview, and a plain QDialog::exec() returns as soon
    // as its dialog is hidden. Keep that in mind before replacing Modal::exec.
    TfrmSysSet dialog(mode);
    return Modal::exec(dialog) == QDialog::Accepted;
}
