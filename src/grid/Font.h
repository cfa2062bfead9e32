#pragma once

#include <QDialog>
#include <QFont>
#include <QList>
#include <QString>

class DataGrid;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

// The sizes to offer for a font: the sixteen standard sizes for a scalable font, else the
// font's own sizes in order, each once.
QList<int> FontSizesOf(bool scalable, const QList<int> &ownSizes);
// The same for an installed family; a family that is not installed offers the sizes of the font
// that stands in for it.
QList<int> FillFontSizes(const QString &fontName);
// "常规", "倾斜", "加粗" or "加粗 倾斜"; empty for a font underlined or struck out.
QString FontStyleName(const QFont &font);

// "字体设置": the content or title font of a grid, kept in [<CurAppTitle>Grid]. The grid itself
// is not changed; the caller reloads its fonts from the settings.
class TfrmFont : public QDialog
{
    Q_OBJECT
public:
    TfrmFont(DataGrid *grid, bool content, QWidget *parent = nullptr);

    QTabWidget *PageControl1;
    QListWidget *lstName;        // "字体"
    QLineEdit *edtName;
    QListWidget *lstStyle;       // "字形"
    QLineEdit *edtStyle;
    QListWidget *lstSize;        // "字号"
    QLineEdit *edtSize;
    QComboBox *cbColor;          // "字体颜色": stored colour numbers; the last item asks
    QPushButton *btnOK;          // "确认"
    QPushButton *btnCancel;      // "取消"

    void FormActivate();
    void FillSizeList(const QString &fontName);
    // The colour number chosen.
    int chosenColor() const;
    // Selects the colour, adding it when it is none of the listed ones.
    void setChosenColor(int color);
    void OKClick();

private:
    void colorActivated(int index);

    DataGrid *m_grid;
    bool m_content;
    int m_lastColor = 0;
};

// Shows the dialog; true when confirmed.
bool ShowGridFontDialog(DataGrid *grid, bool content, QWidget *parent = nullptr);

// Tests answer the dialog (and the colour chooser it may open) without showing them.
using GridFontHook = int (*)(TfrmFont &dialog);
void SetGridFontHook(GridFontHook hook);
using ColorChooserHook = QColor (*)(const QColor &initial);
void SetColorChooserHook(ColorChooserHook hook);
// The colour chooser from the initial colour (the tests' hook when set); invalid when cancelled.
QColor ChooseColor(const QColor &initial, QWidget *parent = nullptr);
