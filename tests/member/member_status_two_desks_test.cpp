// Two desks of one office on the server database, each with its own connection: the suspension
// edit, the cancellation of a suspension and the member's own fields, saved at this desk while the
// other desk commits to the same rows. The other desk's work stands, this desk is told and writes
// nothing, a retry writes only what this clerk changed, and a row the other desk deleted is never
// reported saved.
#include "data/TdmFib.h"
#include "member/Resolutions.h"
#include "member/TfmFieldAdd.h"
#include "member/TfmListaOpAdd.h"
#include "member/TfmZawieszAddAll.h"
#include "member/TfmZawieszCancel.h"
#include "member/TfmZawieszEdit.h"
#include "platform/DbError.h"
#include "platform/ScriptedUiService.h"
#include "tests/data/FibTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>

using namespace member;
using namespace Qt::StringLiterals;

namespace {

const QString Changed = QString::fromUtf8(platform::dbtext::conflict);
const QString Deleted = QString::fromUtf8(platform::dbtext::deleted);

class TwoDesks : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir::setCurrent(testsupport::tempDir());
        const testsupport::FirebirdServer server = testsupport::firebirdServer();
        const QString name = testsupport::freshServerDatabase(u"status_desks"_s);
        for (data::TdmFib* desk : {&here, &there})
            desk->Connect(name, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.sysdbaPassword});
    }
    void TearDown() override
    {
        here.Disconnect();
        there.Disconnect();
    }

    // The other desk commits its statements; %1 stands for the member, %2 for his entry.
    void otherDesk(const QStringList& statements, int wrk = 0, int entry = 0)
    {
        for (const QString& sql : statements)
            there.ibTransInsert().exec(QString(sql).replace(u"%1"_s, QString::number(wrk)).replace(u"%2"_s, QString::number(entry)));
    }
    QString stored(const QString& sql) { return testsupport::queryRows(there.ibTrans().database(), sql).join(u';'); }
    int newest(const QString& key, const QString& table)
    {
        return there.ibTrans().queryValue(u"select max(%1) from %2"_s.arg(key, table)).toInt();
    }

    // A member suspended compulsorily from January by resolution "1/Z": his id and his entry's.
    std::pair<int, int> suspended()
    {
        otherDesk({u"insert into workers (nazwisko, imiona, stan, short_nr) values ('Nowak', 'Jan', 3, '100')"_s});
        const int wrk = newest(u"wrk_id"_s, u"workers"_s);
        otherDesk({u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, uchwala_od, odwiesz_wpisowe, dlug, dlug_k, valid) "
                   "values (%1, 3, '2026-01-10', '2002-12-31', '1/Z', 0, 0, 0, '1')"_s},
                  wrk);
        return {wrk, newest(u"id"_s, u"zawiesz"_s)};
    }
    QString entryRow(int entry)
    {
        return stored(u"select rodzaj, coalesce(uchwala_do, ''), cast(data_do as date), valid, coalesce(uwagi, '') "
                      "from zawiesz where id = %1"_s.arg(entry));
    }
    QString stateOf(int wrk) { return stored(u"select stan from workers where wrk_id = %1"_s.arg(wrk)); }
    QString presidium(int wrk) { return stored(u"select typ, cast(data_prez as date) from uchwaly where wrk_id = %1 order by typ"_s.arg(wrk)); }

    TfmZawieszAdd::Context context()
    {
        TfmZawieszAdd::Context c;
        c.fib = &here;
        c.fee = app::feeReaderOn(here.ibdGalmo);
        c.today = QDate(2026, 3, 15);
        c.refreshMember = [this] { ++refreshed; };
        return c;
    }

    data::TdmFib here, there;
    platform::ScriptedUiService ui;
    platform::ScopedUiService uiGuard{ui};
    int refreshed = 0;
};

