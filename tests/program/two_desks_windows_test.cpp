// Two desks on one server database, through the windows that correct a row a clerk saw: the
// register's decision corrections, a member's side records, the journal catalogue and the named
// lists (in both offices). The window works on its data module's connections, the other desk
// commits on a connection of its own. The other desk's change stands, this desk is told and sees it
// (a field both desks changed shows the other desk's value), a retry writes only what this clerk
// changed, and a row the other desk deleted is never reported saved.
#include "app/Session.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "data/TdmRub.h"
#include "member/TfmListaOpAdd.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ScriptedUiService.h"
#include "platform/StoredRow.h"
#include "records/TfmCzasBaza.h"
#include "records/TfmKoresp.h"
#include "records/TfmSzkolAdd.h"
#include "records/TfmUprEdit.h"
#include "records/TfmZapomogiAdd.h"
#include "records/TfmZaswEdit.h"
#include "register/TfmListyEdit.h"
#include "rub/TfmRubKaraEdit.h"
#include "rub/TfmRubUprawEdit.h"
#include "tests/data/FibTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

const QString Changed = QString::fromUtf8(platform::dbtext::conflict);
const QString Deleted = QString::fromUtf8(platform::RowDeletedText);

// The regional office's local module on a fresh database of the private Firebird server, and the
// other desk: a connection of its own to the same database.
class LocalDesks : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir::setCurrent(testsupport::tempDir());
        const testsupport::FirebirdServer server = testsupport::firebirdServer();
        const QString database = testsupport::freshServerDatabase(u"desks"_s);
        const QStringList params{u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.sysdbaPassword};
        fib.Connect(database, params);
        data::setDmFib(&fib);
        other.params().databaseName = database;
        other.params().userName = u"SYSDBA"_s;
        other.params().password = server.sysdbaPassword;
        other.open();
        other.exec(u"UPDATE USE_MODIFIED SET SWITCHER = 1"_s);
    }
    void TearDown() override { data::setDmFib(nullptr); }

    QVariant stored(const QString& sql, const platform::SqlParams& params = {}) { return other.queryValue(sql, params); }

    platform::ScriptedUiService ui;
    platform::ScopedUiService scope{ui};
    data::TdmFib fib;
    platform::Connection other;
};

// --- the register's decisions

class DecisionDesks : public LocalDesks {
protected:
    void SetUp() override
    {
        LocalDesks::SetUp();
        rub = std::make_unique<data::TdmRub>(fib.ibdGalmo, [this](const QString& name) { return fib.findDataset(name); });
        for (int act : {201, 202, 203})
            other.exec(u"insert into dt_rub_akty_prawne (id, text_short, text, data_od, data_do, typ, valid)"
                       " values (:I, :S, :S, '2000-01-01', '2099-12-31', 1, '1')"_s,
                       {{u"I"_s, act}, {u"S"_s, u"Akt %1"_s.arg(act)}});
        other.exec(u"insert into rub_rubers (nazwisko, imiona, pesel) values ('Nowak', 'Jan', '80010112340')"_s);
        session.WorkDate = QDate(2015, 6, 1);
    }

    struct Kind {
        const char* table;
        const char* link;
        bool qualification;
    };

    // A decision of the person with the acts as its legal basis; returns its ID.
    int decision(const Kind& k, std::initializer_list<int> acts)
    {
        other.exec(u"insert into %1 (rw_id, ro_id, nrdec, datawyd, status_id, uwagi, valid) select rw_id, ro_id, 'D-1', "
                   "'2014-03-04', 1, 'uwagi', '1' from rub_rubers"_s.arg(QLatin1StringView(k.table)));
        const int id = stored(u"select max(id) from %1"_s.arg(QLatin1StringView(k.table))).toInt();
        for (int act : acts)
            other.exec(u"insert into %1 (%2, id_akt) values (:I, :A)"_s.arg(QLatin1StringView(k.table) + u"_podstawa"_s,
                                                                            QLatin1StringView(k.link)),
                       {{u"I"_s, id}, {u"A"_s, act}});
        return id;
    }

