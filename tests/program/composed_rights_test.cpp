// A clerk's rights in the composed program: every door to an area's writes (a button, a key on a
// grid, a menu item, the operations tab, a group command, another window's buttons) follows the
// area's edit privilege. A clerk whose role views everything and edits nothing is offered none of
// them, or is told "Brak stosownych uprawnień!" where a key reaches one, and nothing is stored; the
// all-rights login is offered the same doors, and they write.
#include "tests/program/ComposedProgram.h"

#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "register/TfmMain.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using testsupport::ComposedProgram;
using testsupport::ProgramDatabase;
using testsupport::selectMember;
using testsupport::settle;
using testsupport::showTab;

namespace {

const QString NoRights = QStringLiteral("Brak stosownych uprawnień!");

platform::Dataset& local(const char* name)
{
    return (*data::dmFib())[QString::fromLatin1(name)];
}

int listedRows(const reg::TfmMain& main)
{
    QAbstractItemModel* model = main.dbgMain->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    return model->rowCount();
}

// Makes current the first listed member the condition (over WORKERS w) holds for; false when none.
bool selectMemberWhere(ComposedProgram& program, ProgramDatabase& db, const QString& condition)
{
    reg::TfmMain& main = program.main();
    for (int row = 0; row < listedRows(main); ++row) {
        selectMember(main, row);
        const QString wrk = local("IBTWorkers").value(QStringLiteral("WRK_ID")).toString();
        if (db.count(QStringLiteral("select count(*) from workers w where w.wrk_id = %1 and %2").arg(wrk, condition)) > 0)
            return true;
    }
    return false;
}

// Presses a key on a grid as a clerk does, the grid having the focus in the active window.
void pressKey(reg::TfmMain& main, const char* gridName, Qt::Key key)
{
    auto* grid = main.findChild<QTableView*>(QString::fromLatin1(gridName));
    ASSERT_NE(grid, nullptr) << gridName;
    QApplication::setActiveWindow(&main);
    grid->setFocus();
    settle();
    QTest::keyClick(grid, key);
    settle();
}

// What a door gave: whether it was offered (its control enabled), the windows it opened, the messages.
struct Outcome {
    bool offered = false;
    QStringList dialogs;
    QStringList messages;
};

// A door to a write: where the clerk finds it and how he tries it.
struct DoorCase {
    const char* door;    // what the clerk uses
    const char* setUp;   // the member it needs (a condition over WORKERS w), empty: the list's first
    const char* tab;     // the detail tab shown first, empty: none
    std::function<Outcome(ComposedProgram&)> attempt;
};

Outcome seen(ComposedProgram& program, bool offered)
{
    return {offered, program.ui().dialogs(), program.ui().messageTexts()};
}

// A control of the main window: offered when enabled (and shown); tried by a click when offered.
std::function<Outcome(ComposedProgram&)> control(const char* name)
{
    return [name](ComposedProgram& program) {
        const QString n = QString::fromLatin1(name);
        return seen(program, program.main().isControlEnabled(n) && program.main().isControlShown(n));
    };
}

// A key on a grid: "offered" when it reached its window.
std::function<Outcome(ComposedProgram&)> key(const char* grid, const char* window)
{
    return [grid, window](ComposedProgram& program) {
        pressKey(program.main(), grid, Qt::Key_Insert);
        return seen(program, program.ui().dialogs().contains(QString::fromLatin1(window)));
    };
}

// The statement window opened from the operations tab: offered when its writing commands are.
Outcome statementWindow(ComposedProgram& program)
{
    QStringList enabled;
    QString deleteKey = QStringLiteral("<not pressed>");
    program.ui().queueDialogScript([&](QDialog& window) {
        for (const char* name : {"bbLoad", "bbCheck", "bbEdit", "bbEditAll", "bbWplAdd"})
            if (auto* b = window.findChild<QPushButton*>(QString::fromLatin1(name)); b && b->isEnabled())
                enabled << QString::fromLatin1(name);
        // The Delete key on the lines, where they may not be deleted.
        if (auto* lines = window.findChild<QTableView*>(QStringLiteral("dbgBank")); lines && enabled.isEmpty()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(lines, &press);
            deleteKey = program.ui().lastMessage();
        }
        return int(QDialog::Rejected);
    });
    auto* open = program.main().findChild<QPushButton*>(QStringLiteral("bbWczytajWyciag"));
    open->click();
    settle();
    Outcome o = seen(program, enabled.size() == 5);
    EXPECT_TRUE(o.dialogs.contains(QStringLiteral("fmWplBank"))) << "the window opens for viewing";
    EXPECT_TRUE(enabled.isEmpty() || enabled.size() == 5) << enabled.join(u',').toStdString();
    if (!o.offered) {
        EXPECT_EQ(deleteKey, NoRights);
    }
    return o;
}

// "Zatwierdź" on a stored list operation of a kind: offered when its "Wykonaj" is.
std::function<Outcome(ComposedProgram&)> listOperation(const char* name)
{
    return [name](ComposedProgram& program) {
        reg::TfmMain& main = program.main();
        auto* operations = main.findChild<QComboBox*>(QStringLiteral("dbcbListyOperacji"));
        operations->setCurrentIndex(operations->findText(QString::fromUtf8(name)));
        bool exec = false;
        program.ui().queueDialogScript([&exec](QDialog& dialog) {
            exec = dialog.findChild<QPushButton*>(QStringLiteral("bbExec"))->isEnabled();
            return int(QDialog::Rejected);
        });
        main.findChild<QPushButton*>(QStringLiteral("bbOperacjaCommit"))->click();
        settle();
        EXPECT_TRUE(program.ui().dialogs().contains(QStringLiteral("fmListaOpAdd"))) << name;
        return seen(program, exec);
    };
}

// Statements run as SYSDBA before the program starts: a member's account written with blanks, a
// struck-off member with his suspension in force, a stored admission and resumption offered to
// every user, and a field of the office's own.
const QStringList Preparation = {
    "update workers set konto_ok = '12 3456 7890' where wrk_id = (select min(wrk_id) from workers)",
    "update workers set stan = 5 where wrk_id = (select max(wrk_id) from workers)",
    "insert into zawiesz (id, wrk_id, rodzaj, data_od, data_do, valid) select coalesce(max(id), 0) + 1, "
    "(select max(wrk_id) from workers), 5, current_date, timestamp '2002-12-31', '1' from zawiesz",
    "insert into zdef_listy (id, nazwa, username, operacja, uchwala, data_uchwaly, data_prezydium, data_od) values "
    "(gen_id(id_zdef_listy, 1), 'Przyjęcie testowe', 'sysdba', 2, 'U/1', current_date, current_date, current_date)",
    "insert into zdef_listy (id, nazwa, username, operacja, uchwala, data_uchwaly, data_prezydium, data_od) values "
    "(gen_id(id_zdef_listy, 1), 'Wznowienie testowe', 'sysdba', 4, 'U/2', current_date, current_date, current_date)",
    "insert into deffields (id, name, f_type, f_position) values (901, 'Specjalność', 1, 1)",
};

// Every view privilege and no edit privilege.
const QStringList ViewOnly = {"DANE_R", "WPLATY_R", "UBEZP_R", "SZKOL_R", "SZKOL_BAZA_R", "ZAWIESZ_R", "UPRAW_R",
                              "KORESP_R", "ZASW_R", "CZAS_R", "ZAPOMOGI_R", "LISTYWYS_R"};

// What the doors could have written.
QStringList storedRows(ProgramDatabase& db)
{
    return db.rows(QStringLiteral(
        "select (select count(*) from wplaty), (select count(*) from workers), (select count(*) from czas), "
        "(select count(*) from szkol), (select count(*) from zawiesz), (select count(*) from zasw), "
        "(select count(*) from locallimits where grupa is not null), "
        "(select count(*) from workers where konto_ok containing ' '), (select count(*) from wpl_bank), "
        "(select count(*) from deffields_values) from rdb$database"));
}

} // namespace

