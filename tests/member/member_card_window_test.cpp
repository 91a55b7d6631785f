// The member card, the branch change, the transfer and the user-defined field windows offscreen,
// opened the way the program opens them: the member list's edit command, the menu commands, the
// "Dodatkowe pola" button and the administration panel's hook.
#include "app/Application.h"
#include "app/TfmAdminPanel.h"
#include "data/AdminData.h"
#include "member/RegisterMember.h"
#include "member/TfmFieldAdd.h"
#include "member/TfmNrChange.h"
#include "member/TfmWorkersEdit.h"
#include "register/CommandRegistry.h"
#include "register/DetailTabs.h"
#include "register/MemberList.h"
#include "register/TfmMain.h"
#include "platform/DateEdit.h"
#include "tests/member/MemberCardFixture.h"
#include "tests/register/MainWindowTestSupport.h"
#include "tests/support/TextBoxes.h"
#include "tests/support/TimeZone.h"
#include "tests/support/TypedAmounts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QToolButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextCursor>

using namespace member;
using namespace membertest;
using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

const QString GuardText = u"Trwa synchronizacja baz lub prace administratorskie!\nProszę spróbować za chwilę."_s;

class WindowsTest : public CardDb {
protected:
    void SetUp() override
    {
        setup = regtest::mainWindowSetup(u"card"_s, commands, "[DataBaseConfiguration]\nAppType=BO\n");
        CardDb::SetUp();
        fib.ibdGalmo.exec(u"INSERT INTO DT_KODY_POCZTOWE (KOD, MIEJSCOWOSC, ID_POWIAT) VALUES ('31-100', 'Kraków', 3)"_s);
        main = std::make_unique<reg::TfmMain>(setup);
        main->role.AllRights = 1;
        tabs = std::make_unique<reg::DetailTabs>(*main, fib);
        app::Application::instance().session().system.SHORTNRPREFIX = u"QEV"_s;
        app::Application::instance().session().WorkDate = QDate(2012, 5, 10);
        app::Application::instance().session().settings.AppType = u"BO"_s;
        main->memberList->attach(reg::MemberListSource::local(fib, u"QEV"_s));
        RegisterMember(*main, commands);
        main->memberList->leFiNrChange();
        goTo(1);
    }
    void TearDown() override
    {
        app::Application::instance().destroyAll();
        tabs.reset();
        main.reset();
        CardDb::TearDown();
    }

    void goTo(int wrkId)
    {
        Dataset& w = ds("IBTWorkers");
        ASSERT_TRUE(w.locate(u"WRK_ID"_s, {wrkId}));
        // The pages of the main window that show the addresses and the group have them open.
        for (const char* name : {"IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits"})
            fibtest::openWithMasters(ds(name));
        for (const auto& d : fib.catalogue().datasets())
            d->flushPendingReread();
    }
    void run(const char* command) { main->runCommand(QString::fromLatin1(command)); }

