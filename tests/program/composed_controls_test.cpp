// The composed program's controls tell the truth about what the office has: the lists it can
// choose and the fields it has defined.
#include "tests/program/ComposedProgram.h"
#include "tests/support/TestSupport.h"

#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "register/TfmMain.h"

#include <QApplication>
#include <QCheckBox>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using testsupport::ComposedProgram;

// A list made in "Zarządzanie listami" can be chosen in the search panel as soon as the window closes.
TEST(ComposedControls, AListJustMadeCanBeChosenInTheSearchPanel)
{
    auto program = ComposedProgram::regional(20);
    program->show();
    reg::TfmMain& main = program->main();
    platform::ScriptedUiService& ui = program->ui();
    ui.queueDialogScript([&ui](QDialog& lists) {
        ui.queueDialogScript([](QDialog& add) {
            add.findChild<QLineEdit*>(QStringLiteral("edNazwa"))->setText(QStringLiteral("Do wezwań"));
            add.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
            return add.result();
        });
        lists.findChild<QPushButton*>(QStringLiteral("bbUtworz"))->click();
        return int(QDialog::Rejected);
    });
    main.runCommand(QStringLiteral("sbListSearchClick"));
    auto* chooser = main.findChild<QComboBox*>(QStringLiteral("dbcbListSearch"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_GE(chooser->findText(QStringLiteral("Do wezwań")), 0) << ui.messageTexts().join(u'|').toStdString();
}

// "Dodatkowe pola" is offered only once the office has defined a field (one composition a process:
// each case is a test of its own).
void expectAdditionalFieldsOffered(bool defined)
{
    auto program = ComposedProgram::regional(10);
    if (defined)
        program->execLocal({QStringLiteral("INSERT INTO DEFFIELDS (ID, NAME, F_TYPE, F_POSITION) VALUES (1, 'Specjalność', 1, 1)")});
    program->show();
    EXPECT_EQ(program->main().isControlEnabled(QStringLiteral("bbPolaValues")), defined);
}

TEST(ComposedControls, AdditionalFieldsAreNotOfferedWithoutDefinedFields)
{
    expectAdditionalFieldsOffered(false);
}

TEST(ComposedControls, AdditionalFieldsAreOfferedOnceDefined)
{
    expectAdditionalFieldsOffered(true);
}

// "Użyj" on the member card fills the journal address on its first press for a member who has none,
// whatever pages of the main window were shown before.
TEST(ComposedControls, UseFillsTheJournalAddressOnTheFirstPress)
{
    auto program = ComposedProgram::regional(20);
    program->execLocal({QStringLiteral("DELETE FROM CADR")});
    program->show();
    data::TdmFib& fib = *data::dmFib();
    QString registered, journal;
    bool shown = false;
    program->ui().queueDialogScript([&](QDialog& card) {
        shown = true;
        QApplication::processEvents(); // as the card's own event loop runs before a click
        EXPECT_TRUE(card.findChild<QCheckBox*>(QStringLiteral("cbCopyToCAdr"))->isChecked());
        card.findChild<QPushButton*>(QStringLiteral("bbDK"))->click();
        registered = fib[QStringLiteral("IBTDAdr")].text(QStringLiteral("KOD"));
        journal = fib[QStringLiteral("IBTCAdr")].text(QStringLiteral("KOD"));
        card.findChild<QPushButton*>(QStringLiteral("bbCancel"))->click();
        return int(QDialog::Rejected);
    });
    program->main().runCommand(QStringLiteral("tbEditClick"));
    ASSERT_TRUE(shown) << program->ui().messageTexts().join(u'|').toStdString();
    EXPECT_FALSE(registered.isEmpty());
    EXPECT_EQ(journal, registered);
}
