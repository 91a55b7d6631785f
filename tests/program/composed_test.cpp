// The program as main() puts it together, driven through its main window in both offices: the walk
// over members and their detail tabs, the windows every command opens, and the controls bound to
// commands against the login's rights and the office.
#include "tests/program/ComposedProgram.h"

#include "app/Application.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "finance/TfmBuforyWpl.h"
#include "output/CertificateRunRecord.h"
#include "platform/ScriptedUiService.h"
#include "platform/Dataset.h"
#include "platform/DatasetModel.h"
#include "register/CommandRegistry.h"
#include "register/TfmMain.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>

using testsupport::ComposedProgram;
using testsupport::showTab;
using testsupport::columnText;
using testsupport::commandControls;
using testsupport::enabled;
using testsupport::runEveryControl;
using testsupport::selectMember;
using testsupport::settle;
using testsupport::shownControl;

namespace {

QString controlText(const reg::TfmMain& main, const QString& name)
{
    if (auto* edit = main.findChild<QLineEdit*>(name))
        return edit->text();
    if (auto* label = main.findChild<QLabel*>(name))
        return label->text();
    if (auto* memo = main.findChild<QPlainTextEdit*>(name))
        return memo->toPlainText();
    ADD_FAILURE() << "no control " << name.toStdString();
    return {};
}

int gridRows(const reg::TfmMain& main, const QString& name)
{
    auto* grid = main.findChild<QTableView*>(name);
    if (!grid || !grid->model()) {
        ADD_FAILURE() << "no grid " << name.toStdString();
        return -1;
    }
    QAbstractItemModel* model = grid->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    return model->rowCount();
}

// The members of the list's page, all fetched.
int listedRows(const reg::TfmMain& main)
{
    return gridRows(main, QStringLiteral("dbgMain"));
}

// The "Nr" column of the member grid's current row.
QString listedNumber(const reg::TfmMain& main)
{
    return columnText(*main.dbgMain, main.dbgMain->currentIndex().row(), QStringLiteral("Nr"));
}

using Database = testsupport::ProgramDatabase;

// What each detail tab shows of a member, and where the database holds it: the grid, and the rows of
// the member's table ("%1" the member's condition).
struct GridCheck {
    const char* tab;
    const char* grid;
    const char* localCount;
    const char* centralCount;
};
const GridCheck GridChecks[] = {
    {"tsUprawnienia", "dbgUprawnienia", "select count(*) from uprawnienia where %1", "select count(*) from uprawnienia_ where %1"},
    {"tsUbezpieczenia", "dbgUbezp", "select count(*) from ubezp where %1", "select count(*) from ubezp_ where %1"},
    {"tsZasw", "dbgZasw", "select count(*) from zasw where %1", "select count(*) from zasw_ where %1"},
    {"tsKorespondencja", "dbgKoresp", "select count(*) from koresp_all where %1", "select count(*) from koresp_ where %1"},
    {"tsZawieszenia", "dbgZawiesz", "select count(*) from zawiesz where %1", "select count(*) from zawiesz_ where %1"},
    {"tsSzkolenia", "dbgSzkolenia", "select count(*) from szkol where %1", "select count(*) from szkol_ where %1"},
    {"tsCzas", "DBGrid2", "select count(*) from czas where %1",
     "select count(*) from czas where %1 and end_time is null"},
    {"tsZapomogi", "dgZapomogi", "select count(*) from zapomogi where %1", "select count(*) from zapomogi_ where %1"},
};

// The fields of the address tabs (and the registered address's town on the member tab), and the
// column of the member's row that each shows.
struct FieldCheck {
    const char* tab;
    const char* control;
    const char* table; // the member's table ("dadr", ...): "_" is appended centrally
    const char* column;
    const char* dictionary = ""; // "table.column": the text of the dictionary's row whose KOD is the column's
};
const FieldCheck FieldChecks[] = {
    {"tsDaneCzlonka", "dbDAdrMiejscowosc", "dadr", "miejscowosc"},
    {"tsAdres", "dbDAdrKOD", "dadr", "kod"},
    {"tsAdres", "dbDAdrULICA", "dadr", "ulica"},
    {"tsAdres", "dbKAdrMIEJSCOWOSC", "kadr", "miejscowosc"},
    {"tsAdres", "dbPAdrPOCZTA", "padr", "poczta"},
    {"tsAdres", "dbCAdrKOD", "cadr", "kod"},
    {"tsAdres", "dbDAdrdtPanstwo", "dadr", "panstwo", "dt_panstwo.panstwo"},
    {"tsAdres", "dbKAdrdtPanstwo", "kadr", "panstwo", "dt_panstwo.panstwo"},
};

// How a field of the member tab shows a column of the member's row.
enum class Shown {
    Text,
    Date,         // the date alone
    ValidityDate, // the date, and the empty-date sentinel as dashes
    Account,      // the number in groups of digits
    Dictionary,   // the text of the dictionary's row whose KOD is the column's value
    Consent,      // a tick box, ticked for "0" (no restriction)
};
struct MemberField {
    const char* control;
    const char* column; // of WORKERS (centrally WORKERS_)
    Shown shown;
    const char* dictionary = "";   // Dictionary: "table.column" of the text
    const char* regionalTable = ""; // where a regional office keeps the column, when not in WORKERS
    bool nationalOnly = false;     // the central identifiers, which a regional office does not show
};
const MemberField MemberFields[] = {
    {"dbNazwisko", "nazwisko", Shown::Text},
    {"dbImiona", "imiona", Shown::Text},
    {"dbNrIdent", "nr_ident", Shown::Text},
    {"dbeWrkId", "wrk_id", Shown::Text, "", "", true},
    {"dbeRelvId", "relv_id", Shown::Text, "", "", true},
    {"dbWorkersDATAWAZNOSCI_OD", "datawaznosci_od", Shown::ValidityDate},
    {"dbWorkersDATAWAZNOSCI", "datawaznosci", Shown::ValidityDate},
    {"dbWorkersDATAWAZNOSCI_UBEZP_OD", "datawaznosci_ubezp_od", Shown::ValidityDate},
    {"dbWorkersDATAWAZNOSCI_UBEZP", "datawaznosci_ubezp", Shown::ValidityDate},
    {"dbWorkersdtStan", "stan", Shown::Dictionary, "dt_stan.stan"},
    {"dbWorkersKONTO_OK", "konto_ok", Shown::Account},
    {"dbWorkersKONTO_KR", "konto_kr", Shown::Account},
    {"dbWorkersDATAURODZENIA", "dataurodzenia", Shown::Date},
    {"dbWorkersPESEL", "pesel", Shown::Text},
    {"dbWorkersOBYWATELSTWO", "obywatelstwo", Shown::Text},
    {"dbWorkersDATADODANIA", "datadodania", Shown::Date},
    {"dbWorkersdtTytul", "tytul", Shown::Dictionary, "dt_tytul.tytul"},
    {"dbWorkersMIEJSCEURODZENIA", "miejsceurodzenia", Shown::Text},
    {"dbWorkersGRUPA", "grupa", Shown::Text, "", "locallimits"},
    {"dbWorkersdtRejon", "rejon", Shown::Dictionary, "dt_rejon.rejon"},
    {"dbWorkersUWAGI", "uwagi", Shown::Text},
    {"dbWorkersNRUCHWALY", "nruchwaly", Shown::Text},
    {"cbOchronaDanych", "ochronadanych", Shown::Consent},
};

// The text a member field shows for what the database holds, read by the test's own SQL.
QString expectedText(Database& db, const MemberField& f, const QVariant& stored)
{
    if (stored.isNull())
        return {};
    switch (f.shown) {
    case Shown::Text:
        return stored.toString().trimmed();
    case Shown::Date:
    case Shown::ValidityDate: {
        const QDateTime at = stored.toDateTime();
        if (f.shown == Shown::ValidityDate && at == QDateTime(QDate(2002, 12, 31), QTime(0, 0)))
            return QStringLiteral("----------");
        return at.time() == QTime(0, 0) ? at.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case Shown::Account:
        return stored.toString().remove(u' ');
    case Shown::Dictionary: {
        const QString table = QString::fromLatin1(f.dictionary).section(u'.', 0, 0);
        const QString column = QString::fromLatin1(f.dictionary).section(u'.', 1);
        return db.value(QStringLiteral("select coalesce(max(%1), '') from %2 where kod = %3")
                            .arg(column, table, stored.toString()))
            .toString()
            .trimmed();
    }
    case Shown::Consent:
        return stored.toString() == u"0" ? QStringLiteral("ticked") : QStringLiteral("unticked");
    }
    return {};
}

QString shownText(const reg::TfmMain& main, const MemberField& f)
{
    if (f.shown == Shown::Consent) {
        auto* box = main.findChild<QCheckBox*>(QString::fromLatin1(f.control));
        if (!box) {
            ADD_FAILURE() << "no control " << f.control;
            return {};
        }
        return box->isChecked() ? QStringLiteral("ticked") : QStringLiteral("unticked");
    }
    const QString text = controlText(main, QString::fromLatin1(f.control));
    return f.shown == Shown::Account ? QString(text).remove(u' ') : text;
}

// Compares every field of the member tab with the member's row read straight from the database
// ("member" the condition on the member's id); counts, per field, the members for whom the database
// holds something, so that the walk can tell a field it never saw filled.
void checkMemberTab(const reg::TfmMain& main, Database& db, const QString& member, bool national,
                    QMap<QString, int>& filled)
{
    for (const MemberField& f : MemberFields) {
        if (f.nationalOnly && !national)
            continue;
        const QString table = national ? QStringLiteral("workers_")
            : f.regionalTable[0] != '\0' ? QString::fromLatin1(f.regionalTable) : QStringLiteral("workers");
        const QVariant stored = db.rowValue(QStringLiteral("select %1 from %2 where %3")
                                                .arg(QString::fromLatin1(f.column), table, member));
        const QString expected = expectedText(db, f, stored);
        EXPECT_EQ(shownText(main, f).toStdString(), expected.toStdString()) << f.control;
        if (!expected.isEmpty() && expected != u"unticked")
            ++filled[QString::fromLatin1(f.control)];
    }
}

// The digits of an amount: "1 234,50 zł" and 1234.5000 both come to "123450" (two decimal places).
QString amountDigits(const QVariant& amount)
{
    QString text = amount.typeId() == QMetaType::QString ? amount.toString()
                                                         : QString::number(amount.toDouble(), 'f', 2);
    text.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return text;
}

// "Aktualny dług" of the suspensions tab: the member's debts as the member's LOCALLIMITS row holds them.
void checkCurrentDebt(const reg::TfmMain& main, Database& db, const QString& member)
{
    for (const auto& [control, column] : {std::pair{"dbDlugOk", "dlug"}, std::pair{"dbDlugK", "dlug_k"}}) {
        const QVariant stored = db.rowValue(QStringLiteral("select %1 from locallimits where %2")
                                                .arg(QString::fromLatin1(column), member));
        EXPECT_EQ(amountDigits(controlText(main, QString::fromLatin1(control))).toStdString(),
                  (stored.isNull() ? QString() : amountDigits(stored.toString().toDouble())).toStdString())
            << control;
    }
}

// The qualifications tab's memo names the specialisation of the qualification shown: one of the
// member's, by the dictionary's text.
void checkQualificationMemo(const reg::TfmMain& main, Database& db, const QString& member, bool national, int& named)
{
    const QString shown = controlText(main, QStringLiteral("dbmdbgUprawnieniadtSpja"));
    const QStringList stored = db.texts(QStringLiteral("select coalesce(d.specjalizacja, '') from %1 u left join dt_upr_spja d "
                                                       "on d.kod = u.specjalizacja where %2")
                                            .arg(national ? QStringLiteral("uprawnienia_") : QStringLiteral("uprawnienia"), member));
    if (stored.isEmpty())
        EXPECT_EQ(shown.toStdString(), "");
    else
        EXPECT_TRUE(stored.contains(shown)) << shown.toStdString() << " not in " << stored.join(u'|').toStdString();
    named += shown.isEmpty() ? 0 : 1;
}

// The journals tab names the member's journals: the titles of the journal dictionary.
void checkJournalTitles(const reg::TfmMain& main, Database& db, const QString& member, bool national, int& titled)
{
    auto* grid = main.findChild<QTableView*>(QStringLiteral("DBGrid2"));
    ASSERT_TRUE(grid && grid->model());
    QStringList shown;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        shown << grid->model()->index(row, 0).data().toString();
    QString condition = member;
    condition.replace(QStringLiteral("wrk_id"), QStringLiteral("c.wrk_id")).replace(QStringLiteral("relv_id"), QStringLiteral("c.relv_id"));
    QStringList stored = db.texts(QStringLiteral("select coalesce(d.tytul, '') from czas c left join dt_czas_ d on d.id = c.cz_id "
                                                 "and d.dostep = c.dostep where %1%2")
                                      .arg(condition, national ? QStringLiteral(" and c.end_time is null") : QString()));
    shown.sort();
    stored.sort();
    EXPECT_EQ(shown.join(u'|').toStdString(), stored.join(u'|').toStdString());
    for (const QString& title : std::as_const(shown)) {
        titled += title.isEmpty() ? 0 : 1;
        // and whole, not cut to "Inżynier ..."
        EXPECT_GE(grid->columnWidth(0), grid->fontMetrics().horizontalAdvance(title)) << title.toStdString();
    }
}

// Walks over members of the list's first page, shows every detail tab of each and compares what the
// tabs show with the database; gives how many rows the walked tabs showed in all.
int walkMembers(ComposedProgram& program, Database& db, bool national)
{
    reg::TfmMain& main = program.main();
    const int listed = listedRows(main);
    EXPECT_GT(listed, 10);
    int shown = 0;
    int fields = 0;
    QMap<QString, int> filled;
    int titled = 0;
    int named = 0;
    for (int row = 0; row < listed && row < 40; row += 3) {
        selectMember(main, row);
        const QString number = listedNumber(main);
        SCOPED_TRACE(number.toStdString());
        const QString where = QStringLiteral("nr_ident = '%1'").arg(number);
        QString member;
        if (national) {
            const QString wrk = db.value(QStringLiteral("select wrk_id from workers_ where ") + where).toString();
            const QString relv = db.value(QStringLiteral("select relv_id from workers_ where ") + where).toString();
            member = QStringLiteral("wrk_id = %1 and relv_id = '%2'").arg(wrk, relv);
        } else {
            member = QStringLiteral("wrk_id = %1").arg(db.value(QStringLiteral("select wrk_id from workers where ") + where).toString());
        }
        showTab(main, QStringLiteral("tsDaneCzlonka"));
        EXPECT_EQ(controlText(main, QStringLiteral("dbNrIdent")).toStdString(), number.toStdString());
        checkMemberTab(main, db, member, national, filled);
        for (const FieldCheck& f : FieldChecks) {
            showTab(main, QString::fromLatin1(f.tab));
            const QString table = QString::fromLatin1(f.table) + (national ? QStringLiteral("_") : QString());
            const QString dictionary = QString::fromLatin1(f.dictionary);
            const QVariant stored = dictionary.isEmpty()
                ? db.value(QStringLiteral("select coalesce(max(%1), '') from %2 where %3")
                               .arg(QString::fromLatin1(f.column), table, member))
                : db.value(QStringLiteral("select coalesce(max(d.%1), '') from %2 t join %3 d on d.kod = t.%4 where %5")
                               .arg(dictionary.section(u'.', 1), table, dictionary.section(u'.', 0, 0),
                                    QString::fromLatin1(f.column), member));
            EXPECT_EQ(controlText(main, QString::fromLatin1(f.control)).toStdString(), stored.toString().trimmed().toStdString())
                << f.control;
            fields += stored.toString().isEmpty() ? 0 : 1;
        }
        for (const GridCheck& g : GridChecks) {
            showTab(main, QString::fromLatin1(g.tab));
            if (QLatin1String(g.tab) == QLatin1String("tsZawieszenia"))
                checkCurrentDebt(main, db, member);
            else if (QLatin1String(g.tab) == QLatin1String("tsUprawnienia"))
                checkQualificationMemo(main, db, member, national, named);
            else if (QLatin1String(g.tab) == QLatin1String("tsCzas"))
                checkJournalTitles(main, db, member, national, titled);
            const int stored = db.count(QString::fromLatin1(national ? g.centralCount : g.localCount).arg(member));
            EXPECT_EQ(gridRows(main, QString::fromLatin1(g.grid)), stored) << g.grid;
            shown += stored;
        }
    }
    EXPECT_GT(fields, 0) << "the walked members have no addresses: the walk proves nothing";
    EXPECT_GT(titled, 0) << "the walked members have no journals: the walk proves nothing";
    EXPECT_GT(named, 0) << "no walked qualification names a specialisation: the walk proves nothing";
    // The member fields a clerk reads first are filled for the demo's members.
    for (const char* control : {"dbWorkersDATAURODZENIA", "dbWorkersOBYWATELSTWO", "dbWorkersDATADODANIA",
                                "dbWorkersdtTytul", "dbWorkersMIEJSCEURODZENIA", "dbWorkersKONTO_OK", "dbWorkersKONTO_KR",
                                "dbWorkersdtRejon", "dbWorkersdtStan"})
        EXPECT_GT(filled.value(QString::fromLatin1(control)), 0) << control << ": never filled, the walk proves nothing";
    return shown;
}

// The member with the most rows of a table, as the test finds him in the list's first page.
int rowOfMemberWith(ComposedProgram& program, Database& db, const QString& table, bool national)
{
    reg::TfmMain& main = program.main();
    for (int row = 0; row < listedRows(main); ++row) {
        selectMember(main, row);
        const QString where = QStringLiteral("nr_ident = '%1'").arg(listedNumber(main));
        const QString sql = national
            ? QStringLiteral("select count(*) from %1 t join workers_ w on w.wrk_id = t.wrk_id and w.relv_id = t.relv_id where w.")
            : QStringLiteral("select count(*) from %1 t join workers w on w.wrk_id = t.wrk_id where w.");
        if (db.count(sql.arg(table) + where) > 0)
            return row;
    }
    return 0;
}

} // namespace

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

// Regional office: a certificate run that ended without its document and could not take its stamp
// back (the program was ended at once) left its record in the working folder; the next start's
// login takes the stamp back and names the member once.
TEST(ComposedProgram, RegionalLoginTakesBackTheStampOfARunLeftWithoutItsDocument)
{
    auto program = ComposedProgram::regional(20);
    QVariant wrkId, certificate;
    QString member, identity;
    {
        Database db(*program);
        wrkId = db.value(QStringLiteral("select min(wrk_id) from workers"));
        const QString of = QStringLiteral(" where wrk_id = %1").arg(wrkId.toInt());
        // His certificate stamped with the counter's last number and his marks cleared, as the run
        // left them.
        db.exec(QStringLiteral("delete from zasw") + of);
        db.exec(QStringLiteral("insert into zasw (id, wrk_id, datawydania, datadruku, datawaznosci_od, datawaznosci, nr, "
                               "kopia) values (gen_id(id_kor, 1), %1, '2012-11-20', '2012-11-20', '2012-01-01', "
                               "'2012-12-31', '101', 0)")
                    .arg(wrkId.toInt()));
        db.exec(QStringLiteral("delete from nr_zasw"));
        db.exec(QStringLiteral("insert into nr_zasw (nr) values (101)"));
        db.exec(QStringLiteral("update locallimits set wydruk = 0, wydruk1 = 0") + of);
        certificate = db.value(QStringLiteral("select id from zasw") + of);
        member = db.value(QStringLiteral("select trim(nazwisko) || ' ' || trim(imiona) || ' (' || trim(nr_ident) || ')' "
                                         "from workers") + of)
                     .toString();
        identity = db.value(QStringLiteral("select rdb$get_context('SYSTEM', 'DB_NAME') from rdb$database")).toString();
    }
    const QString working = QDir::currentPath();
    QDir::setCurrent(program->workingFolder());
    QString run;
    {
        output::CertificateRunRecord record(QStringLiteral("galmo_rep_out.rtf"));
        ASSERT_EQ(record.append(identity, {wrkId.toInt(), certificate.toInt(), QStringLiteral("101"), QDate(2012, 11, 20),
                                           qint64(101), std::pair(QVariant(1), QVariant(1))}),
                  QString());
        run = record.runId();
    }
    QDir::setCurrent(working);
    {
        // The stamp committed under the run, as its transaction wrote it.
        Database db(*program);
        db.exec(QStringLiteral("insert into zasw_run_stamps (run_id, wrk_id, zasw_id, nr) values ('%1', %2, %3, 101)")
                    .arg(run)
                    .arg(wrkId.toInt())
                    .arg(certificate.toInt()));
    }

    program->show();
    EXPECT_EQ(program->ui().messageTexts().count(output::InterruptedRunText({member}, 1)), 1)
        << program->ui().messageTexts().join(u'|').toStdString();
    Database db(*program);
    const QString of = QStringLiteral(" where wrk_id = %1").arg(wrkId.toInt());
    EXPECT_EQ(db.count(QStringLiteral("select count(*) from zasw") + of
                       + QStringLiteral(" and datadruku = '2002-12-31' and datawydania = '2002-12-31' and nr is null")),
              1);
    EXPECT_EQ(db.count(QStringLiteral("select count(*) from locallimits") + of
                       + QStringLiteral(" and wydruk = 1 and wydruk1 = 1")),
              1);
    EXPECT_EQ(db.count(QStringLiteral("select nr from nr_zasw")), 100);
    EXPECT_EQ(QDir(program->workingFolder()).entryList({QStringLiteral("*.zasw")}, QDir::Files), QStringList());
    EXPECT_EQ(db.count(QStringLiteral("select count(*) from zasw_run_stamps")), 0);
}

// Regional office: every detail tab shows the member moved to; a letter added through the tab's
// button shows at once; the central identifiers are not shown.
TEST(ComposedProgram, RegionalDetailTabsShowTheCurrentMember)
{
    auto program = ComposedProgram::regional(300);
    Database db(*program);
    // The demo's qualifications have no specialisation: half of them get one, for the tab to name.
    db.exec(QStringLiteral("update uprawnienia set specjalizacja = 1 where mod(wrk_id, 2) = 0"));
    program->show();
    reg::TfmMain& main = program->main();
    EXPECT_GT(walkMembers(*program, db, false), 0);

    for (const char* name : {"dbeRelvId", "dbeWrkId", "sbCopyWrkId", "sbCopyRelvId"})
        EXPECT_FALSE(main.isControlShown(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(main.isControlShown(QStringLiteral("dbNrIdent")));

    selectMember(main, 5);
    showTab(main, QStringLiteral("tsKorespondencja"));
    const int before = gridRows(main, QStringLiteral("dbgKoresp"));
    program->ui().queueDialogScript([](QDialog& dialog) {
        auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("cbRodzaj"));
        kind->setCurrentIndex(kind->count() - 1);
        dialog.findChild<QPlainTextEdit*>(QStringLiteral("meOpis"))->setPlainText(QStringLiteral("Pismo w sprawie składki"));
        dialog.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        return dialog.result();
    });
    main.findChild<QPushButton*>(QStringLiteral("bbKorespAdd"))->click();
    settle();
    EXPECT_EQ(gridRows(main, QStringLiteral("dbgKoresp")), before + 1) << program->ui().messageTexts().join(u'|').toStdString();
}

// National office: every detail tab shows the central member moved to; an insurance period added
// through the tab's button shows at once.
TEST(ComposedProgram, NationalDetailTabsShowTheCurrentMember)
{
    auto program = ComposedProgram::national(3000);
    Database db(*program);
    db.exec(QStringLiteral("update uprawnienia set specjalizacja = 1 where mod(wrk_id, 2) = 0"));
    program->show();
    reg::TfmMain& main = program->main();
    EXPECT_EQ(main.windowTitle(), QStringLiteral("VOSTRIN - Biuro Krajowe"));
    EXPECT_GT(walkMembers(*program, db, true), 0);

    for (const char* name : {"dbeRelvId", "dbeWrkId", "sbCopyWrkId", "sbCopyRelvId"})
        EXPECT_TRUE(main.isControlShown(QString::fromLatin1(name))) << name;

    selectMember(main, rowOfMemberWith(*program, db, QStringLiteral("ubezp_"), true));
    showTab(main, QStringLiteral("tsUbezpieczenia"));
    const int before = gridRows(main, QStringLiteral("dbgUbezp"));
    program->ui().queueDialogScript([](QDialog& dialog) {
        dialog.findChild<QDateEdit*>(QStringLiteral("dtpOd"))->setDate(QDate(2031, 1, 1));
        dialog.findChild<QLineEdit*>(QStringLiteral("edZakres"))->setText(QStringLiteral("50000"));
        dialog.findChild<QLineEdit*>(QStringLiteral("edSkladki"))->setText(QStringLiteral("120"));
        dialog.findChild<QPlainTextEdit*>(QStringLiteral("meUbezp"))->setPlainText(QStringLiteral("Towarzystwo Ubezpieczeń"));
        dialog.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        return dialog.result();
    });
    main.findChild<QPushButton*>(QStringLiteral("bbUbezpAdd"))->click();
    settle();
    EXPECT_EQ(gridRows(main, QStringLiteral("dbgUbezp")), before + 1) << program->ui().messageTexts().join(u'|').toStdString();
    // The new period stands first and current; the member's row of the list and his tab show the
    // validity it gives him, without a new search.
    auto* periods = main.findChild<QTableView*>(QStringLiteral("dbgUbezp"));
    EXPECT_EQ(columnText(*periods, 0, QStringLiteral("Okres do")).toStdString(), "2031-12-31");
    EXPECT_EQ(periods->currentIndex().row(), 0);
    EXPECT_EQ(columnText(*main.dbgMain, main.dbgMain->currentIndex().row(), QStringLiteral("Ważność ubezp.")).toStdString(),
              "2031-12-31");
    showTab(main, QStringLiteral("tsDaneCzlonka"));
    EXPECT_EQ(controlText(main, QStringLiteral("dbWorkersDATAWAZNOSCI_UBEZP")).toStdString(), "2031-12-31");

    // A candidate's empty validity shows as dashes, as a regional office shows it.
    db.exec(QStringLiteral("update workers set datawaznosci_od = '2002-12-31', datawaznosci = '2002-12-31', "
                           "datawaznosci_ubezp_od = '2002-12-31', datawaznosci_ubezp = '2002-12-31' "
                           "where end_time is null and nr_ident = '%1'")
                .arg(listedNumber(main)));
    const int candidate = main.dbgMain->currentIndex().row();
    selectMember(main, candidate == 0 ? 1 : 0);
    selectMember(main, candidate);
    for (const char* field : {"dbWorkersDATAWAZNOSCI_OD", "dbWorkersDATAWAZNOSCI", "dbWorkersDATAWAZNOSCI_UBEZP_OD",
                              "dbWorkersDATAWAZNOSCI_UBEZP"})
        EXPECT_EQ(controlText(main, QString::fromLatin1(field)).toStdString(), "----------") << field;
    // ... and so does the list, read again
    const QString number = listedNumber(main);
    main.findChild<QPushButton*>(QStringLiteral("bbRefresh"))->click();
    settle();
    int found = 0;
    for (int r = 0; r < main.dbgMain->model()->rowCount(); ++r) {
        if (columnText(*main.dbgMain, r, QStringLiteral("Nr")) != number)
            continue;
        ++found;
        for (const char* title : {"Ważność zaśw.", "Ważność ubezp."})
            EXPECT_EQ(columnText(*main.dbgMain, r, QString::fromUtf8(title)).toStdString(), "----------") << title;
    }
    EXPECT_EQ(found, 1);

    // A certificate not yet printed: no print date on the member tab nor in the certificates grid.
    selectMember(main, rowOfMemberWith(*program, db, QStringLiteral("zasw_"), true));
    db.exec(QStringLiteral("update zasw set datadruku = '2002-12-31' where wrk_id in "
                           "(select wrk_id from workers_ where nr_ident = '%1')")
                .arg(listedNumber(main)));
    const int withCertificate = main.dbgMain->currentIndex().row();
    selectMember(main, withCertificate == 0 ? 1 : 0);
    selectMember(main, withCertificate);
    showTab(main, QStringLiteral("tsDaneCzlonka"));
    EXPECT_EQ(controlText(main, QStringLiteral("dbDataZaswDATADRUKU")).toStdString(), "----------");
    showTab(main, QStringLiteral("tsZasw"));
    auto* certificates = main.findChild<QTableView*>(QStringLiteral("dbgZasw"));
    ASSERT_GT(certificates->model()->rowCount(), 0);
    EXPECT_EQ(columnText(*certificates, 0, QStringLiteral("Wydrukowano:")).toStdString(), "----------");
}

namespace {

bool commandSupplied(const reg::TfmMain& main, const QString& command)
{
    // The window's own commands are its slots.
    return main.commands().has(command)
        || main.metaObject()->indexOfMethod((command + QStringLiteral("()")).toLatin1().constData()) >= 0;
}

// Commands that no Part gives a handler. None today: a control whose command is missing is a fault.
const QStringList CommandsWithoutHandler = {};

// Controls whose state follows the current member and his rows (the record buttons of the
// correspondence, insurance and suspension tabs, the payments tab, the lists' and the print
// buffer's current state), not the login alone: only their command must be there.
const QStringList FollowTheData = {
    "bbKorespAdd", "bbKorespEdit", "bbKorespDel", "bbUbezpAdd", "bbUbezpEdit", "bbUbezpDel", "bbUbezpAkc",
    "bbZawieszAdd", "bbZawieszEdit", "bbZawieszCancel", "bbFillData", "bbDlug", "bbWplAdd", "bbWplEdit", "bbWplDel",
    "bbWplPrzek", "bbWplZwrot", "bbCompute", "bbWplBank", "bbWpisowe", "bbWydrukKP", "bbSzkolFilter", "bbPolaValues",
    "bbListy", "ListName", "sbListSearch", "dbcbListSearch", "bbOperacjaCommit", "bbOperacjaNew", "dbcbListyOperacji",
    "tbListAdd", "tbListDel", "tbListAddAll", "tbListDelAll", "mmiListClear", "mmiListDel", "mmiListAdd",
    "mmiListAddAll", "bbZaswPrint", "bbZaswEdit", "bbZaswDel", "bbZaswFill", "bbSaldaDet", "bbWplAnuluj",
};

// Controls the window shows disabled whatever the login: the hidden qualifications-register tab's
// buttons.
const QStringList DisabledByDesign = {"bbOsobaUprawAdd", "bbOsobaUprawDel"};

// The rights of the login: a control and the area whose view and edit rights it needs.
const std::pair<const char*, const char*> EditRights[] = {
    {"tbAdd", "DANE"}, {"tbEdit", "DANE"}, {"tbDel", "DANE"}, {"mmiWorkersAkc", "DANE"}, {"mmiZmianaIzby", "DANE"},
    {"mmiNrChange", "DANE"}, {"bbSzkolBaza", "SZKOL_BAZA"}, {"bbUbezpNSynch", "UBEZP"}, {"bbUprAdd", "UPRAW"},
    {"bbUprEdit", "UPRAW"}, {"bbUprDel", "UPRAW"}, {"bbSzkolAdd", "SZKOL"}, {"bbSzkolEdit", "SZKOL"},
    {"bbSzkolDel", "SZKOL"}, {"tbKorespAddAll", "KORESP"}, {"tbZawieszAddAll", "ZAWIESZ"}, {"bbZapomogiAdd", "ZAPOMOGI"},
    {"bbZapomogiEdit", "ZAPOMOGI"}, {"bbZapomogiDel", "ZAPOMOGI"}, {"bbCzasMngt", "CZAS"}, {"bbCzasWysylka", "LISTYWYS"},
    // the other doors to the same areas' writes
    {"bbDodajOsobe", "DANE"}, {"bbDodajTransgr", "DANE"}, {"tbGrupa", "DANE"}, {"mmiTrimKonta", "DANE"},
    {"tbSubskrAddAll", "CZAS"}, {"tbSubskrDelAll", "CZAS"}, {"bbSubskrAdd", "CZAS"}, {"bbSubskrDel", "CZAS"},
    {"tbSzkolAddAll", "SZKOL"}, {"bbZatrudAdd", "UPRAW"}, {"bbZatrudEdit", "UPRAW"}, {"bbZatrudDel", "UPRAW"},
};

// What the national office does not offer: member writes, certificate printing and marking, the
// print buffer, the group commands it restricts, the branch and chamber changes of the database
// menu, and what works on the regional database only (the training catalogue, the named lists and
// the group commands that write there).
const QStringList NationalDisabled = {
    "tbAdd", "tbEdit", "tbDel", "bbDodajOsobe", "bbDodajTransgr", "bbDrukujZasw", "tbGrupa", "tbZawieszAddAll",
    "tbFunkcjaAddAll", "tbWydruk", "tbWydrukOut", "tbWydrukOutAll", "mmiZmianaIzby", "mmiNrChange", "bbSzkolBaza",
    "bbCzasMngt", "bbCzasWysylka", "bbSubskrAdd", "bbSubskrDel",
    // the suspensions, their completion and cancel, the debt's collection, the qualifications, trainings
    // and aid write the regional database
    "bbZawieszAdd", "bbZawieszEdit", "bbFillData", "bbZawieszCancel", "bbDlug", "bbUprAdd", "bbUprEdit", "bbUprDel",
    "bbSzkolAdd", "bbSzkolEdit", "bbSzkolDel", "bbSzkolFilter", "bbZapomogiAdd", "bbZapomogiEdit", "bbZapomogiDel",
    "mmiPrintBufferClear", "mmiPrintBufferDel", "mmiPrintBufferAdd", "mmiPrintBufferAddAll", "mmiPrintBufferTemplate",
    "tbToPrintAdd", "tbToPrintDel", "tbToPrintAddAll", "tbToPrintDelAll",
    // the named lists and the group commands kept in the regional database
    "mmiListyZ", "tbKorespAddAll", "tbSubskrAddAll", "tbSubskrDelAll", "tbSzkolAddAll", "mmiTrimKonta",
    // the certificates, the payment buffers, the CSV export, the two histories and the cash report are
    // regional; the login window logs in to a regional database only
    "bbZaswPrint", "bbZaswEdit", "bbZaswDel", "bbZaswFill", "bbZwrotBufor", "mmiExportCSV", "tbExportCSV",
    "bbDataHistory", "bbHistoriaUprawnien", "bbRaportKasowy", "mmiLogout",
};

// Checks every command-bound control of the main window against its command, the rights of the
// login (`privileges` empty: all rights) and the office; gives the failures, one line each.
QStringList controlFaults(const reg::TfmMain& main, const QStringList& privileges, bool national)
{
    QStringList faults;
    const auto has = [&privileges](const QString& area) {
        return privileges.isEmpty()
            || (privileges.contains(area + QStringLiteral("_R")) && privileges.contains(area + QStringLiteral("_E")));
    };
    for (const auto& [control, command] : commandControls(main)) {
        const QString name = control->objectName();
        const bool supplied = commandSupplied(main, command);
        if (!supplied) {
            if (!CommandsWithoutHandler.contains(command))
                faults << name + QStringLiteral(": no command ") + command;
            if (enabled(control))
                faults << name + QStringLiteral(": enabled without its command");
            continue;
        }
        bool expected = true;
        for (const auto& [controlName, area] : EditRights)
            if (name == QLatin1String(controlName) && !has(QString::fromLatin1(area)))
                expected = false;
        if (national && NationalDisabled.contains(name))
            expected = false;
        if (name == QLatin1String("mmiAdminPanel"))
            expected = privileges.isEmpty() || national;
        if ((FollowTheData.contains(name) && expected) || DisabledByDesign.contains(name) || !shownControl(main, control))
            continue;
        if (enabled(control) != expected)
            faults << name + (expected ? QStringLiteral(": disabled") : QStringLiteral(": enabled"));
    }
    return faults;
}

} // namespace

// Every control bound to a command is enabled exactly when its command is there and the rights and
// the office allow it: an all-rights login and a read-only role of a regional office, the national
// administrator.
TEST(ComposedProgram, RegionalControlsFollowCommandsAndAllRights)
{
    auto program = ComposedProgram::regional(40);
    program->show();
    const QStringList faults = controlFaults(program->main(), {}, false);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST(ComposedProgram, RegionalControlsFollowARestrictedRole)
{
    auto program = ComposedProgram::regional(40);
    // Views some areas, edits fewer, does not see the rest.
    const QStringList privileges = {"DANE_R", "WPLATY_R", "WPLATY_E", "UBEZP_R", "KORESP_R", "KORESP_E", "ZASW_R"};
    program->loginAsLocalUser(QStringLiteral("ANNA"), QStringLiteral("PRACOWNIK"), privileges);
    program->show();
    reg::TfmMain& main = program->main();
    ASSERT_EQ(main.role.RoleId, QStringLiteral("PRACOWNIK")) << program->ui().messageTexts().join(u'|').toStdString();
    const QStringList faults = controlFaults(main, privileges, false);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    const std::pair<const char*, bool> tabs[] = {
        {"tsDaneCzlonka", true}, {"tsAdres", true}, {"tsWplaty", true}, {"tsUbezpieczenia", true},
        {"tsKorespondencja", true}, {"tsZasw", true}, {"tsUprawnienia", false}, {"tsSzkolenia", false},
        {"tsZawieszenia", false}, {"tsCzas", false}, {"tsZapomogi", false},
    };
    for (const auto& [tab, shown] : tabs)
        EXPECT_EQ(main.isControlShown(QString::fromLatin1(tab)), shown) << tab;
}

TEST(ComposedProgram, NationalControlsFollowCommandsRightsAndOffice)
{
    auto program = ComposedProgram::national(1000);
    program->show();
    reg::TfmMain& main = program->main();
    ASSERT_EQ(main.role.RoleId, QStringLiteral("admin")) << program->ui().messageTexts().join(u'|').toStdString();
    QStringList privileges;
    {
        QSqlDatabase central = testsupport::openCentral(QStringLiteral("composed_privs"), program->centralDatabase());
        privileges = testsupport::queryRows(central, QStringLiteral("select priv from roles_privs_narv where role_id = 'admin'"));
        central.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("composed_privs"));
    const QStringList faults = controlFaults(main, privileges, true);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    for (const char* name : {"tsFunkcje", "tsRub", "bbFunkcje", "bbPolaValues", "bbUbezpNSynch"})
        EXPECT_FALSE(main.isControlShown(QString::fromLatin1(name))) << name;
}

namespace {

QString describe(const QMap<QString, QStringList>& seen)
{
    QStringList lines;
    for (auto it = seen.begin(); it != seen.end(); ++it)
        lines << it.key() + QStringLiteral(" -> ") + it.value().join(QStringLiteral(" | "));
    return lines.join(u'\n');
}

} // namespace

// Every window a menu item, tool button or tab button opens comes up and goes again, without an
// error; "Koniec" asks first and closes the window on yes.
TEST(ComposedProgram, RegionalWindowsOpenAndClose)
{
    auto program = ComposedProgram::regional(60);
    program->show();
    reg::TfmMain& main = program->main();
    Database db(*program);
    selectMember(main, rowOfMemberWith(*program, db, QStringLiteral("zasw"), false));

    const QMap<QString, QStringList> seen = runEveryControl(*program, testsupport::CommandsNotRunInWalks);
    const QString all = describe(seen);
    EXPECT_FALSE(all.contains(QStringLiteral("error: "))) << all.toStdString();
    // Windows of the frame and of the detail tabs, each opened by its control.
    const std::pair<const char*, const char*> windows[] = {
        {"mmiPasswdChange", "fmZmianaHasla"}, {"mmiAdminPanel", "fmAdminPanel"}, {"mmiTaskSettings", "fmUstawieniaZadan"},
        {"mmiStateColorSettings", "fmUstawieniaKolorow"}, {"mmiStats", "fmStats"}, {"mmiAbout", "fmAbout"},
        {"mmiListyZ", "fmListy"}, {"bbUprAdd", "fmUprAdd"}, {"bbZaswEdit", "fmZaswEdit"}, {"bbKorespAdd", "fmKorespAdd"},
        {"BitBtn3", "fmNumerHist"}, {"bbCzasMngt", "fmCzasBaza"}, {"bbSzkolBaza", "fmSzkolBaza"},
    };
    for (const auto& [control, window] : windows)
        EXPECT_TRUE(seen.value(QString::fromLatin1(control)).contains(QString::fromLatin1(window)))
            << control << " -> " << seen.value(QString::fromLatin1(control)).join(u'|').toStdString();

    // "Program -> Koniec": the question first; "no" keeps the window, "yes" closes it.
    QAction* exit = main.commandAction(QStringLiteral("mmiExit"));
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(exit->isEnabled());
    program->ui().queueAnswer(false);
    exit->trigger();
    settle();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(program->ui().questionTexts().contains(QStringLiteral("Zakończyć pracę z programem?")));
    program->ui().queueAnswer(true);
    exit->trigger();
    settle();
    EXPECT_FALSE(main.isVisible());
}

TEST(ComposedProgram, NationalWindowsOpenAndClose)
{
    auto program = ComposedProgram::national(1000);
    program->show();
    const QMap<QString, QStringList> seen = runEveryControl(*program, testsupport::CommandsNotRunInWalks);
    const QString all = describe(seen);
    EXPECT_FALSE(all.contains(QStringLiteral("error: "))) << all.toStdString();
    // Nothing acts on the regional database the national office does not open.
    EXPECT_FALSE(all.contains(QStringLiteral("Brak połączenia z bazą danych."))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Można przenieść do innej izby jedynie czynnego członka!"))) << all.toStdString();
}

// A program composed after another in the same process runs its own handlers: none of the first
// one's outlives it, so "Ustawienia zadań" right after "Przyjęcie członka" opens over the main window
// the clerk sees, never over the one that is gone.
TEST(ComposedProgram, ASecondProgramInTheProcessRunsOnlyItsOwnCommandsAndWindows)
{
    const QString taskSettings = QStringLiteral("mmiTaskSettingsClick");
    const QStringList registeredBefore = app::Application::instance().registeredNames();
    {
        auto first = ComposedProgram::regional(20);
        first->show();
        ASSERT_TRUE(reg::commandRegistry().has(taskSettings));
        ASSERT_TRUE(app::Application::instance().isRegistered(QStringLiteral("fmBuforyWpl")));
    }
    EXPECT_FALSE(reg::commandRegistry().has(taskSettings));
    // The windows' factories went with the program's data modules.
    EXPECT_EQ(app::Application::instance().registeredNames().join(u' ').toStdString(),
              registeredBefore.join(u' ').toStdString());

    auto program = ComposedProgram::regional(20);
    program->show();
    reg::TfmMain& main = program->main();
    for (const char* command : {"mmiWorkersAkc", "mmiTaskSettings"})
        ASSERT_NE(main.commandAction(QString::fromLatin1(command)), nullptr) << command;
    main.commandAction(QStringLiteral("mmiWorkersAkc"))->trigger();
    settle();
    program->ui().clearRecords();
    const QWidget* parent = nullptr;
    program->ui().queueDialogScript([&parent](QDialog& dialog) {
        parent = dialog.parentWidget();
        return int(QDialog::Rejected);
    });
    main.commandAction(QStringLiteral("mmiTaskSettings"))->trigger();
    settle();
    EXPECT_EQ(program->ui().dialogs(), QStringList{QStringLiteral("fmUstawieniaZadan")});
    EXPECT_EQ(parent, &main);

    // A window made on first use is made on this program's data module.
    auto* buffers = app::instanceOf<finance::TfmBuforyWpl>("fmBuforyWpl");
    ASSERT_NE(buffers, nullptr);
    auto* grid = buffers->findChild<QTableView*>(QStringLiteral("dbgBufory"));
    ASSERT_TRUE(grid);
    QAbstractItemModel* shown = grid->model();
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(shown))
        shown = proxy->sourceModel();
    auto* model = qobject_cast<platform::DatasetModel*>(shown);
    ASSERT_TRUE(model);
    EXPECT_EQ(&model->dataset(), &data::dmFib()->dataset(QStringLiteral("IBTBuforyWplat")));
}
