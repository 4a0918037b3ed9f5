// A window that blocks the application until someone answers it, as the application's own
// message boxes and error dialogs do: Enter, Esc or a close request.
#pragma once

#include <string>

namespace krdx {

enum class DialogAnswer { Enter = 1, Escape = 2, Close = 3 };

// Shows a top-level window with the title (owned by a window titled parentTitle when that is not
// empty) and pumps messages until it is answered.
DialogAnswer ShowBlockingDialog(const std::wstring &title, const std::wstring &parentTitle);

} // namespace krdx
