#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

class QLabel;

// A program version a.b.c.d as its two halves: (a << 16 | b) and (c << 16 | d).
struct TVersionPair {
    quint32 high = 0;
    quint32 low = 0;
};

// The parsed update notice.
struct TUpdate {
    quint32 VersionHigh = 0;
    quint32 VersionLow = 0;
    QString VersionText;   // as written in the notice
    QDateTime Date;
    QString Url;           // at most 255 characters
};

// The address the update notice is fetched from (set when building; tests point it at their
// own server).
extern QString UpdateNoticeUrl;

// The version text of a program file: the running program's own ProgramVersion (by full or
// bare name); other files carry no version here and give "".
QString GetFileVersion(const QString &fileName);
TVersionPair GetFixedFileVersion(const QString &fileName);
// Four decimal numbers 0..65535 separated by "."; "" gives the zero pair. Anything else raises
// ConversionError.
TVersionPair ParseVersionText(const QString &text);
// True when a is lower than b (high halves first, unsigned).
bool IsVersionOlder(const TVersionPair &a, const TVersionPair &b);
// The text between the first start marker and the first end marker after the start; "" when
// the end marker is missing or comes first.
QString ExtractBetween(const QString &text, const QString &startMarker,
                       const QString &endMarker);
// The notice's block between "update" and "/update": version, date (yyyy-mm-dd) and address. A
// notice without the block gives version zero; an unreadable version or date raises
// ConversionError.
TUpdate ParseUpdateNotice(const QString &notice);
// Fetches the notice text (raises Net::NetError).
QString FetchUpdateNotice();

// "在线升级": shows the check's progress and, for a newer version, its download link.
class TfrmUpdate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUpdate(QWidget *parent = nullptr);
    // Turns the first label into the link to the update's page.
    void showNewVersion(const TUpdate &update);
    // A click on either label: the address opens in the desktop's browser, but only an http or
    // https address, since the notice comes from the network.
    void openLink();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QString m_url;
};

// The online update check: compares the notice's version with the program's own.
void CheckUpdate();
