// The program as main() puts it together, driven through its main window.
#include "tests/program/ComposedProgram.h"

#include "register/TfmMain.h"

#include <QAbstractItemModel>
#include <QTableView>

#include <gtest/gtest.h>

using testsupport::ComposedProgram;

TEST(ComposedProgram, RegionalFirstShowLogsInAndListsTheRegister)
{
    auto program = ComposedProgram::regional(60);
    program->show();
    reg::TfmMain& main = program->main();
    EXPECT_TRUE(main.windowTitle().startsWith(QStringLiteral("VOSTRIN  ["))) << main.windowTitle().toStdString();
    ASSERT_NE(main.dbgMain->model(), nullptr);
    EXPECT_GT(main.dbgMain->model()->rowCount(), 0);
    EXPECT_FALSE(program->ui().messageTexts().contains(QStringLiteral("Błąd odczytu bazy danych!")))
        << program->ui().messageTexts().join(u'|').toStdString();
}
