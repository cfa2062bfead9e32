#pragma once

#include <QString>

// Message boxes of the system: a caption ("系统提示" unless told otherwise), a text, an icon kind
// and buttons. Everything goes through here so that tests can install a sink that records each
// message and answers it from a script; nothing modal then blocks a test.
namespace Msg {

enum class Icon { None, Information, Warning, Error, Question };

enum Button : int {
    NoButton = 0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
};
using Buttons = int;   // an or-combination of Button

inline const QString DefaultCaption = QStringLiteral("系统提示");

struct Record {
    QString caption;
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = Ok;
    // The button Enter presses; NoButton: the box's own choice.
    Button defaultButton = NoButton;
};

class Sink
{
public:
    virtual ~Sink() = default;
    virtual Button answer(const Record &message) = 0;
};

// Installs a sink (nullptr: real message boxes again). Not owned.
void setSink(Sink *sink);
Sink *sink();

// Shows the message and answers the button pressed (Cancel / No when the box was closed).
Button show(const QString &text, const QString &caption, Icon icon, Buttons buttons);

void info(const QString &text, const QString &caption = DefaultCaption);
void warning(const QString &text, const QString &caption = DefaultCaption);
void error(const QString &text, const QString &caption = DefaultCaption);
// A question with Yes and No; true when the answer is Yes.
bool confirm(const QString &text, const QString &caption = DefaultCaption);
// A question with Yes and No where Enter answers No: for a step that should be taken only on
// purpose. True when the answer is Yes.
bool confirmDefaultNo(const QString &text, const QString &caption = DefaultCaption);
// A question with the given buttons (for Yes/No/Cancel).
Button ask(const QString &text, Buttons buttons, const QString &caption = DefaultCaption);

} // namespace Msg

// What logic takes when it must ask in the middle of its work: windows pass the message-box
// prompt, tests a scripted one.
class Prompt
{
public:
    virtual ~Prompt() = default;
    virtual Msg::Button ask(const Msg::Record &question) = 0;

    // The prompt that shows message boxes (through the sink when one is installed).
    static Prompt &messageBoxes();
};
