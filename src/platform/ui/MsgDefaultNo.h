#pragma once

#include "platform/ui/Msg.h"

namespace Msg {

// A question with Yes and No where No is the default, so that Enter does not take a step the
// user should take only on purpose; true when the answer is Yes. A sink answers it like
// confirm().
bool confirmDefaultNo(const QString &text, const QString &caption = DefaultCaption);

} // namespace Msg
