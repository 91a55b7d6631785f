// What a clerk reads when an action fails with an exception nobody caught on the way: the one
// reporter of the event loop shows it in Polish, whether the program, the standard library or
// nothing at all gave its text.
#include "app/Role.h"
#include "app/UserAccounts.h"
#include "data/FieldRules.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/DatasetCatalogue.h"
#include "platform/DbConnection.h"
#include "platform/DbSql.h"
#include "platform/ErrorReport.h"
#include "platform/ScriptedUiService.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <system_error>

using namespace platform;

namespace {

const QString GeneralText = QStringLiteral("Wystąpił nieoczekiwany błąd programu.");

// A sentence a clerk of this office can read: Polish letters or words in it, and none of the English
// words the program's and the library's texts were made of.
::testing::AssertionResult isPolish(const QString& text)
{
    static const QRegularExpression polish(QStringLiteral("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]|\\b(nie|brak)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression englishWord(
        QStringLiteral("\\b(the|not|no|cannot|is|of|in|found|missing|error|failed|dataset|field|row|state|index|bad|"
                       "access|allocation|outside|another|than|writes|attached|service|search|tab)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(polish))
        return ::testing::AssertionFailure() << "nothing Polish in: " << text.toStdString();
    if (const auto match = englishWord.match(text); match.hasMatch())
        return ::testing::AssertionFailure() << "English word \"" << match.captured().toStdString()
                                             << "\" in: " << text.toStdString();
    return ::testing::AssertionSuccess();
}

class ClerkTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = setErrorLogWriter([this](const QString&, const QString& text) { logged << text; });
    }
    void TearDown() override { setErrorLogWriter(previous); }

    // The failure as the user meets it: a click whose handler throws, reported by the application.
    QStringList shownByClick(const std::function<void()>& failure)
    {
        ui.clearRecords();
        logged.clear();
        QPushButton button;
        button.setObjectName(QStringLiteral("bbWykonaj"));
        QObject::connect(&button, &QPushButton::clicked, failure);
        QTest::mouseClick(&button, Qt::LeftButton);
        return ui.messageTexts();
    }

    ScriptedUiService ui;
    ScopedUiService scoped{ui};
    QStringList logged;
    ErrorLogWriter previous;
};

TEST_F(ClerkTextsTest, TheProgramsOwnFailuresAndTheLibrarysAreToldInPolishOnce)
{
    Connection connection;
    Dataset members(connection, DatasetDecl(QStringLiteral("IBTWorkers")));
    DatasetDecl detail(QStringLiteral("IBTWpl"));
    detail.masterName = QStringLiteral("IBTNieMa");
    data::TdmFib fib;

    const struct {
        const char* name;
        std::function<void()> failure;
    } cases[] = {
        {"edit without a current row", [&] { members.edit(); }},
        {"a value outside edit", [&] { members.setValue(QStringLiteral("NAZWISKO"), QStringLiteral("Kowalski")); }},
        {"a new row in a closed dataset", [&] { members.append(); }},
        {"an unknown field", [&] { (void)members.field(QStringLiteral("NIEMA")); }},
        {"an unknown master", [&] { DatasetCatalogue catalogue(connection, {detail}); }},
        {"an unknown dataset of the module", [&] { (void)fib.dataset(QStringLiteral("IBTNieMa")); }},
        {"an unknown statement of the module", [&] { (void)fib.component(QStringLiteral("IBQNieMa")); }},
        {"a field the display rules lack", [] { (void)data::CellValues().value(QStringLiteral("NAZWISKO")); }},
        {"a name that is no SQL identifier", [] { (void)checkedIdentifier(QStringLiteral("T; DROP TABLE X")); }},
        {"a login with a space", [] { (void)app::QuotedAccountName(QStringLiteral("jan kowalski")); }},
        {"a privilege past the list", [] { (void)app::Role().PrivilegeAt(99); }},
        {"no memory", [] { throw std::bad_alloc(); }},
        {"a failed system call", [] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device)); }},
        {"a promise broken", [] { throw std::future_error(std::future_errc::broken_promise); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList shown = shownByClick(c.failure);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(isPolish(shown.front()));
        EXPECT_EQ(logged.size(), 1);
    }
    // The library's own words stay in the log for whoever looks into it.
    shownByClick([] { throw std::bad_optional_access(); });
    EXPECT_EQ(ui.messageTexts(), QStringList{GeneralText});
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.front().contains(QStringLiteral("bad optional access"))) << logged.front().toStdString();
}

TEST_F(ClerkTextsTest, AFailureWithNoTextOfItsOwnGetsTheGeneralMessage)
{
    const struct {
        const char* name;
        std::function<void()> failure;
    } cases[] = {
        {"not an exception", [] { throw 42; }},
        {"an empty text", [] { throw std::runtime_error(""); }},
        {"blanks only", [] { throw std::runtime_error("  \n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownByClick(c.failure), QStringList{GeneralText});
    }
    // A text of its own is shown as it stands, never replaced by the general one.
    EXPECT_EQ(shownByClick([] { throw std::runtime_error("Nie można zapisać pliku: /tmp/a.xlsx"); }),
              QStringList{QStringLiteral("Nie można zapisać pliku: /tmp/a.xlsx")});
}

} // namespace
