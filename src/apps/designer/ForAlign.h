#pragma once

#include <QDialog>
#include <QList>

#include <optional>

class QButtonGroup;
class QLineEdit;
class TSizerPanel;

// How the selected controls line up on the first one.
enum class AlignHorz { Keep, Left, Center, Right };
enum class AlignVert { Keep, Top, Center, Bottom };

// Lines up every control after the first on the first one.
void AlignControlsHorz(const QList<QWidget *> &controls, AlignHorz how);
void AlignControlsVert(const QList<QWidget *> &controls, AlignVert how);
// Gives every control, the first included, the width and/or the height.
void SizeControls(const QList<QWidget *> &controls, std::optional<int> width,
                  std::optional<int> height);

// "排列对象": lines up the selection of a surface and gives it one width or height.
class TAlignForm : public QDialog
{
    Q_OBJECT

public:
    // surface: whose selection it works on (nullptr: the current surface's).
    explicit TAlignForm(TSizerPanel *surface = nullptr);

private:
    void okClicked();
    // The number in the box, or a message and the box focused.
    std::optional<int> readSize(QLineEdit *box, const QString &what);

    TSizerPanel *m_surface;
    QButtonGroup *m_horz;
    QButtonGroup *m_vert;
    QButtonGroup *m_width;
    QButtonGroup *m_height;
    QLineEdit *m_widthBox;
    QLineEdit *m_heightBox;
};

// The alignment dialog while it is open.
extern TAlignForm *AlignForm;
