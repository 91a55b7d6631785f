#pragma once

#include <QDateEdit>
#include <QString>
#include <QVariant>

namespace platform {

// The program's date editor: "yyyy-MM-dd" with a calendar pop-up, that takes a date typed from the
// keyboard as it is typed. Typing starts a text of its own ("1985-03-15", "19850315" or the Polish
// "15.03.1985"; a digit or a dash begins it, then every character counts), shown as typed, whatever section the cursor was in; leaving the editor, Enter or any
// other key takes the text. A text that is no date, or a date outside the editor's range, is never
// turned into another date: the editor keeps the date it had and says so ("Niepoprawna data!", or
// the message given for this date). Escape drops the typed text. The arrow keys and the calendar
// work as in any date editor.
class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);
    explicit DateEdit(const QDate& date, QWidget* parent = nullptr);

    // The message shown when a typed text is refused.
    static QString InvalidDateText();
    void setInvalidDateMessage(const QString& text) { m_message = text; }

    // True while a typed text waits to be taken.
    bool isTyping() const { return m_typing; }
    // Takes the typed text now (as leaving the editor does); false when it was refused.
    bool commitTyped();

    // The date a typed text means: "yyyy-M-d", "yyyyMMdd" or "d.M.yyyy"; an invalid date for anything else.
    static QDate ParseTyped(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setup();
    void showTyped();
    void endTyping(const QDate& date);

    bool m_typing = false;
    QString m_typed;
    QDate m_before;
    QString m_message;
};

// A date editor that may hold no date: it then shows an empty box, value() is a null date and the
// column it fills stays NULL. "No date" is a state of its own and no day: the box keeps it at the
// spin box's lowest value, one day below the first day it offers, and a day given to it below that
// first day lowers the range first. So every day a row holds, 1900-01-01 as any other, is shown and
// given back as that day. Stepping up from an empty box starts at today.
class OptionalDateEdit : public DateEdit {
public:
    explicit OptionalDateEdit(QWidget* parent = nullptr, const QString& name = {});

    // The day held, or a null date.
    QDate value() const { return isEmpty() ? QDate() : date(); }
    // A null date empties the box; a day outside the range widens the range to it.
    void setValue(const QDate& day);
    bool isEmpty() const { return date() == minimumDate(); }
    // The value for a date column: the day at midnight, or NULL when empty.
    QVariant storedValue() const;

    // The days the clerk can pick. The box keeps what it holds: a day outside the new range widens it.
    void setDateRange(const QDate& first, const QDate& last);
    void setMinimumDate(const QDate& first) { setDateRange(first, maximumDate()); }
    void setMaximumDate(const QDate& last) { setDateRange(firstDay(), last); }
    QDate firstDay() const { return minimumDate().addDays(1); }
    // A day is shown as that day (the range widened to it); an invalid date changes nothing.
    void setDate(const QDate& day)
    {
        if (day.isValid())
            setValue(day);
    }

protected:
    void stepBy(int steps) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setRangeAndValue(QDate first, QDate last, const QDate& day);
};

// Puts a date into a date editor only when the editor can take it (a valid date within its
// range, and not the lowest value of an editor that shows it as an empty box, which is no date);
// otherwise the editor keeps its date and the user is told `message`. QDateEdit::setDate would
// silently move such a date to the nearest end of the range.
bool SetDateChecked(QDateEdit& edit, const QDate& date, const QString& message = DateEdit::InvalidDateText());

} // namespace platform
