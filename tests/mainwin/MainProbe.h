/*
 * Gives a test direct reach into a live main window without keeping any state of its own. Controls
 * are looked up by object name in the window's child tree at the moment of each call, while plain
 * state and file or connection choosers come back as references to the window's own members. A
 * test wraps the window once it exists, for example the one Session::open returns, then clicks,
 * reads or assigns through the result. A misspelt or missing control name ends the test process
 * instead of yielding null.
 */
#pragma once

#include "mainwin/main.h"
#include "platform/db/DataSet.h"
#include "mainwin/WebBrowser.h"
#include "platform/ui/OutlookBar.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

// The main window as the tests see it: its controls found by their component names, and the
// state and choosers a test sets or reads.
class TfrmMainProbe
{
public:
    // The window must outlive the probe. A second Session::open destroys the earlier window, which
    // leaves probes and pointers taken from that one dangling.
    explicit TfrmMainProbe(TfrmMain &w) : m_w(w) {}

    // The string must equal the object name set on the control, and the template type must be its
    // class or a base of it; a mismatch in either shows up only at run time, through qFatal in
    // child.
    OutlookBar *mxOutlookBarPro() const { return child<OutlookBar>("mxOutlookBarPro"); }
    QTreeWidget *TreeView1() const { return child<QTreeWidget>("TreeView1"); }
    QTreeWidget *TreeView2() const { return child<QTreeWidget>("TreeView2"); }
    QTreeWidget *TreeView3() const { return child<QTreeWidget>("TreeView3"); }
    QFrame *Panel_DB() const { return child<QFrame>("Panel_DB"); }
    QStackedWidget *PaneStack() const { return child<QStackedWidget>("PaneStack"); }
    QMenu *RecentMenu() const { return child<QMenu>("RecentMenu"); }
    QSplitter *Splitter1() const { return child<QSplitter>("Splitter1"); }
    QFrame *Panel_wait() const { return child<QFrame>("Panel_wait"); }
    QMenuBar *MainMenu1() const { return child<QMenuBar>("MainMenu1"); }
    QFrame *Panel4() const { return child<QFrame>("Panel4"); }
    QToolButton *btnTree() const { return child<QToolButton>("btnTree"); }
    QMenu *IconMenu2() const { return child<QMenu>("IconMenu2"); }
    QMenu *PopupMenuCenter() const { return child<QMenu>("PopupMenuCenter"); }
    QToolButton *SpeedButton3() const { return child<QToolButton>("SpeedButton3"); }
    QToolButton *btnSize() const { return child<QToolButton>("btnSize"); }
    QToolButton *btnSize1() const { return child<QToolButton>("btnSize1"); }
    QLabel *Image0() const { return child<QLabel>("Image0"); }
    QLabel *Image01() const { return child<QLabel>("Image01"); }
    // Names are compared whole, so this lookup does not pick up Image0 or Image01.
    QLabel *Image() const { return child<QLabel>("Image"); }
    QToolBar *ActionMainMenuBarHost() const { return child<QToolBar>("ActionMainMenuBarHost"); }
    QTimer *Timer1() const { return child<QTimer>("Timer1"); }
    // Asking for a plain QWidget accepts every widget class, so this lookup checks the name but
    // not what kind of widget carries it.
    QWidget *ScrollBox1() const { return child<QWidget>("ScrollBox1"); }
    QToolBar *ActionToolBar1() const { return child<QToolBar>("ActionToolBar1"); }
    QToolBar *ActionToolBar2() const { return child<QToolBar>("ActionToolBar2"); }
    QMenu *OpenPopupMenu() const { return child<QMenu>("OpenPopupMenu"); }
    QWidget *ClientHost() const { return child<QWidget>("ClientHost"); }
    QLabel *Panel1Caption() const { return child<QLabel>("Panel1Caption"); }
    QLabel *Panel_wait_caption() const { return child<QLabel>("Panel_wait_caption"); }
    QToolBar *CoolBar2() const { return child<QToolBar>("CoolBar2"); }
    QToolButton *btnWindowList() const { return child<QToolButton>("btnWindowList"); }
    QToolButton *btnMenu() const { return child<QToolButton>("btnMenu"); }
    QAction *mnuSys() const { return child<QAction>("mnuSys"); }
    QAction *mnuTool() const { return child<QAction>("mnuTool"); }
    QAction *MusicItem() const { return child<QAction>("MusicItem"); }
    DataSet *Table1() const { return child<DataSet>("Table1"); }
    WebBrowser *WebBrowser1() const { return child<WebBrowser>("WebBrowser1"); }
    QWidget *WebPanel() const { return child<QWidget>("WebPanel"); }
    QToolBar *ToolBar2() const { return child<QToolBar>("ToolBar2"); }
    QComboBox *URLs() const { return child<QComboBox>("URLs"); }
    QLineEdit *AddressEdit() const { return child<QLineEdit>("AddressEdit"); }
    QToolButton *AddressFind() const { return child<QToolButton>("AddressFind"); }
    QMenu *Favorites() const { return child<QMenu>("Favorites"); }
    QMenu *Computer() const { return child<QMenu>("Computer"); }
    QMenu *PopupMenu4() const { return child<QMenu>("PopupMenu4"); }

