// "Dodatkowe informacje o członku" in the composed program: its profession and language dialogs
// open without an error, show the row the command started, and store what was chosen.
#include "tests/program/ComposedProgram.h"

#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "records/RecordDialog.h"
#include "register/TfmMain.h"

#include <QDialog>
#include <QPushButton>

#include <gtest/gtest.h>

using testsupport::ComposedProgram;

namespace {

records::DictionaryBox* box(QDialog& dialog, const char* name)
{
    return dialog.findChild<records::DictionaryBox*>(QString::fromLatin1(name));
}

// Queues a script for the next dialog: reads what its boxes show, chooses codes and presses OK.
void chooseAndConfirm(platform::ScriptedUiService& ui, std::vector<std::pair<const char*, int>> choices,
                      std::map<std::string, QVariant>& shown)
{
    ui.queueDialogScript([choices, &shown](QDialog& dialog) {
        for (const auto& [name, code] : choices) {
            records::DictionaryBox* b = box(dialog, name);
            if (!b) {
                ADD_FAILURE() << dialog.objectName().toStdString() << " has no " << name;
                return int(QDialog::Rejected);
            }
            shown[dialog.objectName().toStdString() + "." + name] = b->code();
            if (code > 0)
                b->setCode(code);
        }
        dialog.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        return dialog.result();
    });
}

} // namespace

TEST(ComposedQuest, ProfessionsAndLanguagesAreShownAndStored)
{
    auto program = ComposedProgram::regional(10);
    program->execLocal({QStringLiteral("DELETE FROM ZAWOD"), QStringLiteral("DELETE FROM JEZYKI")});
    program->show();
    platform::ScriptedUiService& ui = program->ui();
    ui.clearRecords(); // the first login's advice
    data::TdmFib& fib = *data::dmFib();
    const QVariant member = fib[QStringLiteral("IBTWorkers")].value(QStringLiteral("WRK_ID"));
    ASSERT_FALSE(member.isNull());

    std::map<std::string, QVariant> shown;
    bool questShown = false;
    ui.queueDialogScript([&](QDialog& quest) {
        questShown = true;
        // A profession and a language for the member, then the language's level changed.
        chooseAndConfirm(ui, {{"cbZawod", 3}}, shown);
        quest.findChild<QPushButton*>(QStringLiteral("bbZawodAdd"))->click();
        chooseAndConfirm(ui, {{"cbJezyk", 2}, {"cbJezykPoziom", 1}}, shown);
        quest.findChild<QPushButton*>(QStringLiteral("bbJezykAdd"))->click();
        chooseAndConfirm(ui, {{"cbJezyk", 0}, {"cbJezykPoziom", 4}}, shown);
        quest.findChild<QPushButton*>(QStringLiteral("bbJezykEdit"))->click();
        return int(QDialog::Rejected);
    });
    program->main().runCommand(QStringLiteral("tbQuestClick"));
    ASSERT_TRUE(questShown) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(ui.dialogs(), (QStringList{QStringLiteral("fmWorkersQuest"), QStringLiteral("fmZawodAdd"),
                                         QStringLiteral("fmJezykAdd"), QStringLiteral("fmJezykEdit")}));
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();

    // A new row shows no choice; the edited row shows what was stored.
    EXPECT_TRUE(shown["fmZawodAdd.cbZawod"].isNull());
    EXPECT_TRUE(shown["fmJezykAdd.cbJezyk"].isNull());
    EXPECT_EQ(shown["fmJezykEdit.cbJezyk"].toInt(), 2);
    EXPECT_EQ(shown["fmJezykEdit.cbJezykPoziom"].toInt(), 1);

    platform::Transaction& read = fib.ibTrans();
    const platform::SqlParams id{{QStringLiteral("WRK_ID"), member}};
    EXPECT_EQ(read.queryValue(QStringLiteral("select count(*) from zawod where wrk_id = :WRK_ID and zawod = 3"), id).toInt(), 1);
    EXPECT_EQ(read.queryValue(QStringLiteral("select count(*) from jezyki where wrk_id = :WRK_ID and jezyk = 2 and poziom = 4"), id)
                  .toInt(),
              1);
}
