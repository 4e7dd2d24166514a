#pragma once

#include <cstddef>

#include "mbus/telegram.h"
#include "meaning/explanation_lines.h"
#include "meaning/reply_meaning.h"

namespace meaning {

/// The lines of a long frame's user data: the header's fields by the reply's layout, then each
/// record part by part and the idle fillers between them. `reply` is `describeReply(telegram)`;
/// `offset` is where the user data begin in the frame.
void explainUserData(ExplanationLines& lines, const Reply& reply, const mbus::Telegram& telegram,
                     std::size_t offset);

}  // namespace meaning