    // The edit window on the decision, its row in edit state as the register's main window leaves it.
    std::unique_ptr<rub::DecisionWindow> edit(const Kind& k, int id)
    {
        Dataset& rows = k.qualification ? *rub->RubUpraw : *rub->RubKary;
        Dataset& basis = k.qualification ? *rub->RubUprawPodstawa : *rub->RubKaryPodstawa;
        rows.close();
        rows.setSelect(platform::SqlStatement::text(u"select u.*, r.imiona, r.nazwisko, r.pesel from %1 u left join "
                                                    "rub_rubers r on r.rw_id = u.rw_id and r.ro_id = u.ro_id where u.id = "_s
                                                        .arg(QLatin1StringView(k.table)))
                           .bind(id));
        rows.open();
        if (!basis.isActive())
            basis.open();
        basis.flushPendingReread();
        rows.edit();
        auto dictionaries = [this](const QString& name) { return fib.findDataset(name); };
        std::unique_ptr<rub::DecisionWindow> w;
        if (k.qualification)
            w = std::make_unique<rub::TfmRubUprawEdit>(*rub, dictionaries, session);
        else
            w = std::make_unique<rub::TfmRubKaraEdit>(*rub, dictionaries, session);
        w->editPersonCard = [] {};
        w->show();
        return w;
    }

    QVariant column(const Kind& k, int id, const char* name)
    {
        return stored(u"select %1 from %2 where id = :I"_s.arg(QLatin1StringView(name), QLatin1StringView(k.table)),
                      {{u"I"_s, id}});
    }
    std::set<int> basisOf(const Kind& k, int id)
    {
        std::set<int> acts;
        const QString table = QLatin1StringView(k.table) + u"_podstawa"_s;
        const int n = stored(u"select count(*) from %1 where %2 = :I"_s.arg(table, QLatin1StringView(k.link)), {{u"I"_s, id}}).toInt();
        for (int i = 0; i < n; ++i)
            acts.insert(stored(u"select id_akt from %1 where %2 = :I order by id_akt offset %3 rows fetch next 1 row only"_s
                                   .arg(table, QLatin1StringView(k.link))
                                   .arg(i),
                               {{u"I"_s, id}})
                            .toInt());
        return acts;
    }
    static std::set<int> shown(const QListWidget* list)
    {
        std::set<int> acts;
        for (int i = 0; i < list->count(); ++i)
            acts.insert(list->item(i)->data(Qt::UserRole).toInt());
        return acts;
    }
    static void addAct(QListWidget* list, int act)
    {
        auto* item = new QListWidgetItem(u"Akt %1"_s.arg(act), list);
        item->setData(Qt::UserRole, act);
    }
    static void removeAct(QListWidget* list, int act)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toInt() == act)
                delete list->takeItem(i--);
    }

    static constexpr Kind Kinds[] = {{"rub_upraw", "id_upraw", true}, {"rub_kara", "id_kara", false}};

    app::SessionState session;
    std::unique_ptr<data::TdmRub> rub;
};

