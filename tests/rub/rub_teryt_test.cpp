// The TERYT lists of the person cards, driven through the add and edit windows offscreen: the town
// looked up whatever its case and spacing, one match filling the four lists, several narrowing
// them, the cascade of choices, each window keeping its own state, and the code stored by OK.
#include "platform/ScriptedUiService.h"
#include "rub/TerytPicker.h"
#include "rub/TfmRubWorkersAdd.h"
#include "rub/TfmRubWorkersEdit.h"
#include "tests/rub/RubTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using rubtest::RubDb;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

QStringList items(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

class TerytTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // "Nowa Wieś" in one municipality of Lower Silesia and two of Masovia; a town with a quote.
        RubDb& db = RubDb::get();
        db.exec(s("insert into dt_teryt_powiaty values ('0201', 'bolesławiecki')"));
        db.exec(s("insert into dt_teryt_gminy values ('0201011', 'Bolesławiec', 'gmina miejska')"));
        for (const char* code : {"0201011", "1412011", "1412052"})
            db.exec(s("insert into dt_teryt_miejscowosci values (:K, 'Nowa Wieś')"), {{s("K"), s(code)}});
        db.exec(s("insert into dt_teryt_miejscowosci values ('1061011', 'D''Ville')"));
    }

    void SetUp() override { db.exec(s("update use_modified set switcher = 1")); }

    std::unique_ptr<rub::TfmRubWorkersAdd> addWindow()
    {
        auto w = std::make_unique<rub::TfmRubWorkersAdd>(*db.rub, [this](const QString& n) { return db.fib.findDataset(n); },
                                                         QStringList{s("ul.")});
        w->show();
        return w;
    }

    static void leaveTown(rub::TfmRubWorkersAdd& w, const QString& town)
    {
        w.d.miasto->setEditText(town);
        w.cbDMiastoExit();
    }

    static void choose(QComboBox* box, const QString& text)
    {
        box->setCurrentIndex(box->findText(text));
        emit box->activated(box->currentIndex());
    }

    RubDb& db = RubDb::get();
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope{ui};
};

TEST_F(TerytTest, ATownIsFoundWhateverItsCaseSpacingAndQuotes)
{
    struct Case {
        const char* town;
        const char* code;
        const char* voivodeship;
        const char* place;
    } cases[] = {
        {"kraków ", "1261011", "MAŁOPOLSKIE", "Kraków"},
        {"  ŁÓDŹ", "1061011", "ŁÓDZKIE", "Łódź"},
        {"d'ville", "1061011", "ŁÓDZKIE", "D'Ville"},
        {"x' or '1'='1", "", "", ""},
        {"Atlantyda", "", "", ""},
    };
    for (const Case& c : cases) {
        auto w = addWindow();
        rub::TerytPicker& p = *w->teryt;
        leaveTown(*w, s(c.town));
        EXPECT_EQ(w->edTeryt->text(), s(c.code)) << c.town;
        EXPECT_EQ(p.cbTerytWoj->currentText(), s(c.voivodeship)) << c.town;
        EXPECT_EQ(p.cbTerytMiej->currentText(), s(c.place)) << c.town;
        const bool found = *c.code != 0;
        for (const QComboBox* list : {p.cbTerytWoj, p.cbTerytPow, p.cbTerytGmi, p.cbTerytMiej})
            EXPECT_EQ(p.isOpen(list), found) << c.town << " " << list->objectName().toStdString();
        if (found) {
            EXPECT_EQ(p.cbTerytGmi->currentData().toString(), s(c.code));
            EXPECT_EQ(p.cbTerytPow->currentData().toString(), s(c.code).left(4));
        }
    }
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
}

TEST_F(TerytTest, SeveralMatchesNarrowEachListToTheEntriesHoldingAMatch)
{
    auto w = addWindow();
    rub::TerytPicker& p = *w->teryt;
    leaveTown(*w, s("nowa wieś"));
    EXPECT_EQ(p.TerytMatchCount, 3);
    EXPECT_EQ(items(p.cbTerytWoj), (QStringList{s("DOLNOŚLĄSKIE"), s("MAZOWIECKIE")}));
    EXPECT_EQ(p.cbTerytWoj->currentIndex(), -1);
    EXPECT_FALSE(p.isOpen(p.cbTerytPow));
    EXPECT_FALSE(p.isOpen(p.cbTerytMiej));
    EXPECT_TRUE(w->edTeryt->text().isEmpty());

    // Masovia: only the district with a match (not Warsaw), both its municipalities with one, the
    // first of each taken.
    choose(p.cbTerytWoj, s("MAZOWIECKIE"));
    EXPECT_EQ(items(p.cbTerytPow), QStringList{s("miński")});
    EXPECT_EQ(items(p.cbTerytGmi), (QStringList{s("Dębe Wielkie"), s("Mińsk Mazowiecki")}));
    EXPECT_EQ(p.cbTerytGmi->currentText(), s("Dębe Wielkie"));
    EXPECT_EQ(p.cbTerytMiej->currentText(), s("Nowa Wieś"));
    EXPECT_EQ(w->edTeryt->text(), s("1412052"));

    choose(p.cbTerytGmi, s("Mińsk Mazowiecki"));
    EXPECT_EQ(w->edTeryt->text(), s("1412011"));
    // Leaving the town again changes nothing: the chosen code stays.
    leaveTown(*w, s("Nowa Wieś "));
    EXPECT_EQ(w->edTeryt->text(), s("1412011"));
    EXPECT_EQ(p.cbTerytGmi->currentText(), s("Mińsk Mazowiecki"));

    // An empty town empties the code and leaves the lists; an unknown one closes them.
    leaveTown(*w, QString());
    EXPECT_TRUE(w->edTeryt->text().isEmpty());
    EXPECT_TRUE(p.isOpen(p.cbTerytGmi));
    leaveTown(*w, s("Nigdzie"));
    EXPECT_FALSE(p.isOpen(p.cbTerytWoj));
    EXPECT_EQ(p.cbTerytWoj->count(), 0);
}

