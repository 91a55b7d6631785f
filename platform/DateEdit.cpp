#include "platform/DateEdit.h"

#include "platform/LocalClock.h"
#include "platform/UiService.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>

namespace platform {

namespace {

const QString DisplayFormat = QStringLiteral("yyyy-MM-dd");

// The keys that begin a typed date.
bool isTypedCharacter(const QString& text)
{
    return text.size() == 1 && (text.front().isDigit() || text.front() == u'-');
}

// Once a date is being typed, every character goes into it ("29.02.2024" as Polish writes a date):
// the whole text is taken, or refused once, when the clerk leaves the editor.
bool continuesTypedText(const QString& text)
{
    return text.size() == 1 && text.front().isPrint();
}

} // namespace

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent)
{
    setup();
}

DateEdit::DateEdit(const QDate& date, QWidget* parent) : QDateEdit(date, parent)
{
    setup();
}

void DateEdit::setup()
{
    m_message = InvalidDateText();
    // A date editor of Qt holds its value in UTC: a local date-time given to it (a date read from the
    // database, midnight of a day) would show the day before east of Greenwich. The program's dates
    // are local date-times, so the editor holds local time and a date keeps its day both ways. The
    // change of time spec converts the value and the range as moments: they are set again as days.
    const QDate shown = date();
    const QDate first = minimumDate();
    const QDate last = maximumDate();
    setTimeSpec(Qt::LocalTime);
    setDateTimeRange(first.startOfDay(), last.endOfDay());
    setDateTime(shown.startOfDay());
    setDisplayFormat(DisplayFormat);
    setCalendarPopup(true);
    lineEdit()->installEventFilter(this);
}

QString DateEdit::InvalidDateText()
{
    return QStringLiteral("Niepoprawna data!");
}

QDate DateEdit::ParseTyped(const QString& text)
{
    static const QRegularExpression dashed(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    if (const QRegularExpressionMatch m = dotted.match(text); m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    QRegularExpressionMatch m = dashed.match(text);
    if (!m.hasMatch())
        m = digits.match(text);
    if (!m.hasMatch())
        return QDate();
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

void DateEdit::showTyped()
{
    // The spin box's own parsing stays out of the typed text until it is taken.
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(m_typed);
    lineEdit()->setCursorPosition(int(m_typed.size()));
}

void DateEdit::endTyping(const QDate& date)
{
    m_typing = false;
    m_typed.clear();
    setDate(date);
    // The same date again does not rewrite the text: show the date, not what was typed.
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(date == minimumDate() && !specialValueText().isEmpty() ? specialValueText()
                                                                                : date.toString(displayFormat()));
}

bool SetDateChecked(QDateEdit& edit, const QDate& date, const QString& message)
{
    const bool noDateMark = !edit.specialValueText().isEmpty() && date == edit.minimumDate();
    if (date.isValid() && !noDateMark && date >= edit.minimumDate() && date <= edit.maximumDate()) {
        edit.setDate(date);
        return true;
    }
    ui().warning(message);
    return false;
}

bool DateEdit::commitTyped()
{
    if (!m_typing)
        return true;
    const QString typed = m_typed;
    endTyping(m_before);
    return typed.isEmpty() || SetDateChecked(*this, ParseTyped(typed), m_message);
}

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && (isTypedCharacter(text) || (m_typing && continuesTypedText(text)))) {
        if (!m_typing) {
            m_typing = true;
            m_before = date();
            m_typed.clear();
        }
        if (m_typed.size() < 10)
            m_typed += text;
        showTyped();
        event->accept();
        return;
    }
    if (m_typing) {
        switch (event->key()) {
        case Qt::Key_Backspace:
            m_typed.chop(1);
            showTyped();
            event->accept();
            return;
        case Qt::Key_Escape:
            endTyping(m_before);
            event->accept();
            return;
        default:
            // Any other key (Enter, Tab, an arrow) takes the typed text first.
            if (!commitTyped() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
                event->accept();
                return;
            }
            break;
        }
    }
    QDateEdit::keyPressEvent(event);
}

void DateEdit::focusOutEvent(QFocusEvent* event)
{
    // A refusal shows a message, which takes the focus: the typed text is over before it.
    commitTyped();
    QDateEdit::focusOutEvent(event);
}

void DateEdit::mousePressEvent(QMouseEvent* event)
{
    // The calendar button or the arrows: the typed text first.
    commitTyped();
    QDateEdit::mousePressEvent(event);
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // A click into the text while typing takes the typed text before the cursor moves.
    if (watched == lineEdit() && m_typing
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        commitTyped();
    return QDateEdit::eventFilter(watched, event);
}

namespace {

// The lowest day a date editor of Qt can hold is its empty mark; the first day comes after it.
const QDate LowestFirstDay(100, 1, 2);
// The days an optional editor offers unless its window says otherwise.
const QDate DefaultFirstDay(1900, 1, 1);

} // namespace

OptionalDateEdit::OptionalDateEdit(QWidget* parent, const QString& name) : DateEdit(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    setSpecialValueText(QStringLiteral(" "));
    setRangeAndValue(DefaultFirstDay, maximumDate(), QDate());
    calendarWidget()->installEventFilter(this);
}

void OptionalDateEdit::setRangeAndValue(QDate first, QDate last, const QDate& day)
{
    if (day.isValid()) {
        first = std::min(first, day);
        last = std::max(last, day);
    }
    first = std::max(first, LowestFirstDay);
    last = std::max(last, first);
    QDateEdit::setDateRange(first.addDays(-1), last);
    QDateEdit::setDate(day.isValid() ? std::max(day, first) : minimumDate());
}

void OptionalDateEdit::setValue(const QDate& day)
{
    setRangeAndValue(firstDay(), maximumDate(), day);
}

void OptionalDateEdit::setDateRange(const QDate& first, const QDate& last)
{
    setRangeAndValue(first, last, value());
}

QVariant OptionalDateEdit::storedValue() const
{
    return isEmpty() ? QVariant() : QVariant(dayStart(date()));
}

void OptionalDateEdit::stepBy(int steps)
{
    if (isEmpty() && steps > 0 && !isReadOnly()) {
        QDateEdit::setDate(std::clamp(QDate::currentDate(), firstDay(), maximumDate()));
        return;
    }
    DateEdit::stepBy(steps);
}

bool OptionalDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // An empty box opens its calendar on the current month rather than on the empty mark.
    if (watched == calendarWidget() && event->type() == QEvent::Show && isEmpty()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return DateEdit::eventFilter(watched, event);
}

} // namespace platform
