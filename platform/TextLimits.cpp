#include "platform/TextLimits.h"

#include "platform/ApplicationFilter.h"
#include "platform/UiService.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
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

// The text without the halves of characters it holds alone; the position moved as the text before it.
QString withoutLoneHalves(const QString& text, int& position)
{
    QString kept;
    kept.reserve(text.size());
    const int start = position;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool paired = c.isHighSurrogate() ? i + 1 < text.size() && text[i + 1].isLowSurrogate()
                            : c.isLowSurrogate()  ? i > 0 && text[i - 1].isHighSurrogate()
                                                  : true;
        if (paired)
            kept += c;
        else if (i < start)
            --position;
    }
    return kept;
}

class WholeCharacters : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            auto* edit = qobject_cast<QLineEdit*>(watched);
            if (edit && !edit->property(Watched).toBool()) {
                edit->setProperty(Watched, true);
                QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
                    int position = edit->cursorPosition();
                    const QString kept = withoutLoneHalves(text, position);
                    if (kept.size() == text.size())
                        return;
                    edit->setText(kept);
                    edit->setCursorPosition(position);
                    ui().beep();
                    emit edit->textEdited(kept);
                });
            }
        }
        return false;
    }

private:
    static constexpr const char* Watched = "vostrinWholeCharacters";
};

} // namespace

void KeepLineEditCharactersWhole()
{
    InstallApplicationFilterOnce<WholeCharacters>();
}

void LimitPlainTextLength(QPlainTextEdit* memo, int maxLength)
{
    limit(memo, maxLength);
}

void LimitPlainTextLength(QTextEdit* memo, int maxLength)
{
    limit(memo, maxLength);
}

} // namespace platform