TEST_F(TwoDesks, TheSuspensionEditWritesOnlyOverTheEntryItRead)
{
    using Clerk = std::function<void(TfmZawieszEdit&)>;
    const Clerk reasonPenalty = [](TfmZawieszEdit& d) { d.dbcbPowod->setCurrentIndex(d.dbcbPowod->findData(4)); };
    const Clerk remark = [](TfmZawieszEdit& d) { d.DBMemo1->setPlainText(u"Uwaga A"_s); };
    const Clerk presidiumFrom = [](TfmZawieszEdit& d) { d.dtpDataPrezOd->setDate(QDate(2026, 2, 5)); };
    struct Case {
        const char* name;
        QStringList other;
        Clerk clerk;
        QString message; // empty: saved
        const char* entry;
        const char* state; // none: as the other desk left it
        const char* presidium;
        bool retried; // opened again, the clerk's remark is stored
    };
    const Case cases[] = {
        {"reinstated at the other desk: not suspended again",
         {u"update zawiesz set uchwala_do = '9/B', data_do = '2026-06-30' where id = %2"_s,
          u"update workers set stan = 1 where wrk_id = %1"_s},
         reasonPenalty, Changed, "3|9/B|2026-06-30|1|", nullptr, "", true},
        {"cancelled at the other desk: its resolution stands",
         {u"update zawiesz set uchwala_do = '7/B', valid = '0' where id = %2"_s}, remark, Changed,
         "3|7/B|2002-12-31|0|", nullptr, "", false},
        {"deleted at the other desk: neither the dates nor the status written",
         {u"delete from zawiesz where id = %2"_s}, [&](TfmZawieszEdit& d) { reasonPenalty(d); presidiumFrom(d); }, Deleted,
         "", nullptr, "", false},
        {"the other desk's presidium date stands", {u"insert into uchwaly (typ, wrk_id, id_zawiesz, data_prez) values (2, %1, %2, '2026-02-02')"_s},
         [&](TfmZawieszEdit& d) { remark(d); presidiumFrom(d); }, Changed, "3||2002-12-31|1|", nullptr, "2|2026-02-02", true},
        {"the other desk's remark stays beside this desk's reason; untouched pickers write nothing",
         {u"update zawiesz set uwagi = 'Uwaga B' where id = %2"_s}, reasonPenalty, QString(), "4||2002-12-31|1|Uwaga B", "4", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clearRecords();
        const auto [wrk, entry] = suspended();
        TfmZawieszEdit dialog(context(), entry);
        otherDesk(c.other, wrk, entry);
        const QString state = c.state ? QString::fromUtf8(c.state) : stateOf(wrk);
        c.clerk(dialog);
        dialog.bbOkClick();
        EXPECT_EQ(ui.messageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(dialog.result(), c.message.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(entryRow(entry), QString::fromUtf8(c.entry));
        EXPECT_EQ(stateOf(wrk), state);
        EXPECT_EQ(presidium(wrk), QString::fromUtf8(c.presidium));

        // Opened again on the entry as it now stands, this clerk's remark goes over the other desk's work.
        if (c.retried) {
            ui.clearRecords();
            TfmZawieszEdit again(context(), entry);
            remark(again);
            if (!again.dbeUchwalaDo->text().isEmpty())
                ui.queueAnswer(true); // "Czy dług jest poprawny?"
            again.bbOkClick();
            EXPECT_EQ(ui.messageTexts(), QStringList());
            const QString row = QString::fromUtf8(c.entry);
            EXPECT_EQ(entryRow(entry), row.left(row.lastIndexOf(u'|') + 1) + u"Uwaga A"_s);
            EXPECT_EQ(stateOf(wrk), state);
            EXPECT_EQ(presidium(wrk), QString::fromUtf8(c.presidium));
        }
    }
}

TEST_F(TwoDesks, TheCancellationCancelsOnlyTheEntryItRead)
{
    const QString NotSuspended = u"Anulować zawieszenie można jedynie dla zawieszonego członka!"_s;
    TfmZawieszCancel dialog;
    int after = 0;
    dialog.afterCancel = [&] { ++after; };
    struct Case {
        const char* name;
        QStringList other;
        QStringList messages;
        bool cancelled;
        const char* entry;
    };
    const Case cases[] = {
        {"cancelled at the other desk by a resolution: it stands, the retry is refused (no longer suspended)",
         {u"update zawiesz set uchwala_do = '7/B', datauchwaly_do = '2026-03-01', valid = '0' where id = %2"_s},
         {Changed, NotSuspended}, false, "3|7/B|2002-12-31|0|"},
        {"deleted at the other desk", {u"delete from zawiesz where id = %2"_s}, {Deleted}, false, ""},
        {"reinstated at the other desk: no cancellation of an ended suspension",
         {u"update zawiesz set uchwala_do = '9/B', data_do = '2026-06-30' where id = %2"_s,
          u"update workers set stan = 1 where wrk_id = %1"_s},
         {Changed, NotSuspended}, false, "3|9/B|2026-06-30|1|"},
        {"a remark of the other desk is no column the cancellation writes",
         {u"update zawiesz set uwagi = 'Uwaga B' where id = %2"_s}, {}, true, "3|błąd danych|2002-12-31|0|Uwaga B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clearRecords();
        const auto [wrk, entry] = suspended();
        bool closed = false;
        ui.queueDialogScript([&](QDialog&) {
            otherDesk(c.other, wrk, entry);
            dialog.rbBlad->setChecked(true);
            dialog.bbOkClick();
            if (dialog.isVisible() && ui.messageTexts().size() == 1 && c.messages.size() == 2)
                dialog.bbOkClick(); // the clerk tries again
            closed = true;
            return dialog.result();
        });
        EXPECT_EQ(dialog.cancelEntry(here, entry), c.cancelled);
        EXPECT_TRUE(closed);
        EXPECT_EQ(ui.messageTexts(), c.messages);
        EXPECT_EQ(entryRow(entry), QString::fromUtf8(c.entry));
    }
    EXPECT_GE(after, 2);
}

// Another desk suspends the member, or cancels his suspension, while this clerk's entry dialog is
// open: the refusal of a second suspension, and the debts, follow the member as he is when the
// entry is written. A refused or re-shown entry stores nothing; the clerk's next OK stores one entry.
TEST_F(TwoDesks, ANewEntryIsDecidedOnTheMemberAsHeIsWhenItIsWritten)
{
    const QString OnlyStrikeOff = u"Osobę zawieszonej można dodać jedynie skreślenie!"_s;
    const int Suspension = 1, StrikeOff = 4; // "zawieszony przymusowo" (3), "skreślony przymusowo" (6)
    struct Case {
        const char* name;
        bool suspended;          // when the dialog opens
        QStringList other;       // %1: the member, %2: his entry
        int reason;              // chosen first
        QString message;         // at the first OK
        int retryReason;         // chosen for the second OK, which stores
        const char* debtsShown;  // after the first OK
        const char* entries;     // afterwards: kind|valid|debts, in order
    };
    const Case cases[] = {
        {"suspended at the other desk: a second suspension refused, a strike-off carries his debts", false,
         {u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, uchwala_od, odwiesz_wpisowe, dlug, dlug_k, valid) "
          "values (%1, 3, '2026-03-01', '2002-12-31', '1/B', 0, 12.34, 5.67, '1')"_s},
         Suspension, OnlyStrikeOff, StrikeOff, "12,34 zł|5,67 zł", "3|1|12.34|5.67;6|1|12.34|5.67"},
        {"suspended at the other desk: the strike-off's debts shown again before it is stored", false,
         {u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, uchwala_od, odwiesz_wpisowe, dlug, dlug_k, valid) "
          "values (%1, 3, '2026-03-01', '2002-12-31', '1/B', 0, 12.34, 5.67, '1')"_s},
         StrikeOff, Changed, StrikeOff, "12,34 zł|5,67 zł", "3|1|12.34|5.67;6|1|12.34|5.67"},
        {"his suspension cancelled at the other desk: a suspension is no longer refused", true,
         {u"update zawiesz set uchwala_do = 'błąd danych', valid = '0' where id = %2"_s}, Suspension, Changed, Suspension,
         "0,00 zł|0,00 zł", "3|0|0.00|0.00;3|1|0.00|0.00"},
    };
    int next = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clearRecords();
        otherDesk({u"insert into workers (nazwisko, imiona, stan, short_nr, nruchwaly, dataprzyjecia) "
                   "values ('Nowak', 'Jan', 1, '%1', '1/P/2020', '2020-05-10')"_s.arg(++next)});
        const int wrk = newest(u"wrk_id"_s, u"workers"_s);
        int entry = 0;
        if (c.suspended) {
            otherDesk({u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, uchwala_od, odwiesz_wpisowe, dlug, dlug_k, valid) "
                       "values (%1, 3, '2026-01-10', '2002-12-31', '1/Z', 0, 0, 0, '1')"_s},
                      wrk);
            entry = newest(u"id"_s, u"zawiesz"_s);
        }
        const QString entries = u"select rodzaj || '|' || valid || '|' || cast(dlug as numeric(18,2)) || '|' || "
                                "cast(dlug_k as numeric(18,2)) from zawiesz where wrk_id = %1 order by id"_s.arg(wrk);
        TfmZawieszAdd dialog(context(), wrk);
        dialog.cbPowod->setCurrentIndex(c.reason);
        dialog.edUchwalaOd->setText(u"2/A"_s);
        otherDesk(c.other, wrk, entry);
        const QString before = stored(entries);
        dialog.bbOkClick();
        EXPECT_EQ(ui.messageTexts(), QStringList{c.message});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(stored(entries), before) << "nothing stored";
        EXPECT_EQ(dialog.edDlug->text() + u'|' + dialog.edDlugK->text(), QString::fromUtf8(c.debtsShown));

        ui.clearRecords();
        dialog.cbPowod->setCurrentIndex(c.retryReason);
        dialog.bbOkClick();
        EXPECT_EQ(ui.messageTexts(), QStringList());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(stored(entries), QString::fromUtf8(c.entries));
    }
}

