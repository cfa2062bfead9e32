#pragma once

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QString>

class GridPrinter;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QWidget;

// A panel showing a font's name and size; a click opens the font chooser on it.
class FontPanel : public QLabel
{
    Q_OBJECT
public:
    explicit FontPanel(QWidget *parent = nullptr);
    QFont panelFont() const { return m_font; }
    void setPanelFont(const QFont &font);
    void choose();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QFont m_font;
};

// The text a file holds for the before- and after-grid editors: a rich-text file as its plain
// text, any other file as text (UTF-8 or GBK). Empty when the file cannot be read.
QString ReadInsertedFile(const QString &path);

// "表格打印设置": the page header and footer texts and fonts of a grid print and the texts
// printed before and after the grid.
class TfrmPrintSet : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintSet(GridPrinter &printer, QWidget *parent = nullptr);

    QTabWidget *PageControl1;
    // "页头"
    QPlainTextEdit *memHeadLeft, *memHeadCenter, *memHeadRight;   // "左部", "中部", "右部"
    FontPanel *pnlHeadFont;                                       // "字体设置"
    // "开始" and "结束"
    QTextEdit *reBefore;                 // "表格打印前输出的内容"
    QPushButton *btnBeforeFile;          // "插入文件"
    QTextEdit *reAfter;                  // "表格打印后输出的内容"
    QPushButton *btnAfterFile;           // "插入文件"
    // "页尾"
    QPlainTextEdit *memFootLeft, *memFootCenter, *memFootRight;
    QPushButton *btnPageNo;              // "插入页码"
    FontPanel *pnlFootFont;
    QPushButton *btnOK;                  // "确认"
    QPushButton *btnCancel;              // "取消"

    void FormActivate();
    // Types "&[page]" where the cursor of the last text box used is.
    void PageNoClick();
    // Loads a chosen file into the editor.
    void InsertFile(QTextEdit *editor);
    void OKClick();

private:
    QWidget *m_lastText = nullptr;
    GridPrinter &m_printer;
    QString m_before, m_after;
};

// Shows the dialog; on "确认" the printer takes the texts and fonts and the answer is true.
bool ShowGridPrintSetup(GridPrinter &printer, QWidget *parent = nullptr);

// Tests answer the dialog, the file chooser and the font chooser without showing them.
using PrintSetupHook = int (*)(TfrmPrintSet &dialog);
void SetPrintSetupHook(PrintSetupHook hook);
using FileChooserHook = QString (*)();
void SetInsertFileHook(FileChooserHook hook);
using FontChooserHook = bool (*)(QFont &font);
void SetFontChooserHook(FontChooserHook hook);
