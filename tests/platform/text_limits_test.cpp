// A memo with a limit keeps the text it holds: a key typed into a full memo is refused, of a paste only
// what fits goes in at the cursor, and the refusal beeps.
#include "platform/ScriptedUiService.h"
#include "platform/TextLimits.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::StringLiterals;

namespace {

template <class Memo>
void checkMemo()
{
    struct Case {
        const char* what;
        QString before;
        int cursor;
        QString typed; // typed key by key; empty: `pasted` is pasted
        QString pasted;
        QString after;
        bool beeped;
    };
    const Case cases[] = {
        {"a key in the middle of a full memo", u"KONIEC"_s, 2, u"x"_s, {}, u"KONIEC"_s, true},
        {"a key at the end of a full memo", u"KONIEC"_s, 6, u"x"_s, {}, u"KONIEC"_s, true},
        {"keys past the room left", u"KONI"_s, 1, u"abc"_s, {}, u"KabONI"_s, true},
        {"a new line in a full memo", u"KONIEC"_s, 3, u"\r"_s, {}, u"KONIEC"_s, true},
        {"keys that fit", u"KON"_s, 3, u"IEC"_s, {}, u"KONIEC"_s, false},
        {"a paste longer than the room", u"KOEC"_s, 2, {}, u"NIxyz"_s, u"KONIEC"_s, true},
        {"a paste into a full memo", u"KONIEC"_s, 0, {}, u"abc"_s, u"KONIEC"_s, true},
        {"a paste that fits", u"KOC"_s, 2, {}, u"NIE"_s, u"KONIEC"_s, false},
        // A character beyond the basic plane takes two places: it goes in whole or not at all.
        {"a paste of such characters into one free place", u"KONIE"_s, 5, {}, u"\U0001F642"_s, u"KONIE"_s, true},
        {"a paste whose last character only half fits", u"KONI"_s, 4, {}, u"E\U0001F642x"_s, u"KONIE"_s, true},
        {"a paste of such characters that fits", u"KONI"_s, 2, {}, u"\U0001F642"_s, u"KO\U0001F642NI"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedUiService ui;
        platform::ScopedUiService installed(ui);
        QWidget window;
        auto* memo = new Memo(&window);
        platform::LimitPlainTextLength(memo, 6);
        memo->setPlainText(c.before);
        QString announced;
        QObject::connect(memo, &Memo::textChanged, memo, [&] { announced = memo->toPlainText(); });
        window.show();
        QApplication::setActiveWindow(&window);
        memo->setFocus();
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(c.cursor);
        memo->setTextCursor(cursor);
        if (!c.typed.isEmpty()) {
            for (QChar ch : c.typed)
                ch == u'\r' ? QTest::keyClick(memo, Qt::Key_Return) : QTest::keyClicks(memo, QString(ch));
        } else {
            QApplication::clipboard()->setText(c.pasted);
            QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(memo->toPlainText(), c.after);
        if (!announced.isNull()) {
            EXPECT_EQ(announced, c.after) << "the last change announced is the text kept";
        }
        EXPECT_EQ(ui.beeps() > 0, c.beeped);
    }
}

} // namespace

TEST(TextLimits, FullMemoRefusesTheKeyAndThePastesExcess)
{
    checkMemo<QPlainTextEdit>();
    checkMemo<QTextEdit>();
}

TEST(TextLimits, TextSetWholeLongerThanTheLimitKeepsItsBeginning)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService installed(ui);
    QPlainTextEdit memo;
    platform::LimitPlainTextLength(&memo, 4);
    memo.setPlainText(u"ABCDEF"_s);
    EXPECT_EQ(memo.toPlainText(), u"ABCD"_s);
    memo.setPlainText(u"ABC\U0001F642"_s);
    EXPECT_EQ(memo.toPlainText(), u"ABC"_s) << "no half of a character is kept";
}

// A line edit's maximum length never cuts a character beyond the basic plane in two: typed or pasted
// into the last free place, it stays out whole, and the edit announces the text it keeps.
TEST(TextLimits, LineEditKeepsACharacterBeyondTheBasicPlaneWhole)
{
    platform::KeepLineEditCharactersWhole();
    const QString smile = u"\U0001F642"_s;
    for (const bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        platform::ScriptedUiService ui;
        platform::ScopedUiService installed(ui);
        QLineEdit edit;
        edit.setMaxLength(6);
        edit.setText(u"KONIE"_s);
        QString announced;
        QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&](const QString& text) { announced = text; });
        edit.show();
        QApplication::setActiveWindow(&edit);
        edit.setFocus();
        edit.setCursorPosition(2);
        if (pasted) {
            QApplication::clipboard()->setText(smile + u"x"_s);
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, smile, Qt::NoModifier);
        }
        EXPECT_EQ(edit.text(), u"KONIE"_s);
        EXPECT_EQ(announced, u"KONIE"_s);
        EXPECT_EQ(edit.cursorPosition(), 2);
        EXPECT_GT(ui.beeps(), 0);
        // With room for it, it goes in.
        edit.setMaxLength(7);
        edit.setCursorPosition(2);
        QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, smile, Qt::NoModifier);
        EXPECT_EQ(edit.text(), u"KO"_s + smile + u"NIE"_s);
    }
}