TEST_F(TwoDesks, TheMembersFieldsWriteOnlyWhatTheClerkChanged)
{
    otherDesk({u"insert into workers (nazwisko, imiona, stan, short_nr) values ('Nowak', 'Jan', 1, '100')"_s,
               u"insert into deffields (id, name, f_type, f_position) values (1, 'Tekst', 1, 1)"_s,
               u"insert into deffields (id, name, f_type, f_position) values (2, 'Liczba', 2, 2)"_s,
               u"insert into deffields (id, name, f_type, f_position) values (3, 'Kwota', 3, 3)"_s,
               u"insert into deffields (id, name, f_type, f_position) values (4, 'Tak/Nie', 5, 4)"_s});
    const int wrk = newest(u"wrk_id"_s, u"workers"_s);
    otherDesk({u"insert into deffields_values (id_field, wrk_id, val_txt) values (1, %1, 'a')"_s,
               u"insert into deffields_values (id_field, wrk_id, val_int) values (2, %1, 5)"_s},
              wrk);
    platform::Dataset& members = here[u"IBTWorkers"_s];
    fibtest::openWithMasters(members);
    ASSERT_TRUE(members.locate(u"WRK_ID"_s, {wrk}));
    const auto values = [&] {
        return stored(u"select id_field || '=' || coalesce(val_txt, cast(val_int as varchar(12)), cast(val_dec as varchar(24)), "
                      "cast(val_bool as varchar(2))) from deffields_values where wrk_id = %1 order by id_field"_s.arg(wrk));
    };
    TfmFieldValueEdit dialog(here);
    const auto open = [&] {
        dialog.FormShow();
        ASSERT_EQ(dialog.RowCount, 4);
    };

    // A field this clerk left alone keeps the other desk's change.
    open();
    otherDesk({u"update deffields_values set val_txt = 'b' where id_field = 1 and wrk_id = %1"_s}, wrk);
    dialog.IntegerEditors[1]->setText(u"7"_s);
    dialog.bbOkClick();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(values(), u"1=b;2=7"_s);

    // Both desks change one field: told, the other desk's value shown, this clerk's other change kept;
    // the retry writes that change alone (a box newly ticked stores its editor's value: "Nie").
    open();
    otherDesk({u"update deffields_values set val_int = 9 where id_field = 2 and wrk_id = %1"_s}, wrk);
    dialog.IntegerEditors[1]->setText(u"8"_s);
    dialog.ActiveBoxes[3]->click();
    dialog.bbOkClick();
    EXPECT_EQ(ui.messageTexts(), QStringList{Changed});
    EXPECT_EQ(values(), u"1=b;2=9"_s);
    EXPECT_EQ(dialog.IntegerEditors[1]->text(), u"9"_s);
    EXPECT_TRUE(dialog.ActiveBoxes[3]->isChecked());
    dialog.bbOkClick();
    EXPECT_EQ(ui.messageTexts().size(), 1);
    EXPECT_EQ(values(), u"1=b;2=9;4=0"_s);

    // A value typed for a field the other desk cleared is told, not "saved"; the box shows it cleared,
    // and ticked again the value is stored anew.
    ui.clearRecords();
    open();
    otherDesk({u"delete from deffields_values where id_field = 1 and wrk_id = %1"_s}, wrk);
    dialog.TextEditors[0]->setText(u"c"_s);
    dialog.bbOkClick();
    EXPECT_EQ(ui.messageTexts(), QStringList{Deleted});
    EXPECT_EQ(values(), u"2=9;4=0"_s);
    EXPECT_FALSE(dialog.ActiveBoxes[0]->isChecked());
    dialog.ActiveBoxes[0]->click();
    dialog.TextEditors[0]->setText(u"c"_s);
    dialog.bbOkClick();
    EXPECT_EQ(values(), u"1=c;2=9;4=0"_s);

    // A value both desks add: the other desk's row stands and is shown; the retry adds nothing.
    ui.clearRecords();
    open();
    dialog.ActiveBoxes[2]->click();
    dialog.DecimalEditors[2]->setText(u"1,5"_s);
    otherDesk({u"insert into deffields_values (id_field, wrk_id, val_dec) values (3, %1, 2)"_s}, wrk);
    dialog.bbOkClick();
    EXPECT_EQ(ui.messageTexts(), QStringList{Changed});
    EXPECT_EQ(dialog.DecimalEditors[2]->text(), u"2,00"_s);
    dialog.bbOkClick();
    EXPECT_EQ(ui.messageTexts().size(), 1);
    EXPECT_EQ(values(), u"1=c;2=9;3=2.00;4=0"_s);

    // A row this clerk clears and the other desk deleted already is simply gone.
    ui.clearRecords();
    open();
    otherDesk({u"delete from deffields_values where id_field = 4 and wrk_id = %1"_s}, wrk);
    dialog.ActiveBoxes[3]->click();
    dialog.bbOkClick();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(values(), u"1=c;2=9;3=2.00"_s);
}

} // namespace

