#pragma once

#include <QDialog>

class QTimer;

// The start-up picture: borderless, centred, the picture stretched over the whole window.
// Closes after 3000 ms or on a double-click.
class TfrmSplash : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);
    void setPicture(int width, int height, const QString &fileName);
    QTimer *timer() const { return Timer1; }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *Timer1 = nullptr;
    QPixmap m_picture;
};

// Shows the splash modally with that size and picture until it closes itself.
void ShowSplash(int width, int height, const QString &fileName);