TEST_F(DecisionDesks, ACorrectionWritesOnlyTheClerksChangeAndKeepsTheOtherDesksBasis)
{
    for (const Kind& k : Kinds) {
        SCOPED_TRACE(k.table);
        ui.clearRecords();
        const int id = decision(k, {201});
        const int keptRow = stored(u"select id from %1_podstawa where %2 = :I"_s.arg(QLatin1StringView(k.table), QLatin1StringView(k.link)),
                                   {{u"I"_s, id}})
                                .toInt();
        auto w = edit(k, id);
        ASSERT_EQ(shown(w->lbPodstPrawna), (std::set<int>{201}));

        // The other desk adds a basis: this clerk's correction of the signature leaves it be.
        other.exec(u"insert into %1_podstawa (%2, id_akt) values (:I, 203)"_s.arg(QLatin1StringView(k.table), QLatin1StringView(k.link)),
                   {{u"I"_s, id}});
        w->edNrKanc->setText(u"S-9"_s);
        addAct(w->lbPodstPrawna, 202);
        w->bbOk->click();
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
        EXPECT_EQ(w->result(), QDialog::Accepted);
        EXPECT_EQ(basisOf(k, id), (std::set<int>{201, 202, 203}));
        EXPECT_EQ(column(k, id, "nrkanc").toString(), u"S-9"_s);
        // The act the clerk kept keeps its row.
        EXPECT_EQ(stored(u"select count(*) from %1_podstawa where id = :R and id_akt = 201"_s.arg(QLatin1StringView(k.table)),
                         {{u"R"_s, keptRow}})
                      .toInt(),
                  1);

        // The other desk corrects the remarks and the date of issue, and removes an act; the clerk, who
        // saw the decision before, changes the number and the remarks too, and removes another act.
        w = edit(k, id);
        other.exec(u"update %1 set uwagi = 'poprawione', datawyd = '2014-05-05' where id = :I"_s.arg(QLatin1StringView(k.table)),
                   {{u"I"_s, id}});
        other.exec(u"delete from %1_podstawa where %2 = :I and id_akt = 203"_s.arg(QLatin1StringView(k.table), QLatin1StringView(k.link)),
                   {{u"I"_s, id}});
        w->edNrDec->setText(u"D-2"_s);
        w->edUwagi->setText(u"moje uwagi"_s);
        removeAct(w->lbPodstPrawna, 202);
        w->bbOk->click();
        EXPECT_EQ(ui.lastMessage(), Changed);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(column(k, id, "nrdec").toString(), u"D-1"_s);
        EXPECT_EQ(column(k, id, "uwagi").toString(), u"poprawione"_s);
        EXPECT_EQ(basisOf(k, id), (std::set<int>{201, 202}));
        // The window shows the decision as it now stands, with this clerk's changes on it where the
        // other desk left the field alone: the remarks both changed show the other desk's.
        EXPECT_EQ(w->edUwagi->text(), u"poprawione"_s);
        EXPECT_EQ(w->dtpDataWyd->value(), QDate(2014, 5, 5));
        EXPECT_EQ(w->edNrDec->text(), u"D-2"_s);
        EXPECT_EQ(shown(w->lbPodstPrawna), (std::set<int>{201}));

        ui.clearRecords();
        w->bbOk->click();
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
        EXPECT_EQ(w->result(), QDialog::Accepted);
        EXPECT_EQ(column(k, id, "nrdec").toString(), u"D-2"_s);
        EXPECT_EQ(column(k, id, "uwagi").toString(), u"poprawione"_s);
        EXPECT_EQ(column(k, id, "datawyd").toDate(), QDate(2014, 5, 5));
        EXPECT_EQ(column(k, id, "nrkanc").toString(), u"S-9"_s);
        EXPECT_EQ(basisOf(k, id), (std::set<int>{201}));
    }
}

TEST_F(DecisionDesks, AnActBothDesksAddIsStoredOnce)
{
    for (const Kind& k : Kinds) {
        SCOPED_TRACE(k.table);
        ui.clearRecords();
        const int id = decision(k, {201});
        auto w = edit(k, id);
        other.exec(u"insert into %1_podstawa (%2, id_akt) values (:I, 202)"_s.arg(QLatin1StringView(k.table), QLatin1StringView(k.link)),
                   {{u"I"_s, id}});
        addAct(w->lbPodstPrawna, 202);
        w->bbOk->click();
        EXPECT_EQ(ui.lastMessage(), Changed);
        EXPECT_EQ(shown(w->lbPodstPrawna), (std::set<int>{201, 202}));
        EXPECT_EQ(w->lbPodstPrawna->count(), 2);
        ui.clearRecords();
        w->bbOk->click();
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
        const QString twice = u"select count(*) from %1_podstawa where %2 = :I and id_akt = 202"_s.arg(QLatin1StringView(k.table),
                                                                                                       QLatin1StringView(k.link));
        EXPECT_EQ(stored(twice, {{u"I"_s, id}}).toInt(), 1);
    }
}

