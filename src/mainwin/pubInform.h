#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The compose dialog "消息发送": sender, recipients (everybody or chosen users and
// departments), title, content and an attached file.
class TfrmpubInform : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmpubInform(QWidget *parent = nullptr);

    // "设置": the recipient chooser over the list chosen so far.
    void ChooseRecipients();
    // "发消息": checks, asks, sends in one transaction and closes; stays open otherwise.
    void BitBtn2Click();
    // "添加(&A)": the chosen file's name into the attachment field.
    void AddAttachmentClick();

    QStringList grantList() const { return m_grantList; }

    // What "添加(&A)" shows to choose a file (tests answer with a name; empty: cancelled).
    using FileChooser = std::function<QString(QWidget *parent)>;
    static void setFileChooser(FileChooser chooser);

    QLineEdit *editor;
    QButtonGroup *range;
    QLineEdit *title;
    QPlainTextEdit *content;
    QLineEdit *edit1;
    QPushButton *btnAdd;
    QPushButton *BitBtn2;
    QPushButton *BitBtn1;

private:
    QStringList m_grantList;
    bool m_chosen = false;
};

// The compose dialog, modal.
void ShowSendMessage();
