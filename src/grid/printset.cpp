/*
 * Edits the page header and footer texts, their fonts and the texts around the grid of one
 * GridPrinter in a tabbed dialog. FormActivate copies the printer's values into the widgets at the
 * end of the constructor and only OKClick copies them back, so a dialog closed another way leaves
 * the printer as it was. The texts around the grid pass through loadEditor and editorText, which
 * use the document's modified flag to tell an edited text from an untouched one. Three file-wide
 * hooks can stand in for the dialog, the file chooser and the font chooser.
 */
#include "grid/printset.h"

#include "core/AppCatalog.h"
#include "core/Globals.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/DialogButtons.h"
#include "platform/ui/PlainTextBox.h"
#include "platform/ui/RichTextBox.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

PrintSetupHook setupHook = nullptr;
FileChooserHook fileHook = nullptr;
FontChooserHook fontChooser = nullptr;

// Brings back the real dialog and choosers. A hook added to this file has to be cleared here too,
// or it would outlive a state reset.
void ResetPrintSetupHooks()
{
    setupHook = nullptr;
    fileHook = nullptr;
    fontChooser = nullptr;
}

// The comma expression registers the reset during static initialisation and then gives true; the
// constant exists for that call, and its value is not read.
const bool printSetupHooksRegistered = (RegisterStateReset(&ResetPrintSetupHooks), true);

// The texts before and after the grid are HTML or plain text; the editor shows either.
void loadEditor(QTextEdit *editor, const QString &text)
{
    // mightBeRichText guesses from the tags it sees: "<b>Total</b>" is loaded as HTML, "Total" as
    // plain text.
    if (Qt::mightBeRichText(text))
        editor->setHtml(text);
    else
        editor->setPlainText(text);
    // Cleared last, so that the loading itself does not count as an edit in editorText.
    editor->document()->setModified(false);
}

// What goes back to the printer: the stored text while the editor was not changed, so a
// confirmed dialog does not rewrite it; nothing for an emptied editor.
QString editorText(const QTextEdit *editor, const QString &stored)
{
    if (!editor->document()->isModified())
        return stored;
    // toHtml gives a document skeleton even for an empty editor, so emptiness is tested on the
    // plain text.
    return editor->toPlainText().isEmpty() ? QString() : editor->toHtml();
}

// Three memos side by side: "左部", "中部", "右部".
void memoRow(QWidget *page, QGridLayout *grid, QPlainTextEdit *&left, QPlainTextEdit *&center,
             QPlainTextEdit *&right)
{
    // The addresses of the caller's pointers are kept so that the loop can fill them. The boxes
    // take columns 0 to 2 of row 0, which leaves row 1 to the caller.
    QPlainTextEdit **memos[] = {&left, &center, &right};
    const QString captions[] = {QStringLiteral("左部"), QStringLiteral("中部"),
                                QStringLiteral("右部")};
    for (int i = 0; i < 3; ++i) {
        auto *box = new QGroupBox(captions[i], page);
        auto *l = new QVBoxLayout(box);
        *memos[i] = new PlainTextBox(box);
        l->addWidget(*memos[i]);
        grid->addWidget(box, 0, i);
    }
}

} // namespace

FontPanel::FontPanel(QWidget *parent) : QLabel(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    setMinimumHeight(36);
    setToolTip(QStringLiteral("鼠标双击"));
    setCursor(Qt::PointingHandCursor);
}

void FontPanel::setPanelFont(const QFont &font)
{
    m_font = font;
    setFont(font);
    // pointSize is -1 for a font sized in pixels, so its pixel size is shown instead: a 16-pixel
    // font shows 16.
    const int size = font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
    setText(QStringLiteral("字体设置") + QStringLiteral("  ") + font.family() + u' '
            + QString::number(size));
}

void FontPanel::choose()
{
    QFont f = m_font;
    bool ok = false;
    // The hook changes f in place and answers whether a font was chosen. With ok false the panel
    // keeps its font.
    if (fontChooser)
        ok = fontChooser(f);
    else
        f = QFontDialog::getFont(&ok, m_font, this);
    if (ok)
        setPanelFont(f);
}

void FontPanel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    choose();
}

QString ReadInsertedFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return PlainTextOfBytes(f.readAll());
}

