#include "platform/TextLimits.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace platform {

void LimitPlainTextLength(QPlainTextEdit* memo, int maxLength)
{
    // The cut text is announced like any other change: a binding writes the memo's final text.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxLength] {
        const QString text = memo->toPlainText();
        if (text.size() <= maxLength)
            return;
        memo->setPlainText(text.left(maxLength));
        memo->moveCursor(QTextCursor::End);
    });
}

} // namespace platform
