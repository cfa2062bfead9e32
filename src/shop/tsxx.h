#pragma once

#include <QRect>
#include <QWidget>

class QLabel;
class QTimer;

// The slide-in notice after a successful save: a small topmost window that takes no focus,
// rises at the bottom-right corner of the work area and closes itself 2 seconds after it was
// made. Each save makes a new one, so several may be on screen at once. Shown by
// ShowPromptNotice (Globalsjxc).
class Tfrmtsxx : public QWidget
{
    Q_OBJECT
public:
    // The text of the notice; "数据保存成功!" when empty.
    explicit Tfrmtsxx(const QString &text = QString());

    QString text() const;
    QLabel *panel() const { return Panel1; }

    // Where the notice comes to rest, its frame's bottom edge on the area's bottom edge and
    // its right edge one pixel in from the area's right edge.
    static QRect restingPlace(const QRect &area, const QSize &frameSize);

    static constexpr int ClientWidth = 220;
    static constexpr int ClientHeight = 104;
    static constexpr int CloseAfterMs = 2000;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormActivate();
    void slideStep();
    QRect workArea() const;

    QLabel *Panel1 = nullptr;
    QTimer *Timer2 = nullptr;   // closes the notice
    QTimer *m_slide = nullptr;
    QRect m_target;
};