// The other desk holds the member's row (its clerk's save of him waits in an open transaction):
// every write of an entry that gives him a status is told within the bound, once, with nothing
// stored; the entry's reference to him and the status it gives each wait for his row, half the
// bound each. A remark changes no status and is stored at once.
TEST_F(TwoDesks, EveryWriteOfAnEntryIsToldWithinTheBoundWhileAnotherDeskHoldsTheMember)
{
    const testsupport::ScopedLockTimeout bound(5);
    const QString held = QString::fromUtf8(platform::dbtext::lockTimeout);
    const QString addFailed = u"Błąd dodawania do rejestru zawieszeń i skreśleń!"_s;
    struct Case {
        const char* name;
        std::function<void(int wrk, int entry)> write;
        QStringList messages; // %1: the member's number
        const char* entries;  // the member's entries afterwards
    };
    const Case cases[] = {
        {"a strike-off",
         [&](int wrk, int) {
             TfmZawieszAdd dialog(context(), wrk);
             dialog.cbPowod->setCurrentIndex(dialog.cbPowod->findText(u"skreślony na życzenie"_s));
             dialog.edUchwalaOd->setText(u"2/S"_s);
             dialog.bbOkClick();
         },
         {addFailed + u'\n' + held}, "3||2002-12-31|1|"},
        {"a group entry",
         [&](int wrk, int) {
             TfmZawieszAddAll dialog(context(), QDate(2020, 5, 10));
             dialog.SelectionSql = {u"select wrk_id from workers where wrk_id = ?"_s, {wrk}};
             dialog.edUchwalaOd->setText(u"3/G"_s);
             dialog.dtpOd->setDate(QDate(2026, 3, 1));
             dialog.bbOkClick();
         },
         {addFailed + u"\n%1\n"_s + held}, "3||2002-12-31|1|"},
        {"a cancellation",
         [&](int, int entry) {
             TfmZawieszCancel dialog;
             ui.queueDialogScript([&](QDialog&) {
                 dialog.rbBlad->setChecked(true);
                 dialog.bbOkClick();
                 return dialog.result();
             });
             dialog.cancelEntry(here, entry);
         },
         {held}, "3||2002-12-31|1|"},
        {"an end",
         [&](int, int entry) {
             TfmZawieszEdit dialog(context(), entry);
             dialog.dbeUchwalaDo->setText(u"9/W"_s);
             dialog.dtpDo->setDate(QDate(2026, 6, 30));
             ui.queueAnswer(true);
             dialog.bbOkClick();
         },
         {held}, "3||2002-12-31|1|"},
        {"a resumption of the list operation",
         [&](int wrk, int) {
             TfmListaOpAdd::Context c;
             c.fib = &here;
             c.fee = app::feeReaderOn(here.ibdGalmo);
             c.today = QDate(2026, 3, 15);
             c.feeEntry = 300;
             c.selection = [wrk] { return platform::SqlStatement{u"select wrk_id from workers where wrk_id = ?"_s, {wrk}}; };
             TfmListaOpAdd dialog(c);
             dialog.FormShow();
             dialog.rbWzn->click();
             dialog.edNrUchwalyWzn->setText(u"5/O/2026"_s);
             dialog.dtpDataUchwalyDo->setDate(QDate(2026, 6, 20));
             dialog.dtpDo->setDate(QDate(2026, 6, 30));
             ui.queueAnswer(true);
             dialog.bbExecClick();
         },
         {u"Operacja dla %1 nie powiodła się!\n"_s + held}, "3||2002-12-31|1|"},
        {"a remark",
         [&](int, int entry) {
             TfmZawieszEdit dialog(context(), entry);
             dialog.DBMemo1->setPlainText(u"Uwaga A"_s);
             dialog.bbOkClick();
         },
         {}, "3||2002-12-31|1|Uwaga A"},
    };
    int next = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clearRecords();
        // Suspended compulsorily, with balances that cover his return.
        const QString number = u"QEV/0%1"_s.arg(++next);
        otherDesk({u"insert into workers (nr_ident, nazwisko, imiona, stan, short_nr, nruchwaly, dataprzyjecia) "
                   "values ('%2', 'Nowak', 'Jan', 1, '%3', '1/P/2020', '2020-05-10')"_s.arg(number).arg(next)});
        const int wrk = newest(u"wrk_id"_s, u"workers"_s);
        otherDesk({u"update saldo set kwota = 10000 where wrk_id = %1"_s, u"update saldo_narv set kwota = 10000 where wrk_id = %1"_s,
                   u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, uchwala_od, odwiesz_wpisowe, dlug, dlug_k, valid) "
                   "values (%1, 3, '2026-01-10', '2002-12-31', '1/Z', 0, 0, 0, '1')"_s},
                  wrk);
        const int entry = newest(u"id"_s, u"zawiesz"_s);
        ASSERT_EQ(stateOf(wrk), u"3"_s);

        platform::Transaction& holder = there.ibTransInsert();
        holder.start();
        holder.exec(u"update workers set uwagi = 'tam' where wrk_id = :W"_s, {{u"W"_s, wrk}});
        QElapsedTimer clock;
        clock.start();
        c.write(wrk, entry);
        const qint64 took = clock.elapsed();
        holder.rollback();

        QStringList messages;
        for (const QString& m : c.messages)
            messages << QString(m).replace(u"%1"_s, number);
        EXPECT_EQ(ui.messageTexts(), messages);
        // Told within the bound, with room for a busy machine; a second wait of the whole bound
        // would take twice as long.
        EXPECT_LT(took, 5000 + 2500);
        EXPECT_EQ(stored(u"select rodzaj, coalesce(uchwala_do, ''), cast(data_do as date), valid, coalesce(uwagi, '') "
                         "from zawiesz where wrk_id = %1 order by id"_s.arg(wrk)),
                  QString::fromUtf8(c.entries));
        EXPECT_EQ(stateOf(wrk), u"3"_s);
    }
}