// The printer is held by reference and written in OKClick, so it must outlive the dialog.
TfrmPrintSet::TfrmPrintSet(GridPrinter &printer, QWidget *parent)
    : QDialog(parent), m_printer(printer)
{
    setWindowTitle(QStringLiteral("表格打印设置"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1);

    auto *head = new QWidget(PageControl1);
    auto *headGrid = new QGridLayout(head);
    memoRow(head, headGrid, memHeadLeft, memHeadCenter, memHeadRight);
    pnlHeadFont = new FontPanel(head);
    headGrid->addWidget(pnlHeadFont, 1, 0, 1, 3);
    PageControl1->addTab(head, QStringLiteral("页头"));

    // Builds the pages before and after the grid alike. The last two parameters are references to
    // member pointers, which must be filled before the connects below use them.
    const auto richPage = [this](const QString &tab, const QString &caption, QTextEdit *&editor,
                                 QPushButton *&file) {
        auto *page = new QWidget(PageControl1);
        auto *l = new QVBoxLayout(page);
        auto *box = new QGroupBox(caption, page);
        auto *bl = new QVBoxLayout(box);
        editor = new RichTextBox(box);
        bl->addWidget(editor);
        l->addWidget(box);
        auto *row = new QHBoxLayout;
        file = new QPushButton(QStringLiteral("插入文件"), page);
        row->addWidget(file);
        row->addStretch();
        l->addLayout(row);
        PageControl1->addTab(page, tab);
    };
    richPage(QStringLiteral("开始"), QStringLiteral("表格打印前输出的内容"), reBefore,
             btnBeforeFile);
    richPage(QStringLiteral("结束"), QStringLiteral("表格打印后输出的内容"), reAfter,
             btnAfterFile);

    auto *foot = new QWidget(PageControl1);
    auto *footGrid = new QGridLayout(foot);
    memoRow(foot, footGrid, memFootLeft, memFootCenter, memFootRight);
    btnPageNo = new QPushButton(QStringLiteral("插入页码"), foot);
    btnPageNo->setToolTip(QStringLiteral("页码格式为：&[page] 如： 第&[page] 页"));
    // The button must not take the focus from the text box the page number goes into.
    btnPageNo->setFocusPolicy(Qt::NoFocus);
    pnlFootFont = new FontPanel(foot);
    footGrid->addWidget(btnPageNo, 1, 0);
    footGrid->addWidget(pnlFootFont, 1, 1, 1, 2);
    PageControl1->addTab(foot, QStringLiteral("页尾"));

    AddDialogButtons(layout, this, QStringLiteral("确认"), btnOK, btnCancel);

    // Remembers the last text box of this dialog that had the focus, for PageNoClick. A null
    // widget, as when the application loses the focus, or a widget of another window does not
    // replace it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && isAncestorOf(now)
            && (qobject_cast<QPlainTextEdit *>(now) || qobject_cast<QTextEdit *>(now)))
            m_lastText = now;
    });
    connect(btnPageNo, &QPushButton::clicked, this, &TfrmPrintSet::PageNoClick);
    connect(btnBeforeFile, &QPushButton::clicked, this, [this] { InsertFile(reBefore); });
    connect(btnAfterFile, &QPushButton::clicked, this, [this] { InsertFile(reAfter); });
    connect(btnOK, &QPushButton::clicked, this, &TfrmPrintSet::OKClick);
    resize(520, 360);
    // Comes last because it writes into the widgets created above.
    FormActivate();
}

void TfrmPrintSet::FormActivate()
{
    memHeadLeft->setPlainText(m_printer.PageHeader.left);
    memHeadCenter->setPlainText(m_printer.PageHeader.center);
    memHeadRight->setPlainText(m_printer.PageHeader.right);
    memFootLeft->setPlainText(m_printer.PageFooter.left);
    memFootCenter->setPlainText(m_printer.PageFooter.center);
    memFootRight->setPlainText(m_printer.PageFooter.right);
    // The stored texts are kept beside the editors because editorText returns them unchanged when
    // nothing was edited.
    m_before = m_printer.BeforeGridText;
    m_after = m_printer.AfterGridText;
    loadEditor(reBefore, m_before);
    loadEditor(reAfter, m_after);
    pnlHeadFont->setPanelFont(m_printer.PageHeader.font);
    pnlFootFont->setPanelFont(m_printer.PageFooter.font);
}

void TfrmPrintSet::PageNoClick()
{
    // The focused widget wins if it belongs to this dialog, otherwise the remembered text box is
    // used. With neither, target is null, both casts give null and nothing is inserted.
    QWidget *target = QApplication::focusWidget();
    if (!target || !isAncestorOf(target))
        target = m_lastText;
    if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
        memo->insertPlainText(QStringLiteral("&[page]"));
    else if (auto *editor = qobject_cast<QTextEdit *>(target))
        editor->insertPlainText(QStringLiteral("&[page]"));
}

void TfrmPrintSet::InsertFile(QTextEdit *editor)
{
    const QString path = fileHook ? fileHook()
                                  : QFileDialog::getOpenFileName(
                                        this, QString(), QString(),
                                        QStringLiteral("RTF格式(*.rtf);;文本文件(*.txt)"));
    if (path.isEmpty())
        return;
    editor->setPlainText(ReadInsertedFile(path));
    // Set by hand, because without the flag editorText would return the stored text and the
    // inserted file would be lost on OK.
    editor->document()->setModified(true);
}

void TfrmPrintSet::OKClick()
{
    m_printer.PageHeader.left = memHeadLeft->toPlainText();
    m_printer.PageHeader.center = memHeadCenter->toPlainText().trimmed();
    m_printer.PageHeader.right = memHeadRight->toPlainText();
    m_printer.PageFooter.left = memFootLeft->toPlainText();
    m_printer.PageFooter.center = memFootCenter->toPlainText();
    m_printer.PageFooter.right = memFootRight->toPlainText();
    m_printer.BeforeGridText = editorText(reBefore, m_before);
    m_printer.AfterGridText = editorText(reAfter, m_after);
    m_printer.PageHeader.font = pnlHeadFont->panelFont();
    m_printer.PageFooter.font = pnlFootFont->panelFont();
    // Closes the dialog only after the printer has taken every value, since callers read the
    // printer once they see Accepted.
    accept();
}

bool ShowGridPrintSetup(GridPrinter &printer, QWidget *parent)
{
    TfrmPrintSet dialog(printer, parent);
    // A hook gets the fully built and loaded dialog and answers with a dialog result. Returning
    // Accepted does not fill the printer; the hook has to call OKClick for that.
    const int result = setupHook ? setupHook(dialog) : dialog.exec();
    return result == QDialog::Accepted;
}

void SetPrintSetupHook(PrintSetupHook hook)
{
    setupHook = hook;
}

void SetInsertFileHook(FileChooserHook hook)
{
    fileHook = hook;
}

void SetFontChooserHook(FontChooserHook hook)
{
    fontChooser = hook;
}