TEST_F(DecisionDesks, ADecisionAnotherDeskRemovedOrDeletedIsNeverStored)
{
    for (const Kind& k : Kinds) {
        for (const bool deleted : {false, true}) {
            SCOPED_TRACE(std::string(k.table) + (deleted ? " deleted" : " removed"));
            ui.clearRecords();
            const int id = decision(k, {201});
            auto w = edit(k, id);
            if (deleted) {
                other.exec(u"delete from %1_podstawa where %2 = :I"_s.arg(QLatin1StringView(k.table), QLatin1StringView(k.link)),
                           {{u"I"_s, id}});
                other.exec(u"delete from %1 where id = :I"_s.arg(QLatin1StringView(k.table)), {{u"I"_s, id}});
            } else {
                other.exec(u"update %1 set valid = '0' where id = :I"_s.arg(QLatin1StringView(k.table)), {{u"I"_s, id}});
            }
            w->edNrDec->setText(u"D-3"_s);
            addAct(w->lbPodstPrawna, 202);
            w->bbOk->click();
            EXPECT_EQ(ui.lastMessage(), Deleted);
            EXPECT_NE(w->result(), QDialog::Accepted);
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(stored(u"select count(*) from %1 where nrdec = 'D-3'"_s.arg(QLatin1StringView(k.table))).toInt(), 0);
            EXPECT_EQ(basisOf(k, id), deleted ? std::set<int>{} : std::set<int>{201});
        }
    }
}

// --- a member's side records in their edit windows

// A side record of member 1 in its edit window, opened as the detail tab opens it (the row put
// into edit state first); the other desk changes a column the clerk changes too, or one beside it.
struct SideRecordCase {
    const char* dataset;
    const char* table;
    const char* insert; // the record, key 51
    const char* otherDesk;
    std::function<std::unique_ptr<QDialog>(data::TdmFib&)> open;
    std::function<void(QDialog&, const QString&)> clerkTypes;
    std::function<void(QDialog&)> showsOtherDesksChange;
    const char* storedAfterRetry; // "<clerk's column>|<other desk's column>" as stored
    const char* storedColumns;
    const char* key = "ID";
};

