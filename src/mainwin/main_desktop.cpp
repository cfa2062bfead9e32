// The desktop's dress: background picture and colour, the background music and module sounds,
// the tool bars' places, the main window hidden and shown, the navigation bar's picture.
#include "mainwin/main.h"

#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "mainwin/DataSourceLogic.h"
#include "mainwin/DesktopLogic.h"
#include "mainwin/MusicPlayer.h"
#include "mainwin/SysSet.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "platform/ui/VclColor.h"

#include <QAction>
#include <QColorDialog>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>

#include <stdexcept>

namespace {

// The filters are written as label|patterns pairs joined by "|", so this one splits into one label
// and one pattern list. chooseFile turns the form into Qt's own before Qt's dialog sees it.
const QString PictureFilter =
    QStringLiteral("图片文件(*.Bmp;*.jpg;*.jpge)|*.bmp;*.jpg;*.jpge");
// Three pairs: all the listed formats together, then wav alone, then MP3 alone. A new format has
// to go into both the label and the pattern list of the first pair, since only the pattern list
// filters.
const QString MusicFilter = QStringLiteral(
    "音乐文件(*.wav;*.mp3;*.mid;*.midi;*.asf)|*.wav;*.mp3;*.mid;*.midi;*.asf|"
    "声音文件 (*.wav)|*.wav|MP3|*.mp3");

// Sets the tooltip and the status line text together, so the two cannot drift apart when
// CloseWavExecute changes the hint at run time.
void setHint(QAction *a, const QString &hint)
{
    a->setToolTip(hint);
    a->setStatusTip(hint);
}

} // namespace

// An empty result means nothing was chosen, and the callers then leave the settings as they are.
// FileChooser, when set, takes the place of the Qt dialog and receives the filter in its
// unconverted "|" form.
QString TfrmMain::chooseFile(const QString &title, const QString &filter)
{
    if (FileChooser)
        return FileChooser(title, filter);
    // Qt expects its filters separated by ";;", hence the conversion and the join. The dialog
    // starts in the program folder.
    return QFileDialog::getOpenFileName(this, title, AppPaths::programFolder(),
                                        QtNameFilters(filter).join(QStringLiteral(";;")));
}

// Ties the named actions to their handlers and builds the context menus. The actions, both tool
// bars, popMenu and Panel1 must exist before this runs, because they are used here without a test.
void TfrmMain::createDesktopCommands()
{
    // The handler parameter is auto so that one helper accepts member functions as well as the
    // small lambdas below. Passing this as the context ends the connection together with the
    // window.
    const auto on = [this](const char *name, auto handler) {
        connect(action(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    on("SetBgPicture", &TfrmMain::SetBgPictureExecute);
    on("RemovePict", &TfrmMain::RemovePictExecute);
    on("BGColor", &TfrmMain::BGColorExecute);
    on("UseBgPicture", &TfrmMain::UseBgPictureExecute);
    on("Music", &TfrmMain::MusicExecute);
    on("setMusic", &TfrmMain::setMusicExecute);
    on("OpenBGMusic", &TfrmMain::OpenBGMusicExecute);
    on("CloseMusic", &TfrmMain::CloseMusicExecute);
    on("CloseWav", &TfrmMain::CloseWavExecute);
    on("ToolbarLeft", [this] { placeToolBars(Qt::LeftToolBarArea); });
    on("ToolbarRight", [this] { placeToolBars(Qt::RightToolBarArea); });
    on("ToolbarUP", [this] { placeToolBars(Qt::TopToolBarArea); });
    on("ToolbarDown", [this] { placeToolBars(Qt::BottomToolBarArea); });
    on("HideTools", &TfrmMain::HideToolsExecute);
    on("Toolbar", &TfrmMain::ToolbarExecute);
    on("Action118", [this] { hide(); });
    on("DisplayWindow", [this] { show(); });
    action(QStringLiteral("Music"))->setText(QStringLiteral("选择背景音乐(&Z)"));
    action(QStringLiteral("OpenBGMusic"))->setText(QStringLiteral("播放背景音乐(&X)"));
    action(QStringLiteral("CloseMusic"))->setText(QStringLiteral("关闭背景音乐(&Y)"));
    setHint(action(QStringLiteral("CloseWav")), QStringLiteral("关闭音乐"));
    const struct {
        const char *name;
        const char16_t *hint;
    } barHints[] = {{"ToolbarLeft", u"工具栏位于左边"}, {"ToolbarRight", u"工具栏位于右边"},
                    {"ToolbarUP", u"工具栏位于上边"}, {"ToolbarDown", u"工具栏位于下边"}};
    for (const auto &h : barHints)
        setHint(action(QString::fromLatin1(h.name)), QString::fromUtf16(h.hint));
    // The custom policy makes Qt emit a signal instead of handling the right click itself. The
    // position arrives in the bar's own coordinates, so it is mapped to the screen before popup.
    // The lambda captures bar by value, which gives each bar its own mapping.
    for (QToolBar *bar : {ActionToolBar1, ActionToolBar2}) {
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this,
                [this, bar](const QPoint &pos) { popMenu->popup(bar->mapToGlobal(pos)); });
    }

    // The pane's title strip: its picture for the navigation bar.
    PopupMenu4 = new QMenu(this);
    PopupMenu4->setObjectName(QStringLiteral("PopupMenu4"));
    QMenu *resources = PopupMenu4->addMenu(QStringLiteral("可用资源"));
    resources->addAction(QStringLiteral("标题效果"));
    resources->addAction(QStringLiteral("风格1"));
    QAction *n53 = resources->addAction(QStringLiteral("背景图片"));
    n53->setObjectName(QStringLiteral("N53"));
    connect(n53, &QAction::triggered, this, &TfrmMain::N53Click);
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu4->popup(Panel1->mapToGlobal(pos)); });
}

