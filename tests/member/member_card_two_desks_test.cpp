// Two desks on one register: the member card of the composed program saved while a second
// connection, another desk, commits to the same members. A retried save keeps what the other desk
// stored and writes only what this clerk changed; a row both desks began is stored once; a member
// removed at the other desk is told, and nothing is written.
#include "tests/program/ComposedProgram.h"

#include "data/TdmFib.h"
#include "member/MemberCardSave.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "register/TfmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>

using testsupport::ComposedProgram;
using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

// The ordinary members whose cards are complete.
const QString CompleteMembers =
    u"FROM WORKERS w JOIN DADR d ON d.WRK_ID = w.WRK_ID JOIN KADR k ON k.WRK_ID = w.WRK_ID "
    "JOIN CADR c ON c.WRK_ID = w.WRK_ID WHERE w.TRANSGR = 0 AND d.KOD > '' AND d.POCZTA > '' AND k.KOD > '' AND "
    "k.POCZTA > '' AND c.KOD > '' AND c.POCZTA > '' AND w.IMIONA > '' AND w.NAZWISKO > '' AND w.OBYWATELSTWO > ''"_s;
const QString LastComplete = u"SELECT MAX(w.WRK_ID) "_s + CompleteMembers;
const QString FirstComplete = u"SELECT MIN(w.WRK_ID) "_s + CompleteMembers;

template <class T>
T* child(QDialog& d, const char* name)
{
    T* w = d.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Types into a box as the clerk does.
void type(QDialog& d, const char* name, const QString& text)
{
    if (auto* e = child<QLineEdit>(d, name)) {
        e->setText(text);
        emit e->textEdited(e->text());
    }
}

void typeMemo(QDialog& d, const char* name, const QString& text)
{
    if (auto* e = child<QPlainTextEdit>(d, name))
        e->setPlainText(text);
}

void typeTown(QDialog& d, const char* name, const QString& text)
{
    if (auto* e = child<QComboBox>(d, name))
        e->setEditText(text);
}

void pressOk(QDialog& d)
{
    if (auto* ok = child<QPushButton>(d, "bbOk"))
        ok->click();
}

class TwoDesks : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = ComposedProgram::regional(20);
        // Two members of the register: the first lacks his registered address and his workplace, the
        // last whose card is complete his workplace.
        program->execLocal({u"DELETE FROM DADR WHERE WRK_ID = (SELECT MIN(WRK_ID) FROM WORKERS WHERE TRANSGR = 0)"_s,
                            u"DELETE FROM PADR WHERE WRK_ID = (SELECT MIN(WRK_ID) FROM WORKERS WHERE TRANSGR = 0)"_s,
                            u"DELETE FROM PADR WHERE WRK_ID = ("_s + LastComplete + u')'});
        program->show();
        fib = data::dmFib();
        ASSERT_NE(fib, nullptr);
    }

    Dataset& members() { return (*fib)[u"IBTWorkers"_s]; }
    QVariant stored(const QString& sql) { return fib->ibdGalmo.queryValue(sql); }

    // Makes the member current in the list's grid, as the clerk's click does.
    void choose(int wrkId)
    {
        ASSERT_TRUE(members().locate(u"WRK_ID"_s, {wrkId}));
        testsupport::selectMember(program->main(), members().currentRow());
        ASSERT_EQ(members().value(u"WRK_ID"_s).toInt(), wrkId);
    }

    // Opens the current member's card through the list's edit command and runs the clerk's work on it.
    void editCard(std::function<void(QDialog&)> clerk)
    {
        program->ui().queueDialogScript([clerk = std::move(clerk)](QDialog& card) {
            QApplication::processEvents();
            clerk(card);
            return card.isVisible() ? int(QDialog::Rejected) : card.result();
        });
        program->main().runCommand(u"tbEditClick"_s);
        testsupport::settle();
    }

    // The other desk commits its statements on a connection of its own.
    void otherDesk(const QStringList& statements) { program->execLocal(statements); }

    std::unique_ptr<ComposedProgram> program;
    data::TdmFib* fib = nullptr;
};