TEST_F(LocalDesks, ASideRecordAnotherDeskChangedIsShownAsItStandsAndOneItDeletedIsToldAsDeleted)
{
    other.exec(u"insert into workers (wrk_id, nr_ident, short_nr, nazwisko, imiona, stan) values (1, 'QEV/BO/0001', "
               "'0001', 'Kowalski', 'Jan', 1)"_s);
    other.exec(u"insert into dt_szkol (id, data, organizator, opis) values (61, '2024-04-10', 'Izba', 'BHP')"_s);
    auto child = [](QDialog& d, const char* name) { return d.findChild<QWidget*>(QString::fromLatin1(name)); };
    auto retype = [&](QDialog& d, const char* name, const QString& text) {
        auto* box = qobject_cast<QLineEdit*>(child(d, name));
        box->selectAll();
        QTest::keyClicks(box, text);
    };
    const SideRecordCase cases[] = {
        {"IBTKoresp", "KORESP",
         "INSERT INTO KORESP (ID, WRK_ID, DATAWYSLANIA, RODZAJ, ODEBRANA, OPIS) VALUES (51, 1, '2024-01-05 10:30:00', 1, 0, "
         "'Pismo')",
         "UPDATE KORESP SET OPIS = 'od innego biurka', ODEBRANA = 1, DATAWYSLANIA = '2024-02-06 10:30:00' WHERE ID = 51",
         [](data::TdmFib& f) { return std::make_unique<records::TfmKorespEdit>(f); },
         [&](QDialog& d, const QString& text) { qobject_cast<QPlainTextEdit*>(child(d, "dbmeOpis"))->setPlainText(text); },
         [&](QDialog& d) {
             EXPECT_TRUE(qobject_cast<QCheckBox*>(child(d, "DBCheckBox1"))->isChecked());
             // The day shown is the other desk's, so the next OK does not put the old one back.
             EXPECT_EQ(static_cast<records::TfmKorespEdit&>(d).dbeData->value(), QDate(2024, 2, 6));
         },
         "moje|1|2024-02-06", "OPIS || '|' || ODEBRANA || '|' || CAST(CAST(DATAWYSLANIA AS DATE) AS VARCHAR(10))"},
        {"IBTUprawnienia", "UPRAWNIENIA",
         "INSERT INTO UPRAWNIENIA (ID, WRK_ID, NR, DATAWYDANIA, WYDANEPRZEZ, UWAGI) VALUES (51, 1, 'U-1', '2010-05-04', "
         "'Wojewoda', 'stare')",
         "UPDATE UPRAWNIENIA SET NR = 'U-9', UWAGI = 'od innego biurka' WHERE ID = 51",
         [](data::TdmFib& f) { return std::make_unique<records::TfmUprEdit>(f); },
         [&](QDialog& d, const QString& text) {
             auto* number = qobject_cast<QLineEdit*>(child(d, "dbeNr"));
             number->selectAll();
             QTest::keyClicks(number, text);
         },
         [&](QDialog& d) {
             EXPECT_EQ(qobject_cast<QPlainTextEdit*>(child(d, "dbmeUwagi"))->toPlainText(), u"od innego biurka"_s);
         },
         "moje|od innego biurka", "NR || '|' || UWAGI"},
        {"IBTZasw", "ZASW",
         "INSERT INTO ZASW (ID, WRK_ID, DATAWYDANIA, DATADRUKU, DATAWAZNOSCI_OD, DATAWAZNOSCI, DATAWAZNOSCI_UBEZP_OD, "
         "DATAWAZNOSCI_UBEZP, KOPIA, UWAGI, NR) VALUES (51, 1, '2024-01-05', '2024-01-05', '2024-01-01', '2024-12-31', "
         "'2024-01-01', '2024-12-31', 0, 'stare', 'Z-1')",
         "UPDATE ZASW SET DATADRUKU = '2024-02-06', UWAGI = 'od innego biurka' WHERE ID = 51",
         [](data::TdmFib& f) { return std::make_unique<records::TfmZaswEdit>(f); },
         [&](QDialog& d, const QString& text) { retype(d, "dbeNumer", text); },
         [&](QDialog& d) {
             // The date shown is the other desk's, so the next OK does not put the old one back.
             EXPECT_EQ(qobject_cast<QDateEdit*>(child(d, "dtpDataDruku"))->date(), QDate(2024, 2, 6));
             EXPECT_EQ(qobject_cast<QPlainTextEdit*>(child(d, "dbmeOpis"))->toPlainText(), u"od innego biurka"_s);
         },
         "moje|od innego biurka|2024-02-06", "NR || '|' || UWAGI || '|' || CAST(CAST(DATADRUKU AS DATE) AS VARCHAR(10))"},
        {"IBTZapomogi", "ZAPOMOGI",
         "INSERT INTO ZAPOMOGI (ID, WRK_ID, DATA_WYPLATY, KWOTA_WYPLATY, UWAGI, NUMER_UCHWALY, DATA_UCHWALY) VALUES (51, 1, "
         "'2024-03-01', 500, 'zapomoga', 'U/1/24', '2024-02-20')",
         "UPDATE ZAPOMOGI SET KWOTA_WYPLATY = 750, DATA_WYPLATY = '2024-03-15' WHERE ID = 51",
         [](data::TdmFib& f) { return std::make_unique<records::TfmZapomogiEdit>(f); },
         [&](QDialog& d, const QString& text) { retype(d, "dbeNrUchwaly", text); },
         [&](QDialog& d) {
             EXPECT_EQ(qobject_cast<QLineEdit*>(child(d, "edKwotaWyplaty"))->text(), u"750,00"_s);
             EXPECT_EQ(qobject_cast<QDateEdit*>(child(d, "dtpDataWyplaty"))->date(), QDate(2024, 3, 15));
         },
         "moje|750.00|2024-03-15",
         "NUMER_UCHWALY || '|' || CAST(KWOTA_WYPLATY AS NUMERIC(18,2)) || '|' || CAST(CAST(DATA_WYPLATY AS DATE) AS VARCHAR(10))"},
        {"IBTSzkol", "SZKOL", "INSERT INTO SZKOL (IDX, ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE) VALUES (51, 61, 1, 1, 0, 0)",
         "UPDATE SZKOL SET OBECNY = 1 WHERE IDX = 51",
         [](data::TdmFib& f) { return std::make_unique<records::TfmSzkolEdit>(f); },
         [&](QDialog& d, const QString&) { qobject_cast<QCheckBox*>(child(d, "dbcbZasw"))->click(); },
         [&](QDialog& d) { EXPECT_TRUE(qobject_cast<QCheckBox*>(child(d, "dbcbObecn"))->isChecked()); },
         "1|1|1", "ZAPROSZONY || '|' || OBECNY || '|' || ZASWIADCZENIE", "IDX"},
    };
    for (const SideRecordCase& c : cases) {
        SCOPED_TRACE(c.table);
        ui.clearRecords();
        other.exec(QString::fromLatin1(c.insert));
        Dataset& rows = fib[QString::fromLatin1(c.dataset)];
        auto openEdit = [&] {
            rows.close();
            fibtest::openWithMasters(rows);
            EXPECT_TRUE(rows.locate(QString::fromLatin1(c.key), {51}));
            rows.edit();
            std::unique_ptr<QDialog> w = c.open(fib);
            w->show();
            return w;
        };
        auto ok = [&](QDialog& w) { qobject_cast<QPushButton*>(child(w, "bbOk"))->click(); };
        const QString row = u"select %1 from %2 where %3 = 51"_s.arg(QLatin1StringView(c.storedColumns), QLatin1StringView(c.table),
                                                                QLatin1StringView(c.key));

        // Changed meanwhile: told, nothing written; the window shows the row as it now stands with
        // the clerk's change on it, and the next OK stores that.
        std::unique_ptr<QDialog> w = openEdit();
        other.exec(QString::fromLatin1(c.otherDesk));
        c.clerkTypes(*w, u"moje"_s);
        ok(*w);
        EXPECT_EQ(ui.lastMessage(), Changed);
        EXPECT_TRUE(w->isVisible());
        c.showsOtherDesksChange(*w);
        ui.clearRecords();
        ok(*w);
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
        EXPECT_EQ(w->result(), QDialog::Accepted);
        EXPECT_EQ(stored(row).toString(), QString::fromLatin1(c.storedAfterRetry));

        // Deleted meanwhile: told as deleted, the window closes with nothing written, and the row
        // leaves the tab's list.
        w = openEdit();
        other.exec(u"delete from %1 where %2 = 51"_s.arg(QLatin1StringView(c.table), QLatin1StringView(c.key)));
        c.clerkTypes(*w, u"po skasowaniu"_s);
        ui.clearRecords();
        ok(*w);
        EXPECT_EQ(ui.messageTexts(), QStringList{Deleted});
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->result(), QDialog::Rejected);
        EXPECT_EQ(rows.state(), Dataset::State::Browse);
        EXPECT_FALSE(rows.locate(QString::fromLatin1(c.key), {51}));
        EXPECT_EQ(stored(u"select count(*) from %1"_s.arg(QLatin1StringView(c.table))).toInt(), 0);
    }
}

