#pragma once

class QPlainTextEdit;
class QTextEdit;

namespace platform {

// Keeps a memo within `maxLength` characters, as a line edit's maximum length does: a key typed into a
// full memo is refused, and of a paste only what fits goes in at the cursor; the text that was there
// stays whole, and the refusal beeps. A field bound to the memo never receives more than its column
// holds.
void LimitPlainTextLength(QPlainTextEdit* memo, int maxLength);
void LimitPlainTextLength(QTextEdit* memo, int maxLength);

// Makes every line edit of the program keep a character beyond the basic plane ("🙂") whole: where
// its maximum length would cut one in two (a key or a paste into the last free place), the half
// is dropped with a beep, and the edit is announced again with the text it keeps. Once for the
// application.
void KeepLineEditCharactersWhole();

} // namespace platform