    template <class T = QWidget>
    static T* child(QDialog& d, const char* name)
    {
        T* w = d.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Types into a bound edit as the user does.
    static void type(QDialog& d, const char* name, const QString& text)
    {
        if (auto* e = child<QLineEdit>(d, name)) {
            e->setText(text);
            emit e->textEdited(e->text());
        }
    }
    static void click(QDialog& d, const char* name)
    {
        if (auto* b = child<QAbstractButton>(d, name))
            b->click();
    }
    static int leftOpen(QDialog& d) { return d.isVisible() ? QDialog::Rejected : d.result(); }
    static void choose(QComboBox* box, const QString& text)
    {
        ASSERT_NE(box, nullptr);
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }

    reg::CommandRegistry commands;
    reg::MainWindowSetup setup;
    std::unique_ptr<reg::TfmMain> main;
    std::unique_ptr<reg::DetailTabs> tabs;
};

// ---- the card

TEST_F(WindowsTest, CardOpenedByTheEditCommandRefusesIncompleteDataThenSaves)
{
    bool checked = false;
    ui.queueDialogScript([&](QDialog& d) {
        auto* card = qobject_cast<TfmWorkersEdit*>(&d);
        EXPECT_NE(card, nullptr);
        if (!card)
            return int(QDialog::Rejected);
        EXPECT_EQ(card->windowTitle(), u"Edycja członka"_s);
        EXPECT_EQ(card->dbeNr->text(), u"QEV/BD/0007/12"_s);
        EXPECT_FALSE(card->sKRbank->isEnabled()); // an active member: no account buttons
        EXPECT_TRUE(card->gbKonta->isVisibleTo(card));
        EXPECT_EQ(card->dtpDataWniosku->date(), QDate(2002, 12, 31));
        type(d, "dbeNazwisko", u"Kowalski-Żółć"_s);
        type(d, "dbeObywatelstwo", QString());
        type(d, "dbeGrupa", u"G7"_s);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), u"Niekompletne dane!\nNie podano numeru, imienia, nazwiska lub obywatelstwa"_s);
        EXPECT_TRUE(d.isVisible() || d.result() == 0);
        type(d, "dbeObywatelstwo", u"polskie"_s);
        // Workplace: copied from the registered address, service dates and names filled on save.
        child<QCheckBox>(d, "cbCopyToPAdr")->setChecked(true);
        click(d, "bbDK");
        checked = true;
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_TRUE(checked);
    EXPECT_EQ(value(u"SELECT NAZWISKO FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"Kowalski-Żółć"_s);
    EXPECT_EQ(value(u"SELECT GRUPA FROM LOCALLIMITS WHERE WRK_ID = 1"_s).toString(), u"G7"_s);
    EXPECT_EQ(value(u"SELECT MIEJSCOWOSC || '|' || POCZTA || '|' || NAZWA FROM PADR WHERE WRK_ID = 1"_s).toString(),
              u"Warszawa|Warszawa| "_s);
    EXPECT_EQ(value(u"SELECT NARV_AKCPT FROM UBEZP WHERE ID = 12"_s).toString(), u"2"_s);
    for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits"})
        EXPECT_EQ(ds(name).state(), Dataset::State::Browse) << name;
}

// A save reads the member's details once, after the member list is read again, and they show
// what was stored for the member the list stands on.
TEST_F(WindowsTest, CardSaveReadsTheDetailsOnceAfterTheListIsReadAgain)
{
    int reads = 0;
    QMetaObject::Connection counting;
    ui.queueDialogScript([&](QDialog& d) {
        type(d, "dbeNRodowe", u"Rodowe"_s);
        type(d, "dbeGrupa", u"G9"_s);
        counting = QObject::connect(&ds("IBTLocalLimits"), &Dataset::opened, [&reads] { ++reads; });
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    for (const auto& d : fib.catalogue().datasets())
        d->flushPendingReread();
    QObject::disconnect(counting);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(value(u"SELECT NRODOWE FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"Rodowe"_s);
    EXPECT_EQ(ds("IBTWorkers").value(u"WRK_ID"_s).toInt(), 1);
    EXPECT_EQ(ds("IBTLocalLimits").value(u"WRK_ID"_s).toInt(), 1);
    EXPECT_EQ(ds("IBTLocalLimits").text(u"GRUPA"_s), u"G9"_s);
    EXPECT_EQ(ds("IBTLocalLimits").state(), Dataset::State::Browse);
}

// A birth date an older register stored at a midnight Warsaw's clock skipped: the list and the card
// show the day, and the card saves without taking it for another desk's change; a date typed into
// the picker on such a day is stored as that day.
TEST_F(WindowsTest, CardWithABirthDateOnADayWithoutMidnightSaves)
{
    const testsupport::ScopedTimeZone clock("Europe/Warsaw");
    const QDate days[] = {QDate(1945, 4, 29), QDate(1946, 4, 14)};
    for (int i = 0; i < 2; ++i) {
        const QDate stored = days[i];
        const QDate typed = days[1 - i];
        SCOPED_TRACE(stored.toString(Qt::ISODate).toStdString());
        fib.ibdGalmo.exec(u"UPDATE WORKERS SET DATAURODZENIA = CAST('%1 00:00:00' AS TIMESTAMP) WHERE WRK_ID = 1"_s
                              .arg(stored.toString(u"yyyy-MM-dd")));
        main->memberList->leFiNrChange();
        goTo(1);
        Dataset& w = ds("IBTWorkers");
        EXPECT_EQ(w.displayText(w.currentRow(), w.fieldIndex(u"DATAURODZENIA"_s)), stored.toString(u"yyyy-MM-dd"));
        // The group alone changes: the stored birth date stays as it was.
        ui.queueDialogScript([&](QDialog& d) {
            auto* picker = child<QDateEdit>(d, "dtpDataUrodzenia");
            EXPECT_EQ(picker->date(), stored);
            type(d, "dbeGrupa", u"W%1"_s.arg(i));
            click(d, "bbOk");
            return leftOpen(d);
        });
        run("tbEditClick");
        EXPECT_EQ(ui.messageTexts(), QStringList());
        EXPECT_EQ(value(u"SELECT GRUPA FROM LOCALLIMITS WHERE WRK_ID = 1"_s).toString(), u"W%1"_s.arg(i));
        EXPECT_EQ(value(u"SELECT CAST(DATAURODZENIA AS VARCHAR(30)) FROM WORKERS WHERE WRK_ID = 1"_s).toString().left(19),
                  stored.toString(u"yyyy-MM-dd") + u" 00:00:00"_s);
        // The other day typed into the picker.
        ui.queueDialogScript([&](QDialog& d) {
            auto* picker = child<QDateEdit>(d, "dtpDataUrodzenia");
            QTest::keyClicks(picker, typed.toString(u"yyyy-MM-dd"));
            static_cast<platform::DateEdit*>(picker)->commitTyped();
            EXPECT_EQ(picker->date(), typed);
            click(d, "bbOk");
            return leftOpen(d);
        });
        run("tbEditClick");
        EXPECT_EQ(ui.messageTexts(), QStringList());
        EXPECT_EQ(value(u"SELECT CAST(DATAURODZENIA AS VARCHAR(30)) FROM WORKERS WHERE WRK_ID = 1"_s).toString().left(19),
                  typed.toString(u"yyyy-MM-dd") + u" 00:00:00"_s);
        ui.clearRecords();
    }
}

// Every birth date a register holds, the days around 1900 and one below the picker's usual range
// among them, is shown and stays stored when the clerk changes another field; none stays none.
TEST_F(WindowsTest, CardKeepsEveryStoredBirthDate)
{
    const QString days[] = {u"1899-12-31"_s, u"1900-01-01"_s, u"1900-01-02"_s, u"1899-12-30"_s, u"1850-06-15"_s, QString()};
    int i = 0;
    for (const QString& day : days) {
        SCOPED_TRACE(day.toStdString());
        fib.ibdGalmo.exec(day.isEmpty() ? u"UPDATE WORKERS SET DATAURODZENIA = NULL WHERE WRK_ID = 1"_s
                                        : u"UPDATE WORKERS SET DATAURODZENIA = CAST('%1 00:00:00' AS TIMESTAMP) WHERE WRK_ID = 1"_s.arg(day));
        main->memberList->leFiNrChange();
        goTo(1);
        const QString group = u"D%1"_s.arg(++i);
        ui.queueDialogScript([&](QDialog& d) {
            EXPECT_EQ(child<QDateEdit>(d, "dtpDataUrodzenia")->text().trimmed(), day);
            type(d, "dbeGrupa", group);
            click(d, "bbOk");
            return leftOpen(d);
        });
        run("tbEditClick");
        EXPECT_EQ(ui.messageTexts(), QStringList());
        EXPECT_EQ(value(u"SELECT GRUPA FROM LOCALLIMITS WHERE WRK_ID = 1"_s).toString(), group);
        const QVariant stored = value(u"SELECT CAST(DATAURODZENIA AS VARCHAR(30)) FROM WORKERS WHERE WRK_ID = 1"_s);
        EXPECT_EQ(stored.isNull() ? QString() : stored.toString().left(19), day.isEmpty() ? QString() : day + u" 00:00:00"_s);
        ui.clearRecords();
    }
}

TEST_F(WindowsTest, CardCancelledOrClosedLeavesNothingPending)
{
    for (const char* closing : {"bbCancel", "reject"}) {
        ui.queueDialogScript([this, closing](QDialog& d) {
            type(d, "dbeGrupa", u"G9"_s);
            type(d, "dbePNip", u"123"_s); // a workplace row the edit command began
            if (QByteArray(closing) == "reject")
                d.reject();
            else
                click(d, closing);
            return leftOpen(d);
        });
        run("tbEditClick");
        for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits"})
            EXPECT_EQ(ds(name).state(), Dataset::State::Browse) << name << " " << closing;
    }
    // A later save elsewhere writes nothing of the abandoned card.
    ds("IBTWorkers").edit();
    ds("IBTWorkers").setValue(u"NRODOWE"_s, u"Nowak"_s);
    ds("IBTWorkers").post();
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PADR"_s).toInt(), 0);
    EXPECT_EQ(value(u"SELECT COALESCE(GRUPA, '') FROM LOCALLIMITS WHERE WRK_ID = 1"_s).toString(), QString());
}

TEST_F(WindowsTest, CardPostcodeLooksUpTownAndAsksBeforeReplacingTheDistrict)
{
    fib.ibdGalmo.exec(u"UPDATE WORKERS SET REJON = 1 WHERE WRK_ID = 1"_s);
    ds("IBTWorkers").refresh();
    goTo(1);
    ui.queueAnswer(false);
    ui.queueAnswer(true);
    ui.queueDialogScript([&](QDialog& d) {
        auto* card = static_cast<TfmWorkersEdit*>(&d);
        type(d, "dbeDKod", u"31100"_s); // the sixth character runs the look-up
        EXPECT_EQ(card->dAdr.poczta->currentText(), u"Kraków"_s);
        EXPECT_EQ(ds("IBTWorkers").value(u"REJON"_s).toInt(), 1); // answered no
        card->dbeDKodExit(); // leaving the box asks again
        EXPECT_EQ(ds("IBTWorkers").value(u"REJON"_s).toInt(), 3);
        EXPECT_EQ(ds("IBTDAdr").text(u"POCZTA"_s), u"Kraków"_s);
        type(d, "dbeDKod", u"99"_s);
        card->dbeDKodExit();
        EXPECT_EQ(ui.lastMessage(), u"Niepoprawny kod!"_s);
        type(d, "dbeDEmail", u"zły adres"_s);
        card->bbOk->setFocus();
        click(d, "bbCancel");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_EQ(ui.questionTexts().size(), 2);
    EXPECT_EQ(ui.questionTexts().value(0),
              u"Aktualnie ustawiony rejon jest różny od rozpoznanego z kodu pocztowego!\nCzy chcesz zmienić dotychczasowy?"_s);
}

// A home-country postcode the clerk types only partly is refused at OK with its page brought to
// front, and nothing is stored; whole, it is stored as typed. A partial postcode an older register
// holds, left as it was, never blocks an unrelated change, and a foreign one is the clerk's.
TEST_F(WindowsTest, CardRefusesAPartlyTypedPostcodeButKeepsOneStoredSo)
{
    fib.ibdGalmo.exec(u"UPDATE KADR SET PANSTWO = 130 WHERE WRK_ID = 1"_s);
    fib.ibdGalmo.exec(u"UPDATE CADR SET KOD = '02-3', PANSTWO = 130 WHERE WRK_ID = 1"_s);
    fib.ibdGalmo.exec(u"INSERT INTO PADR (WRK_ID, NAZWA, KOD, ULICA, PANSTWO) VALUES (1, 'Biuro', '03-456', 'Polna', 130)"_s);
    main->memberList->leFiNrChange();
    goTo(1);
    const char* const stored = "00-950|00-950|02-3|03-456";
    const QString kody = u"SELECT d.KOD || '|' || k.KOD || '|' || c.KOD || '|' || p.KOD FROM DADR d JOIN KADR k ON k.WRK_ID = "
                         "d.WRK_ID JOIN CADR c ON c.WRK_ID = d.WRK_ID JOIN PADR p ON p.WRK_ID = d.WRK_ID WHERE d.WRK_ID = 1"_s;
    ui.queueDialogScript([&](QDialog& d) {
        auto* card = static_cast<TfmWorkersEdit*>(&d);
        const std::tuple<const char*, QLineEdit*, QWidget*, const char*> cases[] = {
            {"dbeDKod", card->dAdr.kod, card->tsDAdr, "31-1"},
            {"dbeKKod", card->kAdr.kod, card->tsKAdr, "3"},
            {"dbePKod", card->pAdr.kod, card->tsPAdr, "03-45"},
        };
        for (const auto& [name, box, page, partial] : cases) {
            SCOPED_TRACE(name);
            const QString before = box->text();
            type(d, name, QString::fromLatin1(partial));
            // The clerk presses Enter in the box: leaving it says so once, the OK does not repeat it.
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            box->setFocus();
            EXPECT_EQ(QApplication::focusWidget(), box);
            card->pcAdr->setCurrentWidget(card->tsCAdr);
            ui.clearRecords();
            click(d, "bbOk");
            EXPECT_EQ(ui.messageTexts(), QStringList{u"Niepoprawny kod!"_s});
            EXPECT_EQ(card->pcAdr->currentWidget(), page);
            EXPECT_EQ(card->focusWidget(), box);
            EXPECT_EQ(value(kody).toString(), QString::fromLatin1(stored));
            type(d, name, before);
        }
        // The correspondence address moves abroad: its partial postcode stays as typed.
        type(d, "dbeKKod", u"10-1"_s);
        choose(card->kAdr.panstwo, u"Niemcy"_s);
        type(d, "dbeDKod", u"31-100"_s);
        ui.clearRecords();
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(value(kody).toString(), u"31-100|10-1|02-3|03-456"_s);
}

// An e-mail address the clerk typed that the box's check calls wrong is refused at Enter or OK with
// its box focused, told once, and nothing is stored; a wrong address stored earlier and left as it
// was saves as it is.
TEST_F(WindowsTest, CardRefusesAWrongEmailAtEnterAndStoresNothing)
{
    fib.ibdGalmo.exec(u"UPDATE KADR SET EMAIL1 = 'stary@' WHERE WRK_ID = 1"_s);
    fib.ibdGalmo.exec(u"INSERT INTO PADR (WRK_ID, NAZWA, KOD, ULICA, PANSTWO) VALUES (1, 'Biuro', '03-456', 'Polna', 130)"_s);
    main->memberList->leFiNrChange();
    goTo(1);
    const QString emails = u"SELECT COALESCE(d.EMAIL, '') || '|' || COALESCE(k.EMAIL, '') || '|' || COALESCE(k.EMAIL1, '') || '|' "
                           "|| COALESCE(p.EMAIL, '') FROM DADR d JOIN KADR k ON k.WRK_ID = d.WRK_ID JOIN PADR p ON "
                           "p.WRK_ID = d.WRK_ID WHERE d.WRK_ID = 1"_s;
    const QString stored = value(emails).toString();
    ui.queueDialogScript([&](QDialog& d) {
        auto* card = static_cast<TfmWorkersEdit*>(&d);
        const std::tuple<const char*, AddressPage*, QWidget*, const char*> cases[] = {
            {"dbeDEmail", &card->dAdr, card->tsDAdr, "nie-adres@"},
            {"dbeKEmail", &card->kAdr, card->tsKAdr, "jan kowalski@poczta.pl"},
            {"dbePEmail", &card->pAdr, card->tsPAdr, "biuro.poczta.pl"},
        };
        for (const auto& [name, page, tab, wrong] : cases) {
            SCOPED_TRACE(name);
            QLineEdit* box = page->field(QString::fromLatin1(name));
            if (!box) {
                ADD_FAILURE() << "no box";
                continue;
            }
            const QString before = box->text();
            card->pcAdr->setCurrentWidget(tab);
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            type(d, name, QString::fromLatin1(wrong));
            box->setFocus();
            ui.clearRecords();
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(ui.messageTexts(), QStringList{u"Niepoprawny adres e-mail"_s});
            EXPECT_EQ(card->pcAdr->currentWidget(), tab);
            EXPECT_EQ(card->focusWidget(), box);
            EXPECT_EQ(value(emails).toString(), stored);
            // The OK with the focus elsewhere refuses it too.
            card->pcAdr->setCurrentWidget(card->tsCAdr);
            ui.clearRecords();
            click(d, "bbOk");
            EXPECT_EQ(ui.messageTexts(), QStringList{u"Niepoprawny adres e-mail"_s});
            EXPECT_EQ(card->pcAdr->currentWidget(), tab);
            EXPECT_EQ(card->focusWidget(), box);
            EXPECT_EQ(value(emails).toString(), stored);
            type(d, name, before);
        }
        // The wrong address stored earlier, untouched, saves beside a good one.
        type(d, "dbeKEmail", u"jan@poczta.pl"_s);
        ui.clearRecords();
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(value(emails).toString(), stored.section(u'|', 0, 0) + u"|jan@poczta.pl|"_s + stored.section(u'|', 2));
}

// A PESEL the clerk leaves partly typed is refused at OK with the box focused, told once whether the
// box or the OK tells it, and nothing is stored; a partial PESEL an older register holds, left as it
// was, never blocks an unrelated change.
TEST_F(WindowsTest, CardRefusesAPartlyTypedPeselButKeepsOneStoredSo)
{
    const QString refused = u"Nie poprawny lub niezgodny z datą urodzenia nr PESEL!"_s;
    fib.ibdGalmo.exec(u"UPDATE WORKERS SET PESEL = '02070803628' WHERE WRK_ID = 1"_s);
    main->memberList->leFiNrChange();
    goTo(1);
    const QString pesel = u"SELECT PESEL || '|' || COALESCE(NRODOWE, '') FROM WORKERS WHERE WRK_ID = %1"_s;
    ui.queueDialogScript([&](QDialog& d) {
        auto* card = static_cast<TfmWorkersEdit*>(&d);
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        type(d, "dbeNRodowe", u"Rodowe"_s);
        for (const char* partial : {"700101", "7001011234", "70010112a"}) {
            SCOPED_TRACE(partial);
            type(d, "dbePesel", QString::fromLatin1(partial));
            // OK pressed from the PESEL box, and from another box after leaving it.
            for (bool fromPesel : {true, false}) {
                (fromPesel ? static_cast<QWidget*>(card->dbePesel) : card->dbeGrupa)->setFocus();
                ui.clearRecords();
                click(d, "bbOk");
                EXPECT_EQ(ui.messageTexts(), QStringList{refused});
                EXPECT_EQ(card->focusWidget(), card->dbePesel);
                EXPECT_EQ(value(pesel.arg(1)).toString(), u"02070803628|"_s);
            }
        }
        type(d, "dbePesel", u"02070803628"_s);
        card->dbeGrupa->setFocus();
        ui.clearRecords();
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(value(pesel.arg(1)).toString(), u"02070803628|Rodowe"_s);

    fib.ibdGalmo.exec(u"UPDATE WORKERS SET PESEL = '700101' WHERE WRK_ID = 1"_s);
    main->memberList->leFiNrChange();
    goTo(1);
    ui.queueDialogScript([&](QDialog& d) {
        type(d, "dbeNRodowe", u"Stare"_s);
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(value(pesel.arg(1)).toString(), u"700101|Stare"_s);
}

// A postcode box the clerk clears holds no postcode, never the mask's hyphen: a required address
// is then told missing and nothing is stored, and the workplace's is stored as the card stores an
// empty workplace postcode. A workplace postcode an older version stored as "-" is no postcode to
// check, and stays as it was.
TEST_F(WindowsTest, CardStoresAClearedPostcodeEmptyAndLeavesAnOldHyphenAsItWas)
{
    fib.ibdGalmo.exec(u"INSERT INTO PADR (WRK_ID, NAZWA, KOD, ULICA, PANSTWO) VALUES (1, 'Biuro', '-', 'Polna', 130)"_s);
    main->memberList->leFiNrChange();
    goTo(1);
    const QString kody = u"SELECT '[' || COALESCE(k.KOD, '') || '|' || COALESCE(p.KOD, '') || ']' FROM KADR k JOIN PADR p "
                         "ON p.WRK_ID = k.WRK_ID WHERE k.WRK_ID = 1"_s;
    ui.queueDialogScript([&](QDialog& d) {
        auto* card = static_cast<TfmWorkersEdit*>(&d);
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        card->pcAdr->setCurrentWidget(card->tsPAdr);
        card->pAdr.kod->setFocus();
        card->dbeGrupa->setFocus(); // leaving the old "-" says nothing
        EXPECT_EQ(ui.messageTexts(), QStringList());
        type(d, "dbeKKod", QString());
        EXPECT_EQ(ds("IBTKAdr").text(u"KOD"_s), QString());
        card->dbeGrupa->setFocus();
        ui.clearRecords();
        click(d, "bbOk");
        EXPECT_EQ(ui.messageTexts(), QStringList{u"Niekompletne dane!\nNie podano adresu do korespondencji!"_s});
        EXPECT_EQ(value(kody).toString(), u"[00-950|-]"_s);
        type(d, "dbeKKod", u"00-950"_s);
        ui.clearRecords();
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(value(kody).toString(), u"[00-950|-]"_s);

    ui.queueDialogScript([&](QDialog& d) {
        type(d, "dbePKod", u"12"_s);
        type(d, "dbePKod", QString());
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(value(kody).toString(), u"[00-950| ]"_s);
}

// The birth-date box never looks empty while it holds a date: emptied, it shows the date again, and
// OK stores what it shows.
TEST_F(WindowsTest, CardBirthDateCannotBeEmptiedWhileItHoldsADate)
{
    fib.ibdGalmo.exec(u"UPDATE WORKERS SET DATAURODZENIA = '1970-01-01' WHERE WRK_ID = 1"_s);
    main->memberList->leFiNrChange();
    goTo(1);
    ui.queueDialogScript([&](QDialog& d) {
        auto* picker = child<platform::OptionalDateEdit>(d, "dtpDataUrodzenia");
        // Down from the first day it offers, as the arrow key steps, is the empty mark.
        static_cast<QDateEdit*>(picker)->setDate(picker->minimumDate());
        EXPECT_FALSE(picker->isEmpty());
        EXPECT_EQ(picker->text(), u"1970-01-01"_s);
        picker->setValue(QDate(1971, 2, 3));
        static_cast<QDateEdit*>(picker)->setDate(picker->minimumDate());
        EXPECT_EQ(picker->text(), u"1971-02-03"_s);
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(value(u"SELECT CAST(DATAURODZENIA AS VARCHAR(30)) FROM WORKERS WHERE WRK_ID = 1"_s).toString().left(10),
              u"1971-02-03"_s);
}

// Every text box of the card takes as many characters as its column holds and no more (the width read
// from the schema): a text one character too long is cut at the box, and OK stores the card whole.
TEST_F(WindowsTest, EveryCardTextBoxTakesAllItsColumnHoldsAndNoMore)
{
    struct Box {
        QString control, table, column;
    };
    std::vector<Box> boxes;
    const std::pair<const char*, const char*> personal[] = {
        {"dbeImie", "IMIONA"},   {"dbeNazwisko", "NAZWISKO"},   {"dbeNRodowe", "NRODOWE"},
        {"dbeImieOjca", "IMIEOJCA"}, {"dbePesel", "PESEL"},     {"dbcbMiejsceUrodzenia", "MIEJSCEURODZENIA"},
        {"dbeObywatelstwo", "OBYWATELSTWO"}, {"dbmeUwagi", "UWAGI"}, {"dbeKontoOk", "KONTO_OK"}};
    for (const auto& [control, column] : personal)
        boxes.push_back({QString::fromLatin1(control), u"WORKERS"_s, QString::fromLatin1(column)});
    boxes.push_back({u"dbeGrupa"_s, u"LOCALLIMITS"_s, u"GRUPA"_s});
    const std::tuple<const char*, const char*, const char*> addresses[] = {
        {"dbeDTel", "DADR", "TELEFON"},    {"dbeDTel1", "DADR", "TELEFON1"},  {"dbeDTelKom", "DADR", "TELEFONKOM"},
        {"dbeDFax", "DADR", "FAX"},        {"dbeDEmail", "DADR", "EMAIL"},    {"dbmeKNazwa", "KADR", "NAZWA"},
        {"dbeKTel", "KADR", "TELEFON"},    {"dbeKTelKom", "KADR", "TELEFONKOM"}, {"dbeKFax", "KADR", "FAX"},
        {"dbeKEmail", "KADR", "EMAIL"},    {"dbeKEmail1", "KADR", "EMAIL1"},  {"dbmeCNazwa", "CADR", "NAZWA"},
        {"dbmePNazwa", "PADR", "NAZWA"},   {"dbePTel1", "PADR", "TELEFON1"},  {"dbePTel2", "PADR", "TELEFON2"},
        {"dbePFax", "PADR", "FAX"},        {"dbePNip", "PADR", "NIP"},        {"dbePKonto", "PADR", "KONTO"},
        {"dbePEmail", "PADR", "EMAIL"},    {"dbeStanowisko", "PADR", "STANOWISKO"}, {"dbeObiekt", "PADR", "OBIEKT"},
        {"dbeZakres", "PADR", "ZAKRES"}};
    for (const auto& [control, table, column] : addresses)
        boxes.push_back({QString::fromLatin1(control), QString::fromLatin1(table), QString::fromLatin1(column)});
    for (const QString& page : {u"D"_s, u"K"_s, u"C"_s, u"P"_s})
        for (const auto& [control, column] : {std::pair{"dbe%1Kod", "KOD"}, std::pair{"dbcb%1Poczta", "POCZTA"},
                                              std::pair{"dbe%1Miasto", "MIEJSCOWOSC"}, std::pair{"dbe%1Ulica", "ULICA"}})
            boxes.push_back({QString::fromLatin1(control).arg(page), page + u"ADR"_s, QString::fromLatin1(column)});
    const auto width = [this](const Box& b) {
        return fib.ibdGalmo.queryValue(testsupport::TextColumnWidthSql, {{u"T"_s, b.table}, {u"C"_s, b.column}}).toInt();
    };
    ui.queueDialogScript([&](QDialog& d) {
        for (const Box& b : boxes) {
            SCOPED_TRACE(b.control.toStdString());
            const int columnWidth = width(b);
            EXPECT_GT(columnWidth, 0);
            QWidget* box = d.findChild<QWidget*>(b.control);
            EXPECT_NE(box, nullptr);
            const QString held = box ? testsupport::typeOneTooMany(box, columnWidth) : QString();
            // A line box takes all its column holds; a memo keeps a limit of its own within it.
            if (qobject_cast<QPlainTextEdit*>(box))
                EXPECT_LE(held.size(), columnWidth);
            else
                EXPECT_EQ(held.size(), columnWidth);
            EXPECT_FALSE(held.isEmpty());
            // An e-mail box is left with an address as long as its column, which the card stores.
            if (auto* edit = qobject_cast<QLineEdit*>(box); edit && b.column.startsWith(u"EMAIL"_s)) {
                const QString address = QString(columnWidth - 10, u'a') + u"@poczta.pl"_s;
                edit->selectAll();
                QTest::keyClicks(edit, address);
                EXPECT_EQ(edit->text(), address);
            }
        }
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_FALSE(ui.messageTexts().contains(QString::fromUtf8(CardSaveFailedText)));
    EXPECT_EQ(value(u"SELECT IMIEOJCA || '|' || MIEJSCEURODZENIA FROM WORKERS WHERE WRK_ID = 1"_s).toString(),
              QString(20, u'7') + u'|' + QString(40, u'7'));
    EXPECT_EQ(value(u"SELECT CHAR_LENGTH(OBIEKT) FROM PADR WHERE WRK_ID = 1"_s).toInt(), 1000);
    EXPECT_EQ(value(u"SELECT CHAR_LENGTH(d.MIEJSCOWOSC) || '|' || CHAR_LENGTH(d.TELEFON) || '|' || CHAR_LENGTH(k.EMAIL1) || '|' || "
                     "CHAR_LENGTH(w.OBYWATELSTWO) FROM DADR d JOIN KADR k ON k.WRK_ID = d.WRK_ID JOIN WORKERS w ON "
                     "w.WRK_ID = d.WRK_ID WHERE d.WRK_ID = 1"_s)
                  .toString(),
              u"40|30|50|35"_s);
}

// A remark and a workplace object stored longer than the 254 characters the card once took open and
// save whole; a key typed into a memo that holds all its column does is refused with a beep.
TEST_F(WindowsTest, CardKeepsLongMemosWholeAndAFullMemoRefusesTheKey)
{
    const QString remark = u"Żółć "_s.repeated(298) + u"abcdKONIEC"_s;
    const QString object = u"Budowa mostu "_s.repeated(60) + u"na Wiśle"_s;
    ASSERT_EQ(remark.size(), 1500);
    fib.ibdGalmo.exec(u"UPDATE WORKERS SET UWAGI = :U WHERE WRK_ID = 1"_s, {{u"U"_s, remark}});
    fib.ibdGalmo.exec(u"INSERT INTO PADR (WRK_ID, NAZWA, KOD, ULICA, OBIEKT) VALUES (1, 'Firma', '00-950', 'Prosta', :O)"_s,
                      {{u"O"_s, object}});
    main->memberList->leFiNrChange();
    goTo(1);
    ui.queueDialogScript([&](QDialog& d) {
        auto* memo = child<QPlainTextEdit>(d, "dbmeUwagi");
        auto* objectMemo = child<QPlainTextEdit>(d, "dbeObiekt");
        if (!memo || !objectMemo)
            return int(QDialog::Rejected);
        EXPECT_EQ(memo->toPlainText(), remark);
        EXPECT_EQ(objectMemo->toPlainText(), object);
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(700);
        memo->setTextCursor(cursor);
        QTest::keyClicks(memo, u"x"_s);
        EXPECT_EQ(memo->toPlainText(), remark);
        EXPECT_EQ(ui.beeps(), 1);
        type(d, "dbeImieOjca", u"Adam"_s);
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(value(u"SELECT IMIEOJCA FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"Adam"_s);
    EXPECT_EQ(value(u"SELECT UWAGI FROM WORKERS WHERE WRK_ID = 1"_s).toString(), remark);
    EXPECT_EQ(value(u"SELECT OBIEKT FROM PADR WHERE WRK_ID = 1"_s).toString(), object);
}

// A value as long as its column, the registered town among them (the card once took 22 of its 40
// characters), is corrected or completed at its end and stored whole, as another desk reads it.
TEST_F(WindowsTest, AValueAsLongAsItsColumnIsEditedAndStoredWhole)
{
    fib.ibdGalmo.exec(u"UPDATE DADR SET MIEJSCOWOSC = 'Kędzierzyn-Koźle, osiedle Pogorzelec 12b', "
                      "TELEFON = '+48 77 406 00 00 wew. 4321 SEK' WHERE WRK_ID = 1"_s);
    fib.ibdGalmo.exec(u"UPDATE KADR SET TELEFON = '+48 22 555 12 34, 567 89 01' WHERE WRK_ID = 1"_s);
    fib.ibdGalmo.exec(u"UPDATE WORKERS SET OBYWATELSTWO = 'polskie, niemieckie oraz ukraiński' WHERE WRK_ID = 1"_s);
    main->memberList->leFiNrChange();
    goTo(1);
    // '\b' is a backspace: the clerk corrects the last character or completes the value.
    const struct {
        const char* box;
        const char* read;
        const char* keys;
        const char* stored;
    } edits[] = {
        {"dbeDMiasto", "SELECT MIEJSCOWOSC FROM DADR", "\ba", "Kędzierzyn-Koźle, osiedle Pogorzelec 12a"},
        {"dbeDTel", "SELECT TELEFON FROM DADR", "\bC", "+48 77 406 00 00 wew. 4321 SEC"},
        {"dbeKTel", "SELECT TELEFON FROM KADR", " #2", "+48 22 555 12 34, 567 89 01 #2"},
        {"dbeObywatelstwo", "SELECT OBYWATELSTWO FROM WORKERS", "e", "polskie, niemieckie oraz ukraińskie"},
    };
    ui.queueDialogScript([&](QDialog& d) {
        for (const auto& e : edits)
            testsupport::typeAtEnd(child<QWidget>(d, e.box), QString::fromUtf8(e.keys));
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_EQ(ui.messageTexts(), QStringList());
    for (const auto& e : edits) {
        SCOPED_TRACE(e.box);
        EXPECT_EQ(testsupport::readAtAnotherDesk(fib.ibdGalmo, QString::fromUtf8(e.read) + u" WHERE WRK_ID = 1"_s).toString(),
                  QString::fromUtf8(e.stored));
    }
}

// The consent box says the same on both screens: "0" in OCHRONADANYCH records no restriction, which is
// the consent both boxes show ticked.
TEST_F(WindowsTest, ConsentBoxShowsWhatIsStoredOnTheTabAndTheCard)
{
    fib.ibdGalmo.exec(u"UPDATE WORKERS SET OCHRONADANYCH = '0' WHERE WRK_ID = 1"_s);
    fib.ibdGalmo.exec(u"UPDATE WORKERS SET OCHRONADANYCH = '1' WHERE WRK_ID = 2"_s);
    ds("IBTWorkers").refresh();
    auto* tabBox = main->findChild<QCheckBox*>(u"cbOchronaDanych"_s);
    ASSERT_NE(tabBox, nullptr);
    for (const auto& [wrkId, consent] : {std::pair{1, true}, std::pair{2, false}}) {
        SCOPED_TRACE(wrkId);
        goTo(wrkId);
        EXPECT_EQ(tabBox->isChecked(), consent);
        bool onCard = !consent;
        ui.queueDialogScript([&](QDialog& d) {
            if (auto* box = child<QCheckBox>(d, "DBCheckBox2"))
                onCard = box->isChecked();
            click(d, "bbCancel");
            return leftOpen(d);
        });
        run("tbEditClick");
        EXPECT_EQ(onCard, consent);
    }
}

// "Użyj" fills the journal address on its first press, for a member who has none yet and whose
// address pages the main window has not shown: the edit command opened the addresses and began the
// missing rows.
TEST_F(WindowsTest, UseAddressCopiesOnTheFirstPressIntoAddressesTheMemberLacks)
{
    fib.ibdGalmo.exec(u"INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, OBYWATELSTWO, STAN, TRANSGR) "
                      "VALUES (4, 'QEV/BD/0009/12', '120009', 'Zając', 'Piotr', 'polskie', 1, 0)"_s);
    fib.ibdGalmo.exec(u"INSERT INTO DADR (WRK_ID, KOD, POCZTA, MIEJSCOWOSC, ULICAPREFIX, ULICA, TELEFON, PANSTWO) VALUES "
                      "(4, '31-100', 'Kraków', 'Kraków', 'ul.', 'Długa 5', '12 111', 130)"_s);
    for (const char* name : {"IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits"})
        ds(name).close();
    main->memberList->leFiNrChange();
    ASSERT_TRUE(ds("IBTWorkers").locate(u"WRK_ID"_s, {4}));
    ui.queueDialogScript([&](QDialog& d) {
        child<QCheckBox>(d, "cbCopyToPAdr")->setChecked(false);
        click(d, "bbDK");
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("tbEditClick");
    EXPECT_FALSE(ui.messageTexts().contains(u"Nie podano adresu do wysyłki czasopism!"_s))
        << ui.messageTexts().join(u'|').toStdString();
    for (const char* table : {"CADR", "KADR"})
        EXPECT_EQ(value(u"SELECT KOD || '|' || POCZTA || '|' || MIEJSCOWOSC || '|' || ULICAPREFIX || '|' || ULICA FROM %1 "
                        "WHERE WRK_ID = 4"_s.arg(QLatin1String(table)))
                      .toString(),
                  u"31-100|Kraków|Kraków|ul.|Długa 5"_s)
            << table;
    EXPECT_EQ(value(u"SELECT TELEFON FROM KADR WHERE WRK_ID = 4"_s).toString(), u"12 111"_s);
}

// ---- branch change and transfer

TEST_F(WindowsTest, BranchChangeFromTheMenu)
{
    ui.queueDialogScript([this](QDialog& d) {
        auto* w = qobject_cast<TfmNrChange*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w)
            return int(QDialog::Rejected);
        EXPECT_EQ(w->leNewNrIzba->text() + w->cbBranza->currentText() + w->leNewNrRest->text(), u"QEV/BD/0007/12"_s);
        EXPECT_TRUE(w->bbCancel->isEnabled());
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), u"Operacja niepoprawna: wybrano tę samą branżę!"_s);
        choose(w->cbBranza, u"BO"_s);
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("mmiNrChangeClick");
    EXPECT_EQ(value(u"SELECT NR_IDENT FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"QEV/BO/0007/12"_s);

    fib.ibdGalmo.exec(u"UPDATE WORKERS SET TRANSGR = 1 WHERE WRK_ID = 1"_s);
    ds("IBTWorkers").refreshCurrentRow();
    ui.clearRecords();
    run("mmiNrChangeClick");
    EXPECT_EQ(ui.lastMessage(), u"Członkowie transgraniczni nie mogą zmieniać branży!"_s);
}

TEST_F(WindowsTest, BranchChangeThatMustNotBeCancelledAndItsFailures)
{
    fib.ibdGalmo.exec(u"UPDATE WORKERS SET NR_IDENT = 'QEV/XX/0007/12' WHERE WRK_ID = 1"_s);
    ds("IBTWorkers").refresh();
    goTo(1);
    ui.queueDialogScript([this](QDialog& d) {
        auto* w = static_cast<TfmNrChange*>(&d);
        EXPECT_FALSE(w->bbCancel->isEnabled());
        EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
        d.reject(); // Escape
        EXPECT_EQ(d.result(), 0);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), u"Proszę wybrać branżę!"_s);
        choose(w->cbBranza, u"BO"_s);
        fib.ibdGalmo.exec(u"UPDATE USE_MODIFIED SET SWITCHER = 0"_s);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), GuardText);
        fib.ibdGalmo.exec(u"UPDATE USE_MODIFIED SET SWITCHER = 1"_s);
        // Number 0008 with branch BO belongs to member 2: the procedure refuses.
        w->leOldNr->setText(u"QEV/XX/0008/12"_s);
        choose(w->cbBranza, u"BO"_s);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), u"Błąd zmiany nr członka!"_s);
        return d.result();
    });
    OpenBranchChange(*main, 0);
    EXPECT_EQ(value(u"SELECT NR_IDENT FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"QEV/XX/0007/12"_s);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZMIANANRU"_s).toInt(), 0);
}

TEST_F(WindowsTest, TransferFromTheMenu)
{
    ui.queueDialogScript([this](QDialog& d) {
        auto* w = qobject_cast<TfmZmianaIzby*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w)
            return int(QDialog::Rejected);
        EXPECT_EQ(w->NrIdent->text(), u"QEV/BD/0007/12"_s);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), u"Nie podano identyfikatora izby docelowej!"_s);
        choose(w->DstIzba, u"FYH"_s);
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("mmiZmianaIzbyClick");
    EXPECT_EQ(value(u"SELECT DST_IZBY FROM PRZENOSINY WHERE WRK_ID = 1"_s).toString(), u"c"_s);
    EXPECT_TRUE(value(u"SELECT UWAGI FROM WORKERS WHERE WRK_ID = 1"_s).toString().startsWith(u"abc "_s));

    ui.queueDialogScript([this](QDialog& d) {
        choose(static_cast<TfmZmianaIzby&>(d).DstIzba, u"TRX"_s);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), u"Operacje wyslania danych już wykonano w przeszlosci."_s);
        return leftOpen(d);
    });
    EXPECT_EQ(OpenTransfer(*main), QDialog::Rejected);

    fib.ibdGalmo.exec(u"UPDATE WORKERS SET STAN = 2 WHERE WRK_ID = 2"_s);
    ds("IBTWorkers").refresh();
    goTo(2);
    ui.clearRecords();
    run("mmiZmianaIzbyClick");
    EXPECT_EQ(ui.lastMessage(), u"Można przenieść do innej izby jedynie czynnego członka!"_s);
}

// ---- user-defined fields

TEST_F(WindowsTest, AdministrationPanelDefinesFieldsAndTheMainWindowStoresValues)
{
    data::AdminData backend(&fib, nullptr, false);
    app::TfmAdminPanel panel(backend, app::AdminContext{});
    panel.OpenFieldAdd = [](int editMode) { OpenFieldAdd(editMode); };
    for (const auto& [name, typeIndex] : {std::pair{u"Kwota"_s, 2}, std::pair{u"Nr d'x"_s, 4}}) {
        ui.queueDialogScript([this, name, typeIndex](QDialog& d) {
            auto* w = qobject_cast<TfmFieldAdd*>(&d);
            EXPECT_NE(w, nullptr);
            if (!w)
                return int(QDialog::Rejected);
            EXPECT_TRUE(w->cbTyp->isEnabled());
            w->edName->setText(u"  "_s + name);
            click(d, "bbOk");
            EXPECT_EQ(ui.lastMessage(), u"Nie wybrano typu!"_s);
            w->cbTyp->setCurrentIndex(typeIndex);
            click(d, "bbOk");
            return leftOpen(d);
        });
        QTest::mouseClick(panel.bbPoleAdd, Qt::LeftButton);
    }
    EXPECT_EQ(value(u"SELECT LIST(NAME, '|') FROM (SELECT NAME FROM DEFFIELDS ORDER BY ID)"_s).toString(), u"Kwota|Nr d'x"_s);
    EXPECT_EQ(fib[u"DEFFIELDS"_s].rowCount(), 2); // the panel's list was read again

    ui.queueDialogScript([this](QDialog& d) {
        auto* w = qobject_cast<TfmFieldValueEdit*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w || w->RowCount != 2)
            return int(QDialog::Rejected);
        EXPECT_EQ(w->windowTitle(), u"Dodatkowe pola - wartości"_s);
        EXPECT_FALSE(w->ActiveBoxes[0]->isChecked());
        EXPECT_FALSE(w->editorOf(0)->isEnabled());
        w->ActiveBoxes[0]->click();
        EXPECT_TRUE(w->editorOf(0)->isEnabled());
        w->DecimalEditors[0]->setText(u"1234567,89"_s);
        w->ActiveBoxes[1]->click();
        w->YesNoEditors[1]->setCurrentIndex(0);
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("bbPolaValuesClick");
    EXPECT_EQ(value(u"SELECT CAST(VAL_DEC AS VARCHAR(24)) FROM DEFFIELDS_VALUES WHERE VAL_DEC IS NOT NULL"_s).toString(),
              u"1234567.89"_s);
    EXPECT_EQ(value(u"SELECT VAL_BOOL FROM DEFFIELDS_VALUES WHERE VAL_BOOL IS NOT NULL"_s).toInt(), 1);

    // Shown again: the stored values; clearing a box deletes its row.
    ui.queueDialogScript([this](QDialog& d) {
        auto* w = static_cast<TfmFieldValueEdit*>(&d);
        EXPECT_EQ(w->DecimalEditors[0]->text(), u"1234567,89"_s);
        EXPECT_EQ(w->YesNoEditors[1]->currentText(), u"Tak"_s);
        w->ActiveBoxes[1]->click();
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("bbPolaValuesClick");
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM DEFFIELDS_VALUES"_s).toInt(), 1);
    // Stored again as it was shown.
    EXPECT_EQ(value(u"SELECT CAST(VAL_DEC AS VARCHAR(24)) FROM DEFFIELDS_VALUES"_s).toString(), u"1234567.89"_s);
}

// A decimal typed into its row is stored as the clerk meant it or refused naming the field; a
// whole-number box emptied or typed over is refused, never stored as the number it held before; a
// row whose box is cleared is deleted, whatever its editor holds.
TEST_F(WindowsTest, TypedUserFieldValuesAreStoredAsMeantOrRefusedNamingTheField)
{
    fib.ibdGalmo.exec(u"INSERT INTO DEFFIELDS (NAME, F_TYPE, F_POSITION) VALUES ('Kwota', 3, 1)"_s);
    fib.ibdGalmo.exec(u"INSERT INTO DEFFIELDS (NAME, F_TYPE, F_POSITION) VALUES ('Liczba', 2, 2)"_s);
    fib[u"DEFFIELDS"_s].close();
    const auto stored = [this] {
        return value(u"SELECT LIST(COALESCE(CAST(VAL_DEC AS VARCHAR(24)), CAST(VAL_INT AS VARCHAR(24))), '|') FROM "
                     "(SELECT VAL_DEC, VAL_INT FROM DEFFIELDS_VALUES ORDER BY ID_FIELD)"_s)
            .toString();
    };
    const auto save = [this](const std::function<void(TfmFieldValueEdit&)>& clerk) {
        ui.queueDialogScript([&](QDialog& d) {
            auto* w = static_cast<TfmFieldValueEdit*>(&d);
            if (w->RowCount != 2)
                return int(QDialog::Rejected);
            clerk(*w);
            click(d, "bbOk");
            return leftOpen(d);
        });
        run("bbPolaValuesClick");
    };
    for (const testsupport::TypedAmountCase& c : testsupport::TypedAmountCases()) {
        SCOPED_TRACE(c.typed.toStdString());
        fib.ibdGalmo.exec(u"DELETE FROM DEFFIELDS_VALUES"_s);
        ui.clearRecords();
        save([&](TfmFieldValueEdit& w) {
            w.ActiveBoxes[0]->click();
            testsupport::TypeAmount(*w.DecimalEditors[0], c);
            EXPECT_EQ(w.DecimalEditors[0]->text(), c.typed);
        });
        EXPECT_EQ(stored(), c.meant ? c.meant->toPlainString(2) : QString());
        if (!c.meant) {
            EXPECT_EQ(ui.lastMessage(),
                      c.tooLarge ? u"Wartość pola \"Kwota\" jest za duża: największa, jaką można zapisać, to 99 999 999 999 999,99."_s
                                 : u"Pole \"Kwota\" wymaga liczby z co najwyżej dwoma miejscami po przecinku!"_s);
        }
    }

    // The whole number: what is typed is kept in the box; a whole number the column holds is stored,
    // anything else refused naming the field, the number stored before kept.
    const auto typeWhole = [](QLineEdit* box, const QString& typed) {
        box->setFocus();
        box->selectAll();
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_Delete, QString(), Qt::NoModifier);
        QTest::keyClicks(box, typed);
        EXPECT_EQ(box->text(), typed);
    };
    fib.ibdGalmo.exec(u"DELETE FROM DEFFIELDS_VALUES"_s);
    save([&](TfmFieldValueEdit& w) {
        w.ActiveBoxes[1]->click();
        typeWhole(w.IntegerEditors[1], u"42"_s);
    });
    EXPECT_EQ(stored(), u"42"_s);
    const struct {
        QString typed;
        QString stored; // empty: refused
    } wholes[] = {
        {u"-2147483648"_s, u"-2147483648"_s}, {u" 2 147 483 647 "_s, u"2147483647"_s}, {u"+7"_s, u"7"_s},
        {u"1,5"_s, {}}, {u"1e3"_s, {}}, {u"2147483648"_s, {}}, {u"+-5"_s, {}}, {u"12 34"_s, {}},
        {QString(), {}}, {u"abc"_s, {}},
    };
    QString before = u"42"_s;
    for (const auto& c : wholes) {
        SCOPED_TRACE(c.typed.toStdString());
        ui.clearRecords();
        save([&](TfmFieldValueEdit& w) { typeWhole(w.IntegerEditors[1], c.typed); });
        if (c.stored.isEmpty()) {
            EXPECT_EQ(ui.lastMessage(), u"Pole \"Liczba\" wymaga liczby całkowitej od -2147483648 do 2147483647!"_s);
            EXPECT_EQ(stored(), before);
        } else {
            EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
            EXPECT_EQ(stored(), c.stored);
            before = c.stored;
        }
    }
    // Clearing the box deletes the value, the emptied editor beside it notwithstanding.
    ui.clearRecords();
    save([&](TfmFieldValueEdit& w) {
        typeWhole(w.IntegerEditors[1], QString());
        w.ActiveBoxes[1]->click();
    });
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM DEFFIELDS_VALUES"_s).toInt(), 0);
}

} // namespace