// --- the journal catalogue

TEST_F(LocalDesks, TheJournalCatalogueKeepsTheOtherDesksRemarkAndStoresTheClerksTitle)
{
    other.exec(u"insert into dt_czas_o (tytul, wydawnictwo, uwagi, dostep) values ('Przegląd', 'Arkady', 'stara', 'a')"_s);
    const QVariant id = stored(u"select max(id) from dt_czas_o"_s);
    records::TfmCzasBaza w(fib, [] { return u"a"_s; });
    w.show();
    Dataset& journals = fib[u"DT_CZAS"_s];
    auto choose = [&] {
        journals.fetchAll();
        ASSERT_TRUE(journals.locate(u"ID;DOSTEP"_s, {id, u"a"_s}));
    };
    choose();

    other.exec(u"update dt_czas_o set uwagi = 'od innego biurka' where id = :I"_s, {{u"I"_s, id}});
    w.dbeTytul->selectAll();
    QTest::keyClicks(w.dbeTytul, u"Biuletyn"_s);
    w.bbEditOk->click();
    EXPECT_EQ(ui.lastMessage(), Changed);
    EXPECT_EQ(stored(u"select tytul from dt_czas_o where id = :I"_s, {{u"I"_s, id}}).toString(), u"Przegląd"_s);
    EXPECT_EQ(w.dbmUwagi->toPlainText(), u"od innego biurka"_s);
    EXPECT_EQ(w.dbeTytul->text(), u"Biuletyn"_s);

    ui.clearRecords();
    w.bbEditOk->click();
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(stored(u"select tytul || '|' || uwagi from dt_czas_o where id = :I"_s, {{u"I"_s, id}}).toString(),
              u"Biuletyn|od innego biurka"_s);

    // A journal another desk deleted is told, never stored; one another desk renamed is not deleted
    // unseen.
    choose();
    other.exec(u"update dt_czas_o set tytul = 'Biuletyn PIIB' where id = :I"_s, {{u"I"_s, id}});
    ui.queueAnswer(true);
    w.bbDelete->click();
    EXPECT_EQ(ui.lastMessage(), Changed);
    EXPECT_EQ(stored(u"select count(*) from dt_czas_o where id = :I"_s, {{u"I"_s, id}}).toInt(), 1);
    EXPECT_EQ(journals.text(u"TYTUL"_s), u"Biuletyn PIIB"_s);

    other.exec(u"delete from dt_czas_o where id = :I"_s, {{u"I"_s, id}});
    ui.clearRecords();
    w.dbeTytul->selectAll();
    QTest::keyClicks(w.dbeTytul, u"Nowy"_s);
    w.bbEditOk->click();
    EXPECT_EQ(ui.lastMessage(), Deleted);
    EXPECT_EQ(stored(u"select count(*) from dt_czas_o where tytul = 'Nowy'"_s).toInt(), 0);
}

