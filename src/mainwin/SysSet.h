#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class ProfileFile;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// "系统设置": the switches of the program settings file, the system title and the look of the
// main window on four pages. Changes of the bar's colour and style, the menu kind, the address
// bar and the icon act at once (and stay after "取消"); the rest is written by "确定".
class TfrmSysSet : public QDialog
{
    Q_OBJECT
public:
    // mode 2 (the start-up picture's call) shows only "界面风格" and "启动界面".
    explicit TfrmSysSet(int mode = 0, QWidget *parent = nullptr);
    ~TfrmSysSet() override;

    // The file dialogs (caption, filter in Qt form, start name -> chosen name, empty when
    // cancelled); an empty function shows the real dialog. Tests script it.
    using FileChooser =
        std::function<QString(const QString &caption, const QString &filter, const QString &start)>;
    static void setFileChooser(FileChooser chooser);
    // The desktop's wallpaper file, or empty (tests replace it).
    using WallpaperSource = std::function<QString()>;
    static void setWallpaperSource(WallpaperSource source);

    void btnOkClick();
    void Panel9Click();
    void SpeedButton7Click();   // the title colour's "缺省"
    void ComboBox1Change(int index);
    void SpeedButton8Click();   // the style's "缺省"
    void SpeedButton9Click();   // the icon
    void chkMenuClick();
    void chkAddressClick();
    void SpeedButton5Click();   // the music file
    void SpeedButton6Click();
    void SpeedButton3Click();   // the background picture
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton4Click();
    void BitBtn3Click();        // the start-up picture
    void BitBtn5Click();
    void BitBtn1Click();        // "预览"
    void BitBtn2Click();
    // Loads the desktop's wallpaper into the image; false (and nothing changes) without one.
    bool LoadWallpaper(QLabel *image);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(int mode);
    QString chooseFile(const QString &caption, const QString &filter, const QString &start);
    // Loads the picture into the image; a file that cannot be read raises.
    void loadPicture(QLabel *image, const QString &fileName);
    void setPanelColor(int vclColor);

    std::unique_ptr<ProfileFile> m_ini;
    int m_color = 0;   // Panel9's colour as stored

    QTabWidget *PageControl1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QCheckBox *ChkUserList = nullptr;
    QCheckBox *chkCancel = nullptr;
    QSpinBox *Edit4 = nullptr;
    QCheckBox *chkSave = nullptr;
    QCheckBox *ChkPass = nullptr;
    QCheckBox *chkSplash = nullptr;
    QCheckBox *chkWeb = nullptr;
    QCheckBox *chkUser = nullptr;
    QCheckBox *chkExit = nullptr;
    QCheckBox *chkStartMusic = nullptr;
    QCheckBox *chkMusic = nullptr;
    QCheckBox *chkNavigator = nullptr;   // not shown; written back as read
    QPushButton *Panel9 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *iconfilename = nullptr;
    QCheckBox *chkMenu = nullptr;
    QCheckBox *chkAddress = nullptr;
    QLineEdit *Edit5 = nullptr;
    QLabel *Image1 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLabel *Image2 = nullptr;
    QSpinBox *edtWidth = nullptr;
    QSpinBox *edtHeight = nullptr;
};

// Shows the settings dialog; true when it was closed with "确定".
bool ShowSystemSettings(int mode);

// The desktop's wallpaper file, or empty; the source TfrmSysSet::setWallpaperSource installed
// answers when there is one.
QString DesktopWallpaperFile();