    // Assigning through these references only stores the value; no window method runs. Keep the
    // reference to follow later changes: "int k = probe.OpenFileKind()" copies the number and
    // stays at the old value when the window changes it.
    bool &OutlookClickBusy() const { return m_w.OutlookClickBusy; }
    bool &OpenAsGrid() const { return m_w.OpenAsGrid; }
    bool &IsCurrentAppOwner() const { return m_w.IsCurrentAppOwner; }
    AppRecord &CurModule() const { return m_w.CurModule; }
    QString &SoundFileName() const { return m_w.SoundFileName; }
    bool &OpenFileGiven() const { return m_w.OpenFileGiven; }
    bool &ParadoxFolderOpen() const { return m_w.ParadoxFolderOpen; }
    QString &ParadoxFolder() const { return m_w.ParadoxFolder; }
    TfrmMain::OpenDialogState &OpenLib() const { return m_w.OpenLib; }
    // The chooser receives the dialog state by reference, so a replacement can fill it in as well
    // as answer true or false. Whatever a replacement lambda captures must live as long as the
    // window may call it; locals declared after a Session are destroyed before its window is.
    std::function<bool(TfrmMain::OpenDialogState &)> &OpenLibDialog() const
    {
        return m_w.OpenLibDialog;
    }
    std::function<QString()> &NewLibraryDialog() const { return m_w.NewLibraryDialog; }
    std::function<QString(const QString &proposed)> &SaveDialog2() const { return m_w.SaveDialog2; }
    std::function<bool()> &ConnectionDialog() const { return m_w.ConnectionDialog; }
    std::function<QString()> &DataLinkDialog() const { return m_w.DataLinkDialog; }
    std::function<QString()> &InsertFileDialog() const { return m_w.InsertFileDialog; }
    QList<QIcon> &ImageList2() const { return m_w.ImageList2; }
    QList<QIcon> &ImageList4() const { return m_w.ImageList4; }
    bool &WorkspaceOpen() const { return m_w.WorkspaceOpen; }
    bool &ConnectionReady() const { return m_w.ConnectionReady; }
    int &ResourcePaneWidth() const { return m_w.ResourcePaneWidth; }
    QString &BrowserStatusText() const { return m_w.BrowserStatusText; }
    QString &LibraryHint() const { return m_w.LibraryHint; }
    int &OpenFileKind() const { return m_w.OpenFileKind; }
    bool &MusicStopped() const { return m_w.MusicStopped; }
    bool &SoundPaused() const { return m_w.SoundPaused; }
    bool &TreeEdited() const { return m_w.TreeEdited; }
    bool &LinkInterceptOn() const { return m_w.LinkInterceptOn; }
    QString &CurrentWebAddress() const { return m_w.CurrentWebAddress; }
    QString &HomePageAddress() const { return m_w.HomePageAddress; }
    int &AddressEditTag() const { return m_w.AddressEditTag; }
    int &HomeTag() const { return m_w.HomeTag; }
    std::function<QString(const QString &, const QString &)> &FileChooser() const
    {
        return m_w.FileChooser;
    }
    int &SkinID() const { return m_w.SkinID; }
    // These buttons come from the window's list, not from a lookup by name, so a missing one means
    // a shorter list and no qFatal. Check the size before indexing.
    QList<QRadioButton *> &RadioGroup1Items() const { return m_w.RadioGroup1Items; }

private:
    // Searches all descendants, not just direct children, and needs T to be a QObject class.
    template <class T>
    T *child(const char *name) const
    {
        T *found = m_w.findChild<T *>(QLatin1String(name));
        // qFatal aborts the whole test program, so callers can use the result without a null
        // check.
        if (!found)
            qFatal("The main window has no control named %s", name);
        return found;
    }

    // Being a reference, it lets the const methods above hand out writable members, and it makes a
    // probe copyable but not assignable.
    TfrmMain &m_w;
};

// The temporary probe may vanish at the end of the statement, because what it returns belongs to
// the window: "peek(w).OpenAsGrid() = true" changes w itself.
inline TfrmMainProbe peek(TfrmMain &w) { return TfrmMainProbe(w); }
