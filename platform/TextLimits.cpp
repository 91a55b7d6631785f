#include "platform/TextLimits.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace platform {

namespace {

template <class Memo>
void limit(Memo* memo, int maxLength)
{
    // The cut text is announced like any other change: a binding writes the memo's final text.
    QObject::connect(memo, &Memo::textChanged, memo, [memo, maxLength] {
        const QString text = memo->toPlainText();
        if (text.size() <= maxLength)
            return;
        memo->setPlainText(text.left(maxLength));
        memo->moveCursor(QTextCursor::End);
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
