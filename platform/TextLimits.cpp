#include "platform/TextLimits.h"

#include "platform/UiService.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

template <class Memo>
void limit(Memo* memo, int maxLength)
{
    // The text as it stood before the last change: what goes beyond the limit is the end of what
    // that change put in (typed or pasted), never the text that was there before.
    const auto before = std::make_shared<QString>(memo->toPlainText());
    // The shortened text is announced like any other change: a binding writes the memo's final text.
    QObject::connect(memo, &Memo::textChanged, memo, [memo, maxLength, before] {
        const QString text = memo->toPlainText();
        const int excess = int(text.size()) - maxLength;
        if (excess <= 0) {
            *before = text;
            return;
        }
        // What the change put in lies between the part it left in front and the part it left behind.
        const int shorter = int(std::min(text.size(), before->size()));
        int front = 0;
        while (front < shorter && text[front] == (*before)[front])
            ++front;
        int back = 0;
        while (back < shorter - front && text[text.size() - 1 - back] == (*before)[before->size() - 1 - back])
            ++back;
        // The comparison can stop between the two halves of a character beyond the basic plane
        // ("🙂"): both ends of what is cut are moved out of such a pair, so a character goes whole.
        if (front > 0 && front < text.size() && text[front].isLowSurrogate())
            --front;
        int end = int(text.size()) - back;
        if (end > 0 && end < text.size() && text[end].isLowSurrogate())
            ++end;
        int start = std::max(front, end - excess);
        if (start > front && text[start].isLowSurrogate())
            --start;
        QTextCursor cursor(memo->document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // A text set whole longer than the limit (no part of it was there before) keeps its beginning.
        const QString kept = memo->toPlainText();
        if (kept.size() > maxLength) {
            cursor.setPosition(kept[maxLength].isLowSurrogate() ? maxLength - 1 : maxLength);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        ui().beep();
    });
}

} // namespace

void LimitPlainTextLength(QPlainTextEdit* memo, int maxLength)
{
    limit(memo, maxLength);
}

void LimitPlainTextLength(QTextEdit* memo, int maxLength)
{
    limit(memo, maxLength);
}

} // namespace platform
