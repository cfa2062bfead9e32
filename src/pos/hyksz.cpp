/*
 * Edits one card class or enters a new one. FormCreate, run at the end of the constructor, looks
 * up the class named by the global CurCardClassName and fills the boxes. m_id and m_originalName
 * remember which class that was, and stay 0 and empty for a new one. BitBtn1Click hands the typed
 * text to SaveCardClass and turns its refusal into a focused box and a message.
 */
#include "pos/hyksz.h"

#include "pos/PosState.h"
#include "pos/hygl_data.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/text/Currency.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

Tfrmhyksz::Tfrmhyksz(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmhyksz"));
    setWindowTitle(QStringLiteral("会员卡"));
    auto *grid = new QGridLayout(this);
    const auto box = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edtName = box("edtName");
    edtRate = box("edtRate");
    edtLow = box("edtLow");
    edtHigh = box("edtHigh");
    grid->addWidget(new QLabel(QStringLiteral("卡 类 别"), this), 0, 0);
    grid->addWidget(edtName, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("折 扣 率"), this), 1, 0);
    grid->addWidget(edtRate, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("（说明：1为不折,0.8为八折）"), this), 2, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("积分区间"), this), 3, 0);
    grid->addWidget(edtLow, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("至"), this), 3, 2);
    grid->addWidget(edtHigh, 3, 3);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 4);
    connect(ok, &QPushButton::clicked, this, &Tfrmhyksz::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &Tfrmhyksz::BitBtn2Click);
    // This writes into the boxes, so it has to run after all four are created.
    FormCreate();
}

void Tfrmhyksz::FormCreate()
{
    // The presets go in first, so they stand when no class is named or no row carries the name.
    edtRate->setText(QStringLiteral("1"));
    edtLow->setText(QStringLiteral("0"));
    edtHigh->setText(QStringLiteral("0"));
    if (CurCardClassName.isEmpty())
        return;
    try {
        QSqlQuery q = Db::run(Db::shared(),
                              QStringLiteral("select id, hylb, dzl, sx, xx from hykxx"
                                             " where hylb=:hylb"),
                              {{":hylb", Db::text(CurCardClassName)}});
        if (!q.next())
            return;
        // A non-zero id tells SaveCardClass that an existing class is edited; the original name is
        // kept apart from the box, which the user may change.
        m_id = q.value(0).toInt();
        m_originalName = q.value(1).toString();
        edtName->setText(m_originalName);
        edtRate->setText(Currency::fromVariant(q.value(2)).toString());
        // Column 3 is sx, the low bound, and column 4 is xx, the high bound.
        edtLow->setText(Currency::fromVariant(q.value(3)).toString());
        edtHigh->setText(Currency::fromVariant(q.value(4)).toString());
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

void Tfrmhyksz::BitBtn1Click()
{
    // The numbers go over as typed text; parsing and range checks belong to SaveCardClass, and an
    // empty refusal text means saved.
    const CardClassRefusal r = SaveCardClass(
        {m_id, edtName->text(), edtRate->text(), edtLow->text(), edtHigh->text()},
        m_originalName);
    if (r.text.isEmpty()) {
        accept();
        return;
    }
    QLineEdit *focus = r.box == CardClassBox::Name   ? edtName
                       : r.box == CardClassBox::Rate ? edtRate
                       : r.box == CardClassBox::Low  ? edtLow
                       : r.box == CardClassBox::High ? edtHigh
                                                     : nullptr;
    if (focus)
        focus->setFocus();
    // A refusal tied to a box appears without an icon, one tied to none as an error. Either way
    // the dialog stays open with the typed text.
    Msg::show(r.text, Msg::DefaultCaption,
              r.box == CardClassBox::None ? Msg::Icon::Error : Msg::Icon::None, Msg::Ok);
}

void ShowCardClasses()
{
    Tfrmhyksz dialog;
    Modal::exec(dialog);
}