// ---- background -------------------------------------------------------------------------

void TfrmMain::SetBgPictureExecute()
{
    const QString file = chooseFile(QStringLiteral("选择背景图片"), PictureFilter);
    if (file.isEmpty())
        return;
    QPixmap pm;
    if (!pm.load(file)) {
        // The setting keeps its picture.
        ApplicationExceptionHandler(QStringLiteral("图片文件\"") + file
                                    + QStringLiteral("\"不能装入!"));
        return;
    }
    // Written only after the picture has loaded, so a bad file never replaces a working one. It
    // also has to precede applyBackground, which gets no argument and so cannot be told the new
    // picture directly.
    iniWrite(*ProgramIni2, Ini::BackgroundPict,
             StoredProgramPath(file, AppPaths::programFolder()));
    applyBackground();
    WebPanel->hide();
}

void TfrmMain::RemovePictExecute()
{
    iniWrite(*ProgramIni2, Ini::BackgroundPict, QString());
    // The stored colour, not the dialog's last one.
    applyBackground();
    Image1->hide();
    update();
}

void TfrmMain::BGColorExecute()
{
    QColorDialog &dialog = colorDialog();
    // Remembered because the next line overwrites the dialog's current colour with the stored one.
    // A cancel puts it back, so opening and dismissing the dialog leaves its colour as it was.
    const QColor before = dialog.currentColor();
    dialog.setCurrentColor(VclColor(iniRead(*ProgramIni2, Ini::BackgroundColor, Ini::clBtnFace)));
    // Read back before the dialog runs, so a cancel carries the stored colour on to the write
    // below, and only an accepted dialog brings in a new one.
    QColor chosen = dialog.currentColor();
    if (Modal::exec(dialog) == QDialog::Accepted)
        chosen = dialog.currentColor();
    else
        dialog.setCurrentColor(before);
    iniWrite(*ProgramIni2, Ini::BackgroundColor, ColorToVcl(chosen));
    // The colour is applied at once only when no picture is set. With a picture it is just stored,
    // and RemovePictExecute brings it out later.
    if (iniRead(*ProgramIni2, Ini::BackgroundPict, QString()).isEmpty())
        applyBackground();
    WebPanel->hide();
}

void TfrmMain::UseBgPictureExecute()
{
    // Takes the picture from the desktop's wallpaper. If there is none, or it does not load, the
    // command ends without a message, unlike SetBgPictureExecute, where the user has picked the
    // file himself.
    const QString file = DesktopWallpaperFile();
    QPixmap pm;
    if (file.isEmpty() || !pm.load(file))
        return;
    iniWrite(*ProgramIni2, Ini::BackgroundPict, file);
    applyBackground();
    WebPanel->hide();
}

// ---- music --------------------------------------------------------------------------------

void TfrmMain::MusicExecute()
{
    try {
        const QString file = chooseFile(QStringLiteral("选择背景音乐"), MusicFilter);
        if (file.isEmpty())
            return;
        // The choice is kept whether or not this machine can play it.
        iniWrite(*ProgramIni2, Ini::Music, StoredProgramPath(file, AppPaths::programFolder()));
        // Set before the player is touched, so that a soundProblem call for this file finds the
        // match and answers with a message box instead of the status line.
        m_chosenMusic = file;
        MusicPlayer *p = mediaPlayer();
        p->setFile(file);
        p->open();
        p->play();
    } catch (...) {
        // The music never stops the shop.
    }
}

