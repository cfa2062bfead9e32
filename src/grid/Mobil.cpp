/*
 * Finds where a mobile number was issued and collects the answers in a dialog. TfrmMod::lookUp
 * checks the typed number, has FindPhoneLocation filter the two tables one after the other, and
 * adds each hit to both the list and the memo. The list is for viewing, while the memo is the text
 * that gets saved. Both data sets belong to the dialog and stay open between lookups, so later
 * searches only change their filters. The input's tooltip remembers the last number found.
 */
#include "grid/Mobil.h"

#include "core/Globals.h"
#include "grid/FileChoice.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/settings/SafeFile.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Msg.h"
#include "platform/ui/PlainTextBox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString quoted(const QString &text) { return u'\'' + QuoteSqlText(text) + u'\''; }

// A column the table lacks gives an empty text instead of a null access.
QString text(DataSet &ds, const char *field)
{
    const Field *f = ds.findField(QString::fromUtf8(field));
    return f ? f->asString().trimmed() : QString();
}

} // namespace

PhoneLocation FindPhoneLocation(DataSet &numbers, DataSet &postcodes, const QString &number)
{
    PhoneLocation where;
    // Only the first seven characters count: 13912345678 is looked up as 1391234. Anything shorter
    // is returned as not found.
    const QString prefix = number.trimmed().left(7);
    if (prefix.size() < 7)
        return where;
    // isDigit also accepts digits of other scripts, such as full-width ones; the upper limit
    // narrows it to 0 to 9.
    for (const QChar c : prefix)
        if (!c.isDigit() || c.unicode() > '9')
            return where;
    // Selects the range around the prefix: 1391234 lies in a row running from 1391000 to 1391999.
    // Both bounds are compared with quoted text.
    numbers.setFilter(QStringLiteral("[start]<=") + quoted(prefix) + QStringLiteral(" and [end]>=")
                      + quoted(prefix));
    numbers.setFiltered(true);
    if (!numbers.active())
        numbers.open();
    if (numbers.isEmpty())
        return where;
    // The column names do not say what they hold here: "city" fills the province, "city1" the city
    // and "url" the card kind.
    numbers.first();
    where.found = true;
    where.province = text(numbers, "city");
    where.city = text(numbers, "city1");
    where.cardKind = text(numbers, "url");
    postcodes.setFilter(QStringLiteral("[省份]=") + quoted(where.province)
                        + QStringLiteral(" and [城市]=") + quoted(where.city));
    postcodes.setFiltered(true);
    if (!postcodes.active())
        postcodes.open();
    // No row for this city: fall back to the province alone, so postcode and area code come from
    // its first row. If that is empty too, they stay blank while `found` remains true.
    if (postcodes.isEmpty())
        postcodes.setFilter(QStringLiteral("[省份]=") + quoted(where.province));
    if (!postcodes.isEmpty()) {
        postcodes.first();
        where.postcode = text(postcodes, "邮编");
        where.areaCode = text(postcodes, "区号");
    }
    return where;
}

