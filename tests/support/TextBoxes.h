#pragma once

// A window's text boxes against the columns they fill.
#include "platform/DbConnection.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTest>

namespace testsupport {

// The characters a text column of a Firebird table holds, from its schema (parameters :T table, :C column).
inline const QString TextColumnWidthSql = QStringLiteral(
    "SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
    "WHERE RF.RDB$RELATION_NAME = :T AND RF.RDB$FIELD_NAME = :C");

// Types a text of digits one character longer than `width` into a text box (a line edit, the edit of
// an editable combo box, a memo) as the clerk does, and answers what the box then holds. Digits, so
// that a PESEL or a postcode box takes them too. A memo takes the text at once.
inline QString typeOneTooMany(QWidget* box, int width)
{
    const QString tooLong(width + 1, u'7');
    if (auto* memo = qobject_cast<QPlainTextEdit*>(box)) {
        memo->setPlainText(tooLong);
        return memo->toPlainText();
    }
    auto* combo = qobject_cast<QComboBox*>(box);
    QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(box);
    if (!edit)
        return QString();
    edit->selectAll();
    QTest::keyClicks(edit, tooLong);
    return edit->text();
}

// Types `keys` at the end of what a text box (a line edit or an editable combo box's edit) shows, as
// the clerk who completes or corrects a stored value does; a backspace among them deletes the last
// character.
inline void typeAtEnd(QWidget* box, const QString& keys)
{
    auto* combo = qobject_cast<QComboBox*>(box);
    QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(box);
    if (!edit)
        return;
    edit->end(false);
    for (const QChar key : keys) {
        if (key == u'\b')
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, QString(key));
    }
}

// The first column of the first row of a select as another desk reads it: through a connection of
// its own to the database `desk` works on.
inline QVariant readAtAnotherDesk(const platform::Connection& desk, const QString& sql)
{
    platform::Connection other(QStringLiteral("anotherDesk"));
    other.params() = desk.params();
    other.open();
    const QVariant value = other.queryValue(sql);
    other.close();
    return value;
}

} // namespace testsupport