void TfrmMain::soundProblem(const QString &text, const QString &file)
{
    // Where the user has just chosen the file he is told at once; otherwise the status line
    // says it once a run, and the music stays silent.
    if (!file.isEmpty() && file == m_chosenMusic) {
        // Cleared at once, so one choice gives at most one box. The text also goes into
        // m_soundReports: if the same text comes again, it shows neither a box nor a status line.
        m_chosenMusic.clear();
        m_soundReports.insert(text);
        Msg::show(text, QStringLiteral("系统提示"), Msg::Icon::Information, Msg::Ok);
        return;
    }
    // Reports are told apart by their text, not by the file. Two files failing with the same
    // wording give one status line, while a different wording gives another.
    if (m_soundReports.contains(text))
        return;
    m_soundReports.insert(text);
    statusPanel(1)->setText(text);
}

// Only stores the choice and leaves the player alone. OpenBGMusicExecute later sees that the
// stored file differs from the loaded one and switches to it.
void TfrmMain::setMusicExecute()
{
    try {
        const QString file = chooseFile(QStringLiteral("设置音乐"), MusicFilter);
        if (!file.isEmpty())
            iniWrite(*ProgramIni2, Ini::Music,
                     StoredProgramPath(file, AppPaths::programFolder()));
    } catch (...) {
    }
}

void TfrmMain::OpenBGMusicExecute()
{
    try {
        const QString setting = iniRead(*ProgramIni2, Ini::Music, QString());
        // The setting holds what StoredProgramPath made of the file name, so it goes through
        // AppPaths::path before it is compared with the player's file.
        const QString file = setting.isEmpty() ? QString() : AppPaths::path(setting);
        MusicPlayer *p = mediaPlayer();
        // Three cases: a player without a file asks for one through MusicExecute, a changed
        // setting loads the new file, and an unchanged one continues the loaded piece.
        if (p->file().isEmpty()) {
            MusicExecute();
        } else if (file != p->file()) {
            p->setFile(file);
            p->open();
            p->play();
        } else {
            try {
                // With a length of 100, a position of 30 resumes from 30, while a position of 100
                // is at the end and starts play instead.
                if (p->position() < p->length())
                    p->resume();
                else
                    p->play();
            } catch (...) {
                // If asking for the position or resuming throws, the same file is opened afresh
                // and played. A second failure here reaches the outer catch and stays silent.
                p->open();
                p->play();
            }
        }
        MusicStopped = false;
    } catch (...) {
    }
}

void TfrmMain::CloseMusicExecute()
{
    // Pauses rather than unloads, so the player keeps its file and OpenBGMusicExecute can resume
    // it. RunFunction reads MusicStopped to decide whether its music command opens or closes.
    mediaPlayer()->pause();
    MusicStopped = true;
}

void TfrmMain::CloseWavExecute()
{
    MusicPlayer *p = mediaPlayer();
    QAction *a = action(QStringLiteral("CloseWav"));
    SoundPaused = !SoundPaused;
    if (SoundPaused && p->position() != p->length()) {
        // The hint names what the next click will do, not the present state: once paused, it
        // offers to turn the music on.
        setHint(a, QStringLiteral("打开音乐"));
        p->pause();
        return;
    }
    setHint(a, QStringLiteral("关闭音乐"));
    if (p->position() < p->length())
        p->resume();
    else
        p->play();
}

// ---- bars and window ------------------------------------------------------------------------

void TfrmMain::placeToolBars(Qt::ToolBarArea area)
{
    for (QToolBar *bar : {ActionToolBar1, ActionToolBar2}) {
        // Read before the bar is moved and put back afterwards, so a bar the user has hidden stays
        // hidden in its new place.
        const bool visible = bar->isVisible();
        addToolBar(area, bar);
        bar->setVisible(visible);
    }
}

void TfrmMain::HideToolsExecute()
{
    ActionToolBar1->hide();
    ActionToolBar2->hide();
    // With both bars gone, this action becomes visible as the way back. ToolbarExecute hides it
    // again.
    action(QStringLiteral("Toolbar"))->setVisible(true);
}

void TfrmMain::ToolbarExecute()
{
    if (frmDBGrid)
        showGridToolBar();
    action(QStringLiteral("Toolbar"))->setVisible(false);
}

void TfrmMain::N53Click()
{
    try {
        // The check mark and the navigation bar's background change only when mnuOpenPictClick
        // reports success. An exception on the way is swallowed and ends the command.
        if (mnuOpenPictClick()) {
            mnuBK->setChecked(true);
            ShowOutlookBackground(true);
        }
    } catch (...) {
    }
}
