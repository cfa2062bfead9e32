#pragma once

#include <QMainWindow>

class QMdiArea;

// The main window: an MDI frame that hosts every child window of the system.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    QMdiArea *mdiArea() const { return m_mdiArea; }

private:
    QMdiArea *m_mdiArea = nullptr;
};

extern TfrmMain *frmMain;

inline const QString SystemTitle = QStringLiteral("岚拓礼品店管理系统2018");
