#pragma once

#include <QTextBrowser>

// The web panel's browser: local pages only. It opens no link by itself: every navigation is
// handed to the main window's link handler first (anchorClicked), which shows the page with
// setSource, opens it outside or runs it as a function. Pages are decoded by the charset
// their meta tag names (GBK pages too); XML files show as plain text.
class WebBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit WebBrowser(QWidget *parent = nullptr);

    // The page's text as a local file would be shown (exposed for the charset rule).
    static QString decodePage(const QByteArray &bytes);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void paintEvent(QPaintEvent *event) override;
};
