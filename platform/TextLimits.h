#pragma once

class QPlainTextEdit;
class QTextEdit;

namespace platform {

// Keeps a memo within `maxLength` characters, as a line edit's maximum length does: what goes beyond
// is cut off at once, so that a field bound to the memo never receives more than its column holds.
void LimitPlainTextLength(QPlainTextEdit* memo, int maxLength);
void LimitPlainTextLength(QTextEdit* memo, int maxLength);

} // namespace platform
