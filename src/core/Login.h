#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class ProfileFile;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login dialog; with ScreenLocked set it is the unlock dialog of a locked application,
// which only the locked user's password opens.
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *parent = nullptr);
    ~TfrmLogin() override;

    // True once a user logged in (or unlocked).
    bool loginResult() const { return m_result; }
    int failures() const { return m_failures; }

    void btnOkClick();
    void btnCancelClick();
    void btnPassClick();

    QGroupBox *GroupBox1;
    QLabel *Label1;
    QLabel *Label2;
    QComboBox *ComboUser;
    QLineEdit *UName;
    QLineEdit *Password;
    QLabel *Image1;
    QLabel *Image2;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QPushButton *btnPass;
    QPushButton *btnTools;   // never shown

protected:
    void showEvent(QShowEvent *event) override;

public Q_SLOTS:
    void reject() override;   // Escape: as the cancel button

private:
    void buildNormal();
    void buildUnlock();
    void endProgram();

    std::unique_ptr<ProfileFile> m_ini;
    bool m_result = false;
    int m_failures = 0;
};

// Shows the login (or unlock) dialog modally; true when a user logged in or unlocked.
bool ShowLoginDialog();

// Locks the screen, for the main window and the till alike: unless ScreenLocked is set already,
// sets it, covers every visible top-level window with an opaque cover (object name
// "ScreenLockCover"), runs the unlock dialog (by default the main window's login step), then
// removes the covers and clears the flag, also when the dialog throws. False when the screen
// was locked already and nothing happened.
bool LockScreen(const std::function<bool()> &unlock = {});

// How the login ends the program (cancel, Escape, the failure limit with [Control]
// UserCancel). By default the application leaves its event loop once the dialog has closed;
// tests put a recorder here. An empty hook restores the default.
using QuitHook = std::function<void()>;
void SetLoginQuitHook(QuitHook hook);
// Ends the program as the login does: through the hook when one is set.
void QuitProgram();
