#pragma once

// The texts a clerk types into an amount box, and the amount each means: every amount box of the
// program reads them alike.
#include "platform/Money.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <optional>
#include <vector>

namespace testsupport {

struct TypedAmountCase {
    QString typed;
    std::optional<platform::Money> meant; // nothing: no amount
    bool tooLarge = false;
    bool pasted = false;
};

inline std::vector<TypedAmountCase> TypedAmountCases()
{
    using platform::Money;
    const auto zl = [](const char* text) { return Money::parse(QString::fromLatin1(text)); };
    return {
        {QStringLiteral("120,50"), zl("120.50")},
        {QStringLiteral("120.50"), zl("120.50")},
        {QStringLiteral("1 234,56"), zl("1234.56")},
        {QStringLiteral("1\u00A0234,56"), zl("1234.56")},
        {QStringLiteral("1.234,56"), zl("1234.56")},
        {QStringLiteral("1.234"), zl("1234")},
        {QStringLiteral("50.000"), zl("50000")},
        {QStringLiteral("\u22120,01"), zl("-0.01")},
        {QStringLiteral("-0,01"), zl("-0.01")},
        {QStringLiteral("0"), zl("0")},
        {QString(), std::nullopt},
        {QStringLiteral("12,345"), std::nullopt},
        {QStringLiteral("99 999 999 999 999,99"), zl("99999999999999.99")},
        {QStringLiteral("100 000 000 000 000,00"), std::nullopt, true},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("120,50 zł"), zl("120.50"), false, true},
    };
}

// Puts the text into the box as the clerk does: emptied, then typed key by key or pasted.
inline void TypeAmount(QLineEdit& box, const TypedAmountCase& c)
{
    box.setFocus();
    box.selectAll();
    QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_Delete, QString(), Qt::NoModifier);
    if (c.pasted) {
        QApplication::clipboard()->setText(c.typed);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    } else {
        // Keys beyond ASCII (a no-break space, the typographic minus) come as their text alone.
        for (QChar ch : c.typed) {
            if (ch.unicode() < 128)
                QTest::keyClick(&box, ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
}

} // namespace testsupport
