#include "mainwin/WebBrowser.h"

#include "platform/text/Gbk.h"

#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

WebBrowser::WebBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("WebBrowser1"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
}

QString WebBrowser::decodePage(const QByteArray &bytes)
{
    static const QRegularExpression charset(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = charset.match(QString::fromLatin1(bytes.left(4096)));
    const QString name = m.hasMatch() ? m.captured(1).toLower() : QString();
    if (name.startsWith(QLatin1String("gb")))   // gb2312, gbk, gb18030
        return Gbk::toUnicodeExtended(bytes);
    if (name.isEmpty() && !Gbk::isValidUtf8(bytes))
        return Gbk::toUnicodeExtended(bytes);   // an old page without its charset
    return QString::fromUtf8(bytes);
}

QVariant WebBrowser::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::HtmlResource || !name.isLocalFile())
        return QTextBrowser::loadResource(type, name);
    QFile f(name.toLocalFile());
    if (!f.open(QIODevice::ReadOnly))
        return QVariant();
    const QByteArray bytes = f.readAll();
    if (name.toLocalFile().endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return QString(QStringLiteral("<pre>") + decodePage(bytes).toHtmlEscaped()
                       + QStringLiteral("</pre>"));
    return decodePage(bytes);
}

void WebBrowser::paintEvent(QPaintEvent *event)
{
    // The page's background covers the whole panel only when a repaint reaches the page's
    // text: a spot below its last line (where a panel over the page was just hidden) showed
    // the browser's own white. The spot gets the page's background first.
    const QBrush page = document()->rootFrame()->frameFormat().background();
    if (page.style() != Qt::NoBrush) {
        QPainter p(viewport());
        // A picture lies where the page draws it, scrolled with it.
        p.setBrushOrigin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        p.fillRect(event->rect(), page);
    }
    QTextBrowser::paintEvent(event);
}
