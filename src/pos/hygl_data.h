#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The member cards' logic: card classes, members, top-ups, points settings, birthdays and the
// histories. Windows gather the input and show the answers; every value is bound.

// ---- card classes ------------------------------------------------------------------------------

// A class as typed in the class dialog; the numbers as their text.
struct CardClassInput {
    int id = 0;              // 0 for a new class
    QString name;
    QString rateText;
    QString lowText;         // sx
    QString highText;        // xx
};

// Which box a refusal points at.
enum class CardClassBox { None, Name, Rate, Low, High };

struct CardClassRefusal {
    QString text;            // empty: saved
    CardClassBox box = CardClassBox::None;
};

// Another class (not id) carries the name, compared as the database compares names.
bool ClassNameTaken(int id, const QString &name, Db::Connection &c = Db::shared());
// Another class's interval meets [low, high], bounds included.
bool PointsRangeOverlaps(int id, Currency low, Currency high, Db::Connection &c = Db::shared());
// Checks the class in the dialog's order and saves it; originalName is the edited class's name
// (empty for a new class).
CardClassRefusal SaveCardClass(const CardClassInput &input, const QString &originalName,
                               Db::Connection &c = Db::shared());
// Deletes a class no member uses; the refusal text otherwise.
QString DeleteCardClass(int id, Db::Connection &c = Db::shared());

// ---- members -----------------------------------------------------------------------------------

struct MemberInput {
    int id = 0;              // 0 while adding
    QString hykh;
    QString hyxm;
    int klx = 0;             // 0: no class chosen
    Currency jf;
    QString mm;
    QString mmConfirm;
    QDate jrrq;
    std::optional<QDate> jzrq;   // the end date when the card has one
    bool zdsj = false;
    QString zjhm;
    QDate csrq;              // null: none
    QString lxdh;
    QString lxdz;
    QString bz;
};

enum class MemberBox { None, CardNo, Password, Name, Class };

struct MemberSaveResult {
    QString text;            // the refusal or the database's message; empty when saved
    MemberBox box = MemberBox::None;
    bool clearCardNo = false;
    bool saved = false;      // false with an empty text: a blank card number, nothing posted
    int id = 0;              // the saved member's id
};

MemberSaveResult SaveMember(const MemberInput &input, Db::Connection &c = Db::shared());

// The question before a member is deleted, by balance, then points.
QString MemberDeleteQuestion(const QString &cardNo, Currency balance, Currency points);
// Sets the card's status ("使用" or "停用").
void SetMemberStatus(int memberId, const QString &status, Db::Connection &c = Db::shared());

// ---- top-ups -----------------------------------------------------------------------------------

enum class TopUpBox { None, Amount, Paid };

struct TopUpResult {
    QString text;            // empty: done
    TopUpBox box = TopUpBox::None;
    bool conversion = false; // the text is a conversion error, not a refusal
};

// Credits the card with the amount and records the top-up with its bonus (amount − paid), both
// or neither.
TopUpResult TopUpMember(const QString &cardNo, const QString &amountText,
                        const QString &paidText, const QString &operatorName,
                        const QString &note, const QDateTime &when,
                        Db::Connection &c = Db::shared());

// ---- points settings ---------------------------------------------------------------------------

struct PointsSettings {
    bool jfyn = false;
    Currency jf;
    bool dbjf = false;
    Currency jfbs;
    QDate startdate;
    QDate enddate;
    bool operator==(const PointsSettings &) const = default;
};

PointsSettings LoadPointsSettings(const QDate &today, Db::Connection &c = Db::shared());
// "日期设置错误!" when multiple points run over a reversed period; else the row is written.
QString SavePointsSettings(const PointsSettings &s, Db::Connection &c = Db::shared());

// ---- lists -------------------------------------------------------------------------------------

enum class BirthdayChoice { Today, ThisWeek, NextWeek, ThisMonth, NextMonth };
// The condition on csrq for the choice, counted from today.
QString BirthdayCondition(BirthdayChoice choice, const QDate &today);

QString MembersSql();
// Top-ups: of one card (":hosthykh") or of all.
QString TopUpHistorySql(bool allMembers);
// POS sale lines and POS return lines of one card (":hostkykh", ":hostkykh1") or of all.
QString ConsumptionHistorySql(bool allMembers);