// --- a stored list operation

TEST_F(LocalDesks, AListOperationStoresOnlyWhatTheClerkChanged)
{
    other.exec(u"insert into zdef_listy (nazwa, username, operacja, uchwala, data_uchwaly, data_od, text) values "
               "('Zawieszenia', 'sysdba', 1, 'U-1', '2024-01-10', '2024-02-01', 'uwagi')"_s);
    const int id = stored(u"select max(id) from zdef_listy"_s).toInt();
    const QString row = u"select nazwa || '|' || uchwala || '|' || coalesce(cast(cast(data_prezydium as date) as varchar(10)), '-') || '|' || text "
                        "from zdef_listy where id = "_s + QString::number(id);
    member::TfmListaOpAdd::Context context;
    context.fib = &fib;
    context.today = QDate(2024, 3, 1);
    member::TfmListaOpAdd w(context);
    w.ExistingOperation = id;
    w.show();
    ASSERT_EQ(w.edUchwalaOd->text(), u"U-1"_s);

    // The presidium date the window filled with today is no change of the clerk's: the other desk's
    // date stands beside the clerk's name.
    other.exec(u"update zdef_listy set data_prezydium = '2024-01-20' where id = :I"_s, {{u"I"_s, id}});
    w.edNazwa->setText(u"Zawieszenia marzec"_s);
    w.bbListCreateClick();
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(stored(row).toString(), u"Zawieszenia marzec|U-1|2024-01-20|uwagi"_s);

    // The other desk corrects the resolution the clerk corrects as well, and the remark: told,
    // nothing written; the window shows the other desk's resolution and remark (the clerk sees them
    // before anything overwrites them) with the clerk's new name, and the next save stores that.
    other.exec(u"update zdef_listy set uchwala = 'U-2', text = 'inne' where id = :I"_s, {{u"I"_s, id}});
    w.edUchwalaOd->setText(u"U-3"_s);
    w.edNazwa->setText(u"Zawieszenia kwiecień"_s);
    w.bbListCreate->click();
    EXPECT_EQ(ui.lastMessage(), Changed);
    EXPECT_EQ(stored(row).toString(), u"Zawieszenia marzec|U-2|2024-01-20|inne"_s);
    EXPECT_EQ(w.edUchwalaOd->text(), u"U-2"_s);
    EXPECT_EQ(w.edNazwa->text(), u"Zawieszenia kwiecień"_s);
    EXPECT_EQ(w.meUwagi->toPlainText(), u"inne"_s);
    EXPECT_EQ(w.dtpDataPrez->date(), QDate(2024, 1, 20));
    ui.clearRecords();
    w.bbListCreate->click();
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(stored(row).toString(), u"Zawieszenia kwiecień|U-2|2024-01-20|inne"_s);

    other.exec(u"delete from zdef_listy where id = :I"_s, {{u"I"_s, id}});
    w.edNazwa->setText(u"Skreślenia"_s);
    w.bbListCreateClick();
    EXPECT_EQ(ui.lastMessage(), Deleted);
    EXPECT_EQ(stored(u"select count(*) from zdef_listy where nazwa = 'Skreślenia'"_s).toInt(), 0);
}