TEST(ComposedRights, EveryDoorToAWriteFollowsTheAreasEditRights)
{
    const std::vector<DoorCase> doors = {
        // payments (WPLATY_E)
        {"Insert w Wpłaty", "", "tsWplaty", key("dbgWplaty", "fmWplAdd")},
        {"Insert w Wpłaty - bufory", "", "tsWplatyBufory", key("dbgWplatyBufory", "fmWplAdd")},
        {"Zwrot do bufora", "", "tsWplaty", control("bbZwrotBufor")},
        {"Edycja bufora", "", "tsWplatyBufory", control("BitBtn1")},
        {"Wczytaj wpłaty", "", "", statementWindow},
        // a struck-off member's debt (ZAWIESZ_E and WPLATY_E)
        {"Pobierz dług", "w.stan >= 5 and w.stan < 9", "tsZawieszenia", control("bbDlug")},
        // member data (DANE_R and DANE_E)
        {"Dodaj osobę", "", "", control("bbDodajOsobe")},
        {"Dodaj transgr.", "", "", control("bbDodajTransgr")},
        {"Usuń spacje z numerów kont", "", "", control("mmiTrimKonta")},
        {"Grupowa zmiana grupy", "", "", control("tbGrupa")},
        {"Dodatkowe pola", "", "tsDaneCzlonka", control("bbPolaValues")},
        {"Wykonaj: przyjęcie", "", "", listOperation("Przyjęcie testowe")},
        {"Wykonaj: wznowienie", "", "", listOperation("Wznowienie testowe")},
        // journals (CZAS) and trainings (SZKOL)
        {"Dodaj czasopismo dla wybranych", "", "", control("tbSubskrAddAll")},
        {"Usuń czasopismo wybranym", "", "", control("tbSubskrDelAll")},
        {"Czasopisma: Dodawanie", "", "tsCzas", control("bbSubskrAdd")},
        {"Czasopisma: Usuwanie", "", "tsCzas", control("bbSubskrDel")},
        {"Dodaj wszystkich do szkolenia", "", "", control("tbSzkolAddAll")},
        // suspensions (ZAWIESZ_E), after a move in their grid
        {"Zawieszenia: Edycja", "exists (select * from zawiesz z where z.wrk_id = w.wrk_id and z.valid = '1')",
         "tsZawieszenia",
         [](ComposedProgram& program) {
             // A move onto a suspension in force, which its record buttons may change.
             auto* grid = program.main().findChild<QTableView*>(QStringLiteral("dbgZawiesz"));
             for (int row = 0; row < grid->model()->rowCount(); ++row) {
                 grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0),
                                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                 settle();
                 const QString valid = local("IBTZawiesz").text(QStringLiteral("VALID"));
                 if (valid.isEmpty() || valid == QLatin1String("1"))
                     break;
             }
             return control("bbZawieszEdit")(program);
         }},
        // certificates (ZASW)
        {"Zaświadczenia: Uzupełnij dane", "", "tsZasw", control("bbZaswFill")},
        {"Zaświadczenia: Edycja", "", "tsZasw", control("bbZaswEdit")},
        {"Zaświadczenia: Usuwanie", "", "tsZasw", control("bbZaswDel")},
    };
    // The same writes run by any other door (another window's button, a key): refused with the message.
    const char* const commands[] = {
        "bbWplAddClick", "bbZwrotBuforClick", "BitBtn1Click", "bbDlugClick", "bbDodajOsobeClick", "bbDodajTransgrClick",
        "mmiTrimKontaClick", "tbGrupaClick", "tbSubskrAddAllClick", "tbSubskrDelAllClick", "bbSubskrAddClick",
        "bbSubskrDelClick", "tbSzkolAddAllClick", "bbZawieszEditClick", "bbZawieszCancelClick", "bbZaswFillClick",
        "bbZaswEditClick", "bbZaswDelClick", "bbPolaValuesClick",
    };

    for (const bool mayEdit : {false, true}) {
        SCOPED_TRACE(mayEdit ? "all rights" : "view only");
        auto program = ComposedProgram::regional(40);
        program->execLocal(Preparation);
        if (!mayEdit)
            program->loginAsLocalUser(QStringLiteral("ANNA"), QStringLiteral("PRACOWNIK"), ViewOnly);
        program->show();
        reg::TfmMain& main = program->main();
        ASSERT_EQ(main.role.RoleId, mayEdit ? QStringLiteral("sysdba") : QStringLiteral("PRACOWNIK"))
            << program->ui().messageTexts().join(u'|').toStdString();
        ProgramDatabase db(*program);
        const QStringList before = storedRows(db);
        // The struck-off members listed too.
        auto* struckOff = main.findChild<QCheckBox*>(QStringLiteral("cbFiSkresleni"));
        ASSERT_NE(struckOff, nullptr);
        if (!struckOff->isChecked())
            struckOff->click();
        settle();

        for (const DoorCase& door : doors) {
            SCOPED_TRACE(door.door);
            const QString condition = QString::fromUtf8(door.setUp);
            if (condition.isEmpty())
                selectMember(main, 0);
            else
                ASSERT_TRUE(selectMemberWhere(*program, db, condition)) << "no member for " << door.door;
            if (door.tab[0] != '\0')
                showTab(main, door.tab);
            program->ui().clearRecords();
            const Outcome o = door.attempt(*program);
            EXPECT_EQ(o.offered, mayEdit);
            if (mayEdit)
                continue;
            // Refused: no window but the two that open for viewing; a key tells the clerk why.
            for (const QString& dialog : o.dialogs) {
                EXPECT_TRUE(dialog == QLatin1String("fmWplBank") || dialog == QLatin1String("fmListaOpAdd"))
                    << dialog.toStdString();
            }
            if (QString::fromUtf8(door.door).startsWith(QStringLiteral("Insert"))) {
                EXPECT_EQ(o.messages, QStringList{NoRights});
            }
            if (QString::fromLatin1(door.tab) == QLatin1String("tsZawieszenia")) {
                EXPECT_FALSE(main.isControlShown(QStringLiteral("bbDlug")));
            }
        }

        if (!mayEdit) {
            selectMember(main, 0);
            for (const char* command : commands) {
                program->ui().clearRecords();
                EXPECT_FALSE(main.runCommand(QString::fromLatin1(command))) << command;
                EXPECT_EQ(program->ui().messageTexts(), QStringList{NoRights}) << command;
                EXPECT_TRUE(program->ui().dialogs().isEmpty()) << command;
            }
            EXPECT_EQ(storedRows(db), before);
            continue;
        }

        // The all-rights login writes through the same doors: a payment by the Insert key, the
        // accounts without their blanks.
        selectMember(main, 0);
        showTab(main, "tsWplaty");
        program->ui().queueDialogScript([](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("edKwota"))->setText(QStringLiteral("11"));
            dialog.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
            return dialog.result();
        });
        const int payments = db.count(QStringLiteral("select count(*) from wplaty"));
        pressKey(main, "dbgWplaty", Qt::Key_Insert);
        EXPECT_EQ(db.count(QStringLiteral("select count(*) from wplaty")), payments + 1)
            << program->ui().messageTexts().join(u'|').toStdString();
        ASSERT_GT(db.count(QStringLiteral("select count(*) from workers where konto_ok containing ' '")), 0);
        main.commandAction(QStringLiteral("mmiTrimKonta"))->trigger();
        settle();
        EXPECT_EQ(db.count(QStringLiteral("select count(*) from workers where konto_ok containing ' '")), 0);
    }
}
