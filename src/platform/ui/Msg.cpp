/*
 * Turns each message into a Record that one private function answers: from the sink if one is
 * installed, else from a Qt message box, or without a GUI with the button that closing the box
 * would give. The helpers differ only in the icon, buttons and default they fill in. The shared
 * Prompt takes the same path, so a sink catches its questions too. The sink is held as a bare
 * pointer and must live until another or nullptr replaces it.
 */
#include "platform/ui/Msg.h"
#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace {

Msg::Sink *currentSink = nullptr;

QMessageBox::Icon boxIcon(Msg::Icon icon)
{
    switch (icon) {
    case Msg::Icon::Information: return QMessageBox::Information;
    case Msg::Icon::Warning: return QMessageBox::Warning;
    case Msg::Icon::Error: return QMessageBox::Critical;
    case Msg::Icon::Question: return QMessageBox::Question;
    case Msg::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Read in both directions: from our flags when buttons are added, and from Qt's value when the
// click is translated back.
struct ButtonMap {
    Msg::Button ours;
    QMessageBox::StandardButton qt;
};

constexpr ButtonMap buttonMap[] = {
    {Msg::Ok, QMessageBox::Ok},       {Msg::Cancel, QMessageBox::Cancel},
    {Msg::Yes, QMessageBox::Yes},     {Msg::No, QMessageBox::No},
    {Msg::Abort, QMessageBox::Abort}, {Msg::Retry, QMessageBox::Retry},
    {Msg::Ignore, QMessageBox::Ignore},
};

// Closing the box with Escape or the title bar answers the "negative" button it offers.
Msg::Button escapeAnswer(Msg::Buttons buttons)
{
    // The order matters when several are offered: Yes, No and Cancel answer Cancel, Yes and No
    // answer No, Ok alone answers Ok. Abort, Retry and Ignore together have no such button and
    // give NoButton.
    if (buttons & Msg::Cancel)
        return Msg::Cancel;
    if (buttons & Msg::No)
        return Msg::No;
    if (buttons & Msg::Ok)
        return Msg::Ok;
    return Msg::NoButton;
}

class MessageBoxPrompt : public Prompt
{
public:
    Msg::Button ask(const Msg::Record &q) override
    {
        return Msg::show(q.text, q.caption, q.icon, q.buttons);
    }
};

// A box whose text is shorter than its caption is widened, so that the title bar has room for
// the whole caption beside its buttons: a window manager cuts it to "系… 示" otherwise.
void fitCaption(QMessageBox &box)
{
    // The grid is an inner detail of QMessageBox; with any other layout the box just keeps its own
    // width.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const int width = CaptionWidth(&box);
    // A spacer of no height, in a new last row across all columns, forces the width without moving
    // the other items.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

namespace Msg {

void setSink(Sink *sink)
{
    currentSink = sink;
}

Sink *sink()
{
    return currentSink;
}

namespace {

Button showRecord(Record r)
{
    // Done before the sink is asked, so that it too sees a message with at least one button.
    if (r.buttons == NoButton)
        r.buttons = Ok;
    if (currentSink)
        return currentSink->answer(r);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return escapeAnswer(r.buttons);   // no GUI: nobody can answer

    QMessageBox box(boxIcon(r.icon), r.caption, r.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // A default that is not among the offered buttons matches nothing here, and the box then
    // chooses for itself.
    for (const ButtonMap &m : buttonMap) {
        if (r.buttons & m.ours) {
            QPushButton *b = box.addButton(m.qt);
            if (m.ours == r.defaultButton)
                box.setDefaultButton(b);
        }
    }
    fitCaption(box);
    box.exec();
    // Without a clicked button this is QMessageBox::NoButton, which the table lacks, so the loop
    // falls through to the escape answer.
    const auto clicked = box.standardButton(box.clickedButton());
    for (const ButtonMap &m : buttonMap) {
        if (m.qt == clicked)
            return m.ours;
    }
    return escapeAnswer(r.buttons);
}

} // namespace

Button show(const QString &text, const QString &caption, Icon icon, Buttons buttons)
{
    return showRecord(Record{caption, text, icon, buttons});
}

void info(const QString &text, const QString &caption)
{
    show(text, caption, Icon::Information, Ok);
}

void warning(const QString &text, const QString &caption)
{
    show(text, caption, Icon::Warning, Ok);
}

void error(const QString &text, const QString &caption)
{
    show(text, caption, Icon::Error, Ok);
}

bool confirm(const QString &text, const QString &caption)
{
    // Closing the box counts as No, so only a press of Yes gives true.
    return show(text, caption, Icon::Question, Yes | No) == Yes;
}

bool confirmDefaultNo(const QString &text, const QString &caption)
{
    // Goes past show(), which has no parameter for the default button.
    return showRecord(Record{caption, text, Icon::Question, Yes | No, No}) == Yes;
}

Button ask(const QString &text, Buttons buttons, const QString &caption)
{
    return show(text, caption, Icon::Question, buttons);
}

} // namespace Msg

Prompt &Prompt::messageBoxes()
{
    static MessageBoxPrompt prompt;
    return prompt;
}
