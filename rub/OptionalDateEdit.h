#pragma once

#include "platform/DateEdit.h"
#include "platform/LocalClock.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QVariant>

namespace rub {

// A date picker that may hold no date: it then shows nothing and value() is a null date. A date
// column that is empty stays empty unless the user picks a date.
class OptionalDateEdit : public platform::DateEdit {
public:
    OptionalDateEdit(QWidget* parent, const QString& name) : platform::DateEdit(parent)
    {
        setObjectName(name);
        setMinimumDate(emptyMark());
        setSpecialValueText(QStringLiteral(" "));
        setDate(emptyMark());
        calendarWidget()->installEventFilter(this);
    }

    QDate value() const { return date() == emptyMark() ? QDate() : date(); }
    void setValue(const QDate& d) { setDate(d.isValid() && d > emptyMark() ? d : emptyMark()); }
    bool isEmpty() const { return date() == emptyMark(); }
    // The value for a date column: the day at midnight, or NULL when empty.
    QVariant storedValue() const { return isEmpty() ? QVariant() : QVariant(platform::dayStart(date())); }

protected:
    // An empty picker opens its calendar on the current month rather than on the empty mark.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == calendarWidget() && event->type() == QEvent::Show && isEmpty()) {
            const QDate today = QDate::currentDate();
            calendarWidget()->setCurrentPage(today.year(), today.month());
        }
        return platform::DateEdit::eventFilter(watched, event);
    }

private:
    static QDate emptyMark() { return QDate(1900, 1, 1); }
};

} // namespace rub