TEST_F(TerytTest, AfterOneMatchAnotherVoivodeshipOffersAllItsDistrictsAndEachWindowKeepsItsOwnState)
{
    auto first = addWindow();
    leaveTown(*first, s("Nowa Wieś"));
    auto second = addWindow();
    rub::TerytPicker& p = *second->teryt;
    leaveTown(*second, s("Kraków"));
    EXPECT_EQ(first->teryt->TerytMatchCount, 3);
    EXPECT_EQ(p.TerytMatchCount, 1);

    choose(p.cbTerytWoj, s("MAZOWIECKIE"));
    EXPECT_EQ(items(p.cbTerytPow), (QStringList{s("miński"), s("Warszawa")}));
    EXPECT_EQ(p.cbTerytPow->currentText(), s("miński"));
    EXPECT_EQ(p.cbTerytGmi->currentText(), s("Dębe Wielkie"));
    EXPECT_EQ(p.cbTerytMiej->currentIndex(), -1); // Kraków is none of its places
    EXPECT_EQ(second->edTeryt->text(), s("1412052"));

    // The first window's close-ups still cascade by its own several matches.
    choose(first->teryt->cbTerytWoj, s("MAZOWIECKIE"));
    EXPECT_EQ(items(first->teryt->cbTerytPow), QStringList{s("miński")});
}

TEST_F(TerytTest, TheAddWindowStoresTheCodeAndTheEditWindowRebuildsTheListsFromIt)
{
    const QString pesel = s("72030312341");
    auto w = addWindow();
    w->mePesel->setText(pesel);
    w->leImie->setText(s("Zofia"));
    w->leNazwisko->setText(s("Wieśniak"));
    w->d.kod->setText(s("05300"));
    w->k.kod->setText(s("05300"));
    w->k.miasto->setEditText(s("Mińsk Mazowiecki"));
    leaveTown(*w, s("Nowa Wieś"));
    choose(w->teryt->cbTerytWoj, s("MAZOWIECKIE"));
    choose(w->teryt->cbTerytGmi, s("Mińsk Mazowiecki"));
    w->bbOk->click();
    ASSERT_EQ(w->PersonAdded, 1) << ui.messageTexts().join(s("|")).toStdString();
    const platform::SqlParams key{{s("P"), pesel}};
    EXPECT_EQ(db.value(s("select teryt from rub_rubers where pesel = :P"), key).toString(), s("1412011"));

    // The edit window shows the stored code in its lists and cascades as after a lookup of the town.
    platform::Dataset& person = *db.rub->RubRubers;
    person.close();
    person.setSelect(platform::SqlStatement::text(s("select * from rub_rubers where pesel = ")).bind(pesel));
    person.open();
    ASSERT_EQ(person.text(s("PESEL")), pesel);
    rubtest::editCurrentCard(*db.rub);
    rub::TfmRubWorkersEdit edit(*db.rub, [this](const QString& n) { return db.fib.findDataset(n); }, QStringList{s("ul.")});
    edit.show();
    rub::TerytPicker& p = *edit.teryt;
    EXPECT_EQ(edit.edTeryt->text(), s("1412011"));
    EXPECT_EQ(p.cbTerytWoj->currentText(), s("MAZOWIECKIE"));
    EXPECT_EQ(p.cbTerytGmi->currentText(), s("Mińsk Mazowiecki"));
    EXPECT_EQ(p.cbTerytMiej->currentText(), s("Nowa Wieś"));
    EXPECT_EQ(p.TerytMatchCount, 3);
    choose(p.cbTerytWoj, s("DOLNOŚLĄSKIE"));
    EXPECT_EQ(edit.edTeryt->text(), s("0201011"));
    edit.bbOk->click();
    EXPECT_EQ(db.value(s("select teryt from rub_rubers where pesel = :P"), key).toString(), s("0201011"));
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
}

} // namespace