TEST_F(TwoDesks, ARetriedCardKeepsTheOtherDesksWorkAndStoresTheRowsItBeganOnce)
{
    platform::ScriptedUiService& ui = program->ui();
    const QString conflict = QString::fromUtf8(platform::dbtext::conflict);

    // --- A member changed at the other desk while his card is open here: the other desk renames
    // him, suspends him, gives his application date and his registered address, and a new member
    // takes the first place of the list.
    const int first = stored(u"SELECT MIN(WRK_ID) FROM WORKERS WHERE TRANSGR = 0"_s).toInt();
    choose(first);
    const int row = members().currentRow();
    const QString number = members().text(u"NR_IDENT"_s);
    const QString nextRemarks = stored(u"SELECT COALESCE(UWAGI, '') FROM WORKERS WHERE WRK_ID = %1"_s.arg(
                                           stored(u"SELECT MIN(WRK_ID) FROM WORKERS WHERE WRK_ID > %1"_s.arg(first)).toInt()))
                                    .toString();
    bool seen = false;
    editCard([&](QDialog& card) {
        typeMemo(card, "dbmeUwagi", u"Uwaga biurka A"_s);
        type(card, "dbeNRodowe", u"Rodowe A"_s);
        type(card, "dbeDKod", u"99-998"_s);
        typeTown(card, "dbcbDPoczta", u"Radom"_s);
        type(card, "dbeDUlica", u"Klerka 1"_s);
        otherDesk({u"UPDATE WORKERS SET NAZWISKO = 'Zmieniony-B', STAN = 3, NRODOWE = 'Rodowe B', "
                   "DATAWNIOSKU = '2011-02-03' WHERE WRK_ID = %1"_s.arg(first),
                   u"INSERT INTO DADR (WRK_ID, KOD, POCZTA, MIEJSCOWOSC, PANSTWO) VALUES (%1, '99-999', 'Radom', "
                   "'Radom', 130)"_s.arg(first),
                   u"INSERT INTO WORKERS (NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, OBYWATELSTWO, STAN, TRANSGR) "
                   "SELECT LEFT(NR_IDENT, CHAR_LENGTH(NR_IDENT) - 7) || '9999/99', '0', 'Nowy', 'Członek', 'polskie', 1, 0 "
                   "FROM WORKERS WHERE WRK_ID = %1"_s.arg(first)});
        pressOk(card);
        // The conflict is told, the card stays on its member, wherever the list now has him, and
        // shows his row as it now stands with this clerk's changes.
        EXPECT_EQ(ui.lastMessage(), conflict);
        EXPECT_TRUE(card.isVisible());
        EXPECT_EQ(members().value(u"WRK_ID"_s).toInt(), first);
        EXPECT_NE(members().currentRow(), row);
        EXPECT_EQ(child<QLineEdit>(card, "dbeNr")->text(), number);
        EXPECT_EQ(child<QLineEdit>(card, "dbeNazwisko")->text(), u"Zmieniony-B"_s);
        EXPECT_EQ(child<QPlainTextEdit>(card, "dbmeUwagi")->toPlainText(), u"Uwaga biurka A"_s);
        // Changed at both desks: the other desk's value is shown before anything is written.
        EXPECT_EQ(child<QLineEdit>(card, "dbeNRodowe")->text(), u"Rodowe B"_s);
        EXPECT_EQ(child<QLineEdit>(card, "dbeDKod")->text(), u"99-999"_s);
        EXPECT_EQ(child<QLineEdit>(card, "dbeDUlica")->text(), u"Klerka 1"_s);
        EXPECT_EQ(child<QDateEdit>(card, "dtpDataWniosku")->date(), QDate(2011, 2, 3));
        // Having seen it, the clerk keeps his own value.
        type(card, "dbeNRodowe", u"Rodowe A"_s);
        seen = true;
        pressOk(card);
    });
    ASSERT_TRUE(seen) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(ui.messageTexts().count(conflict), 1);
    EXPECT_EQ(stored(u"SELECT NAZWISKO || '|' || STAN || '|' || NRODOWE || '|' || UWAGI || '|' || DATAWNIOSKU "
                     "FROM WORKERS WHERE WRK_ID = %1"_s.arg(first))
                  .toString(),
              u"Zmieniony-B|3|Rodowe A|Uwaga biurka A|2011-02-03 00:00:00.0000"_s);
    EXPECT_EQ(stored(u"SELECT COUNT(*) || '|' || MAX(KOD) || '|' || MAX(ULICA) FROM DADR WHERE WRK_ID = %1"_s.arg(first))
                  .toString(),
              u"1|99-999|Klerka 1"_s);
    // The member who took his place in the list is untouched.
    EXPECT_EQ(stored(u"SELECT COUNT(*) FROM WORKERS WHERE UWAGI = 'Uwaga biurka A'"_s).toInt(), 1);
    EXPECT_EQ(stored(u"SELECT COALESCE(UWAGI, '') FROM WORKERS WHERE WRK_ID = (SELECT MIN(WRK_ID) FROM WORKERS WHERE "
                     "WRK_ID > %1)"_s.arg(first))
                  .toString(),
              nextRemarks);

    // --- A workplace both desks began: the rest of the card is saved, the card stays on the
    // workplace with the other desk's row and what this clerk added to it, and the next OK stores
    // that row once. The card opens on the member's row as it stands, not as the list read it.
    ui.clearRecords();
    const int last = stored(LastComplete).toInt();
    choose(last);
    otherDesk({u"UPDATE WORKERS SET NRODOWE = 'Przed otwarciem' WHERE WRK_ID = %1"_s.arg(last)});
    bool saved = false;
    editCard([&](QDialog& card) {
        EXPECT_EQ(child<QLineEdit>(card, "dbeNRodowe")->text(), u"Przed otwarciem"_s);
        typeMemo(card, "dbmeUwagi", u"Uwaga o pracy"_s);
        typeMemo(card, "dbmePNazwa", u"Biuro A"_s);
        type(card, "dbePTel1", u"111 222 333"_s);
        otherDesk({u"INSERT INTO PADR (WRK_ID, NAZWA, KOD, ULICA) VALUES (%1, 'Firma B', ' ', ' ')"_s.arg(last)});
        pressOk(card);
        EXPECT_TRUE(card.isVisible());
        EXPECT_EQ(child<QTabWidget>(card, "pcAdr")->currentWidget()->objectName(), u"tsPAdr"_s);
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(member::WorkplaceNotSavedText) + conflict);
        EXPECT_EQ(stored(u"SELECT UWAGI || '|' || NRODOWE FROM WORKERS WHERE WRK_ID = %1"_s.arg(last)).toString(),
                  u"Uwaga o pracy|Przed otwarciem"_s);
        EXPECT_EQ(child<QPlainTextEdit>(card, "dbmePNazwa")->toPlainText(), u"Firma B"_s);
        EXPECT_EQ(child<QLineEdit>(card, "dbePTel1")->text(), u"111 222 333"_s);
        pressOk(card);
        saved = !card.isVisible() && card.result() == QDialog::Accepted;
    });
    EXPECT_TRUE(saved) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(ui.messageTexts().size(), 1);
    EXPECT_EQ(stored(u"SELECT UWAGI || '|' || NRODOWE FROM WORKERS WHERE WRK_ID = %1"_s.arg(last)).toString(),
              u"Uwaga o pracy|Przed otwarciem"_s);
    EXPECT_EQ(stored(u"SELECT COUNT(*) || '|' || MAX(NAZWA) || '|' || MAX(TELEFON1) FROM PADR WHERE WRK_ID = %1"_s.arg(last))
                  .toString(),
              u"1|Firma B|111 222 333"_s);

    // --- A member the other desk removed while his card is open: the card says so, closes, and
    // writes nothing over the member who now holds his place in the list.
    ui.clearRecords();
    choose(last);
    bool closed = false;
    editCard([&](QDialog& card) {
        typeMemo(card, "dbmeUwagi", u"Uwaga o usuniętym"_s);
        otherDesk({u"DELETE FROM WORKERS WHERE WRK_ID = %1"_s.arg(last)});
        pressOk(card);
        closed = !card.isVisible() && card.result() == QDialog::Rejected;
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(ui.messageTexts(), QStringList{QString::fromUtf8(member::MemberGoneText)});
    EXPECT_EQ(stored(u"SELECT COUNT(*) FROM WORKERS WHERE WRK_ID = %1 OR UWAGI = 'Uwaga o usuniętym'"_s.arg(last)).toInt(), 0);
}

// The workplace fails alone: another desk changed it, or a rule of the database refuses it. The
// rest of the card is stored, the clerk is told why, stays on the workplace with his values, and the
// next OK writes the workplace only.
TEST_F(TwoDesks, AFailingWorkplaceIsToldAndTheNextOkWritesItAlone)
{
    platform::ScriptedUiService& ui = program->ui();
    const QString notSaved = QString::fromUtf8(member::WorkplaceNotSavedText);
    const int member = stored(FirstComplete).toInt();
    otherDesk({u"UPDATE OR INSERT INTO PADR (WRK_ID, NAZWA, KOD, ULICA, NIP, TELEFON1) VALUES (%1, 'Firma', ' ', ' ', "
               "'1111111111', '555') MATCHING (WRK_ID)"_s.arg(member),
               u"CREATE EXCEPTION CARD_TEST_REFUSAL 'odmowa zakladu pracy'"_s,
               u"CREATE TRIGGER CARD_TEST_PADR FOR PADR BEFORE UPDATE AS BEGIN "
               "IF (NEW.NAZWA STARTING WITH 'Zakazana') THEN EXCEPTION CARD_TEST_REFUSAL; END"_s});
    const QString workplace = u"SELECT NAZWA || '|' || NIP || '|' || TELEFON1 FROM PADR WHERE WRK_ID = %1"_s.arg(member);
    const QString remarks = u"SELECT UWAGI FROM WORKERS WHERE WRK_ID = %1"_s.arg(member);
    auto onWorkplace = [](QDialog& card) {
        return card.isVisible() && child<QTabWidget>(card, "pcAdr")->currentWidget()->objectName() == u"tsPAdr";
    };

    // --- Another desk changes the workplace while the card is open.
    ui.clearRecords();
    choose(member);
    bool saved = false;
    editCard([&](QDialog& card) {
        typeMemo(card, "dbmeUwagi", u"Uwaga A"_s);
        typeMemo(card, "dbmePNazwa", u"Biuro A"_s);
        type(card, "dbePTel1", u"777"_s);
        otherDesk({u"UPDATE PADR SET NAZWA = 'Firma B', NIP = '2222222222' WHERE WRK_ID = %1"_s.arg(member)});
        pressOk(card);
        EXPECT_TRUE(onWorkplace(card));
        EXPECT_EQ(ui.lastMessage(), notSaved + QString::fromUtf8(platform::dbtext::conflict));
        EXPECT_EQ(stored(remarks).toString(), u"Uwaga A"_s);
        EXPECT_EQ(stored(workplace).toString(), u"Firma B|2222222222|555"_s);
        // The other desk's row, with this clerk's change where that desk left the field alone;
        // the name both changed shows the other desk's.
        EXPECT_EQ(child<QPlainTextEdit>(card, "dbmePNazwa")->toPlainText(), u"Firma B"_s);
        EXPECT_EQ(child<QLineEdit>(card, "dbePNip")->text(), u"2222222222"_s);
        EXPECT_EQ(child<QLineEdit>(card, "dbePTel1")->text(), u"777"_s);
        // Having seen it, the clerk keeps his name; the remark another desk writes meanwhile stays.
        otherDesk({u"UPDATE WORKERS SET UWAGI = 'Uwaga B' WHERE WRK_ID = %1"_s.arg(member)});
        typeMemo(card, "dbmePNazwa", u"Biuro A"_s);
        pressOk(card);
        saved = !card.isVisible() && card.result() == QDialog::Accepted;
    });
    EXPECT_TRUE(saved) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(ui.messageTexts().size(), 1) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(stored(workplace).toString(), u"Biuro A|2222222222|777"_s);
    EXPECT_EQ(stored(remarks).toString(), u"Uwaga B"_s);

    // --- A rule of the database refuses the workplace: its own reason is told.
    ui.clearRecords();
    choose(member);
    saved = false;
    editCard([&](QDialog& card) {
        type(card, "dbeNRodowe", u"Rodowe A"_s);
        typeMemo(card, "dbmePNazwa", u"Zakazana firma"_s);
        pressOk(card);
        EXPECT_TRUE(onWorkplace(card));
        EXPECT_TRUE(ui.lastMessage().startsWith(notSaved)) << ui.lastMessage().toStdString();
        EXPECT_TRUE(ui.lastMessage().contains(u"odmowa zakladu pracy"_s)) << ui.lastMessage().toStdString();
        EXPECT_EQ(stored(u"SELECT NRODOWE FROM WORKERS WHERE WRK_ID = %1"_s.arg(member)).toString(), u"Rodowe A"_s);
        EXPECT_EQ(stored(workplace).toString(), u"Biuro A|2222222222|777"_s);
        EXPECT_EQ(child<QPlainTextEdit>(card, "dbmePNazwa")->toPlainText(), u"Zakazana firma"_s);
        otherDesk({u"UPDATE WORKERS SET NRODOWE = 'Rodowe B' WHERE WRK_ID = %1"_s.arg(member)});
        typeMemo(card, "dbmePNazwa", u"Dozwolona firma"_s);
        pressOk(card);
        saved = !card.isVisible() && card.result() == QDialog::Accepted;
    });
    EXPECT_TRUE(saved) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(ui.messageTexts().size(), 1);
    EXPECT_EQ(stored(workplace).toString(), u"Dozwolona firma|2222222222|777"_s);
    EXPECT_EQ(stored(u"SELECT NRODOWE FROM WORKERS WHERE WRK_ID = %1"_s.arg(member)).toString(), u"Rodowe B"_s);
}

// An address another desk deleted while the card is open: the conflict is told, the address is shown
// gone with what this clerk typed into it, and once typed again the next OK stores it as a new row
// together with the rest of the card.
TEST_F(TwoDesks, AnAddressAnotherDeskDeletedIsTypedAgainAndStoredAsANewRow)
{
    platform::ScriptedUiService& ui = program->ui();
    struct Case {
        const char* table;
        const char *kod, *poczta, *ulica;
        const char* missing; // the completeness message while it lacks its postcode
    };
    const Case cases[] = {
        {"DADR", "dbeDKod", "dbcbDPoczta", "dbeDUlica", "Nie podano adresu zameldowania!"},
        {"KADR", "dbeKKod", "dbcbKPoczta", "dbeKUlica", "Nie podano adresu do korespondencji!"},
        {"CADR", "dbeCKod", "dbcbCPoczta", "dbeCUlica", "Nie podano adresu do wysyłki czasopism!"},
    };
    const int member = stored(FirstComplete).toInt();
    for (const Case& c : cases) {
        const QString table = QString::fromLatin1(c.table);
        SCOPED_TRACE(c.table);
        ui.clearRecords();
        choose(member);
        const QString remark = u"Uwaga "_s + table;
        const QString street = u"Nowa "_s + table;
        bool saved = false;
        editCard([&](QDialog& card) {
            typeMemo(card, "dbmeUwagi", remark);
            type(card, c.ulica, street);
            otherDesk({u"DELETE FROM %1 WHERE WRK_ID = %2"_s.arg(table).arg(member)});
            pressOk(card);
            EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(platform::dbtext::conflict));
            EXPECT_TRUE(card.isVisible());
            EXPECT_EQ(stored(u"SELECT COUNT(*) FROM WORKERS WHERE UWAGI = '%1'"_s.arg(remark)).toInt(), 0);
            // Gone: nothing of the stored row is shown, what the clerk typed is.
            EXPECT_EQ(child<QLineEdit>(card, c.kod)->text().remove(u'_').remove(u'-'), QString());
            EXPECT_EQ(child<QLineEdit>(card, c.ulica)->text(), street);
            EXPECT_EQ(child<QPlainTextEdit>(card, "dbmeUwagi")->toPlainText(), remark);
            pressOk(card);
            EXPECT_EQ(ui.lastMessage(), u"Niekompletne dane!\n"_s + QString::fromUtf8(c.missing));
            type(card, c.kod, u"00-950"_s);
            typeTown(card, c.poczta, u"Warszawa"_s);
            pressOk(card);
            saved = !card.isVisible() && card.result() == QDialog::Accepted;
        });
        EXPECT_TRUE(saved) << ui.messageTexts().join(u'|').toStdString();
        EXPECT_EQ(ui.messageTexts().size(), 2);
        EXPECT_EQ(stored(u"SELECT UWAGI FROM WORKERS WHERE WRK_ID = %1"_s.arg(member)).toString(), remark);
        EXPECT_EQ(stored(u"SELECT COUNT(*) || '|' || MAX(KOD) || '|' || MAX(POCZTA) || '|' || MAX(ULICA) FROM %1 "
                         "WHERE WRK_ID = %2"_s.arg(table).arg(member))
                      .toString(),
                  u"1|00-950|Warszawa|"_s + street);
    }
}

} // namespace