// --- the named lists, in both offices

// The list window's edit on a list of the user's, with the other desk renaming or deleting it.
struct ListDesk {
    Dataset& lists;
    std::function<void(const QString&)> otherDesk; // runs a statement ("%1" is the list's ID)
    std::function<QString(const QString&)> stored;  // a text the database holds
};

void correctAListTwice(platform::ScriptedUiService& ui, const ListDesk& desk, const QString& login)
{
    ASSERT_TRUE(desk.lists.first());
    const QString id = desk.lists.value(u"ID"_s).toString();
    auto openEdit = [&](std::function<void(reg::TfmListyEdit&)> clerk) {
        desk.lists.edit();
        reg::TfmListyEdit w(desk.lists);
        w.Login = login;
        w.show();
        clerk(w);
    };
    openEdit([&](reg::TfmListyEdit& w) {
        // Both desks change the description, the clerk the name too: the other desk's description
        // shows and stands after the retry, beside the clerk's name.
        desk.otherDesk(u"update zdef_listy set opis = 'od innego biurka' where id = %1"_s.arg(id));
        w.edNazwa->setText(u"Zebranie"_s);
        w.meOpis->setPlainText(u"mój opis"_s);
        w.bbOk->click();
        EXPECT_EQ(ui.lastMessage(), Changed);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.meOpis->toPlainText(), u"od innego biurka"_s);
        EXPECT_EQ(w.edNazwa->text(), u"Zebranie"_s);
        EXPECT_EQ(desk.stored(u"select nazwa from zdef_listy where id = %1"_s.arg(id)), u"Lista"_s);
        ui.clearRecords();
        w.bbOk->click();
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    });
    EXPECT_EQ(desk.stored(u"select nazwa || '|' || opis from zdef_listy where id = %1"_s.arg(id)), u"Zebranie|od innego biurka"_s);

    openEdit([&](reg::TfmListyEdit& w) {
        desk.otherDesk(u"delete from zdef_listy where id = %1"_s.arg(id));
        w.meOpis->setPlainText(u"moje"_s);
        w.bbOk->click();
        EXPECT_EQ(ui.lastMessage(), Deleted);
        EXPECT_NE(w.result(), QDialog::Accepted);
        EXPECT_EQ(desk.stored(u"select count(*) from zdef_listy where opis = 'moje'"_s), u"0"_s);
    });
}

TEST_F(LocalDesks, AListCorrectionKeepsTheOtherDesksDescription)
{
    other.exec(u"insert into zdef_listy (nazwa, opis, username) values ('Lista', 'opis', 'jan')"_s);
    Dataset& lists = fib[u"IBTZdefListy"_s];
    lists.setParam(u"USERNAME"_s, u"jan"_s);
    lists.open();
    correctAListTwice(ui, {lists, [this](const QString& sql) { other.exec(sql); },
                           [this](const QString& sql) { return stored(sql).toString(); }},
                      u"jan"_s);
}

TEST(NationalDesks, AListCorrectionKeepsTheOtherDesksDescription)
{
    QDir::setCurrent(testsupport::tempDir());
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope{ui};
    const auto s = testsupport::postgresServer();
    const QString database = u"%1:%2/%3"_s.arg(s.host).arg(s.port).arg(testsupport::freshCentralDatabase());
    data::Tdb module;
    module.SetLogin(s.user, s.password, database);
    module.Connect();
    platform::Connection other;
    other.params().backend = platform::Backend::PostgreSql;
    other.params().databaseName = database;
    other.params().userName = s.user;
    other.params().password = s.password;
    other.open();
    other.exec(u"insert into zdef_listy (nazwa, opis, username) values ('Lista', 'opis', '%1')"_s.arg(s.user));
    Dataset& lists = module[u"OraZdefListy"_s];
    lists.setParam(u"USERNAME"_s, s.user);
    lists.open();
    correctAListTwice(ui, {lists, [&other](const QString& sql) { other.exec(sql); },
                           [&other](const QString& sql) { return other.queryValue(sql).toString(); }},
                      s.user);
}

} // namespace