TfrmMod::TfrmMod(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMod"));
    setWindowTitle(QStringLiteral("手机号码归属地V2.0"));
    resize(620, 420);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("手机号码归属地查询"), this);
    title->setObjectName(QStringLiteral("Panel1"));
    title->setToolTip(QStringLiteral("软件更新"));
    title->setAlignment(Qt::AlignCenter);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("请输入手机号码"), this));
    Edit1 = new QLineEdit(QStringLiteral("1"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(11);
    row->addWidget(Edit1);
    row->addWidget(new QLabel(QStringLiteral("（前七位）"), this));
    row->addStretch(1);
    layout->addLayout(row);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("号段"), QStringLiteral("省份"),
                                QStringLiteral("城市"), QStringLiteral("卡类型"),
                                QStringLiteral("邮编"), QStringLiteral("区号")});
    // With this policy Qt builds the context menu from the actions added to the widget, so no menu
    // has to be created here.
    ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *clear = new QAction(QStringLiteral("清除"), ListView1);
    clear->setObjectName(QStringLiteral("N1"));
    auto *save = new QAction(QStringLiteral("保存"), ListView1);
    save->setObjectName(QStringLiteral("N2"));
    ListView1->addAction(clear);
    ListView1->addAction(save);
    layout->addWidget(ListView1, 1);
    Memo1 = new PlainTextBox(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(100);
    layout->addWidget(Memo1);

    // The tables are only named here. FindPhoneLocation opens them at the first lookup, already
    // filtered.
    ADOTable1 = new DataSet(Db::shared(), this);
    ADOTable1->setTableName(QStringLiteral("手机归属地"));
    ADOTable2 = new DataSet(Db::shared(), this);
    ADOTable2->setTableName(QStringLiteral("邮编大全"));

    connect(clear, &QAction::triggered, this, &TfrmMod::N1Click);
    connect(save, &QAction::triggered, this, &TfrmMod::N2Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TfrmMod::Edit1Return);
    // textEdited fires for the user's typing but not for setText, which is why setNumberText makes
    // the same check itself. Testing for exactly seven runs the lookup once on the way to eleven
    // digits.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &typed) {
        if (typed.trimmed().size() == 7)
            lookUp();
    });
}

void TfrmMod::setNumberText(const QString &text)
{
    Edit1->setText(text);
    if (text.trimmed().size() == 7)
        lookUp();
}

void TfrmMod::Edit1Return() { lookUp(); }

QString TfrmMod::memoText() const { return Memo1->toPlainText(); }

void TfrmMod::lookUp()
{
    const QString number = Edit1->text().trimmed();
    // Enter on the number found last adds no second row. Before the first hit the tooltip is
    // empty, so an empty input also returns here, without the message below.
    if (number == Edit1->toolTip())
        return;
    if (number.size() <= 6) {
        Msg::info(QStringLiteral("请输入至少七位手机号码!"));
        Edit1->setFocus();
        return;
    }
    PhoneLocation where;
    try {
        where = FindPhoneLocation(*ADOTable1, *ADOTable2, number);
    } catch (const DbError &e) {
        Msg::error(e.message(), QStringLiteral("错误提示"));
        return;
    }
    if (!where.found) {
        Msg::warning(QStringLiteral("输入的手机号码没有包含在该系统中!"),
                     QStringLiteral("系统提示！"));
        return;
    }
    // The list given as parent takes the row in at its end and owns it.
    new QTreeWidgetItem(ListView1, {number, where.province, where.city, where.cardKind,
                                    where.postcode, where.areaCode});
    Memo1->appendPlainText(QStringLiteral("手机号:") + number + QStringLiteral(" 省份:")
                           + where.province + QStringLiteral(" 城市:") + where.city
                           + QStringLiteral(" 邮编:") + where.postcode
                           + QStringLiteral(" 区号:") + where.areaCode);
    // Set only after a hit, so a number that failed or was not found can be tried again.
    Edit1->setToolTip(number);
}

// Clears only the list; the memo keeps its lines, and they can still be saved.
void TfrmMod::N1Click() { ListView1->clear(); }

void TfrmMod::N2Click()
{
    if (Memo1->toPlainText().isEmpty())
        return;
    const QString file =
        ChooseSaveFile(this, QString(), QStringLiteral("*.txt|*.txt"), QStringLiteral("txt"));
    if (file.isEmpty())
        return;
    // The memo separates lines with \n only. Two lines "a" and "b" are written as "a\r\nb\r\n", so
    // the last one is ended as well, and the text is then converted to GBK.
    const QString lines = Memo1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))
                          + QStringLiteral("\r\n");
    if (!WriteFileAtomically(file, Gbk::fromUnicode(lines)))
        Msg::error(QStringLiteral("无法写入文件") + file);
}

void ShowPhoneLocation()
{
    TfrmMod w;
    w.exec();
}
