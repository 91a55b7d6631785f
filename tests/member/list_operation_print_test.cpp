// The print of a stored list operation, from the main window's operations panel through the list
// operation's window to the main report, read back through LibreOffice: the members' numbers and
// names with their Polish letters, and each one's suspension debts as exact amounts.
#include "member/TfmListaOpAdd.h"
#include "register/SearchCommands.h"
#include "tests/output/OutputFixture.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Żółkiewska (1): suspended, her entry carrying both debts. Łęcki (2): active, no entries.
const char* const Fill[] = {
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) "
    "VALUES (1, 'QEV/BO/00011', '00011', 'Żółkiewska', 'Zofia', 1)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) "
    "VALUES (2, 'QEV/BO/00012', '00012', 'Łęcki', 'Ścibor', 1)",
    "INSERT INTO ZAWIESZ (ID, WRK_ID, RODZAJ, DATA_OD, DATA_DO, UCHWALA_OD, ODWIESZ_WPISOWE, DLUG, DLUG_K, VALID) "
    "VALUES (700, 1, 3, '2026-01-10', '2002-12-31', '4/P/2026', 0, 21474836.47, 0.29, '1')",
};

// One line per member: number, name, first name, then the debts of each of his entries (none
// without entries).
const QByteArray ListTemplate = "\\\\SCAN(A)\\\\\\par\n"
                                "\\\\A.NR_IDENT\\\\ \\\\A.NAZWISKO\\\\ \\\\A.IMIONA\\\\"
                                "\\\\SCAN(K),noeof\\\\ d\\'b3ug \\\\FNUM(K.DLUG,2)\\\\ z\\'b3, krajowy \\\\FNUM(K.DLUG_K,2)\\\\ z\\'b3"
                                "\\\\ENDSCAN\\\\\\par\n"
                                "\\\\ENDSCAN\\\\\\par";

class ListOperationPrintTest : public outputtest::OutputFixture {
protected:
    void SetUp() override
    {
        fib.Connect(testsupport::freshLocalDatabase(u"listprint"_s), fibtest::localParams());
        for (const char* sql : Fill)
            fib.ibTransInsert().exec(QString::fromUtf8(sql));
        fib.ibTransInsert().commit();
        openWindow(u"listprint"_s, QString());
        data::setDmFib(&fib);
        reg::RegisterSearchCommands(*main, commands);
        member::RegisterListOperations(
            [this] {
                member::TfmListaOpAdd::Context c;
                c.fib = &fib;
                c.fee = app::feeReaderOn(fib.ibdGalmo);
                c.today = QDate(2026, 3, 15);
                return c;
            },
            [this] { return static_cast<QWidget*>(main.get()); });
    }
    void TearDown() override
    {
        reg::setListOperations(nullptr);
        data::setDmFib(nullptr);
        OutputFixture::TearDown();
    }

    // A stored suspension operation printing the template; its name.
    QString storeOperation(const QString& templatePath)
    {
        fib.ibTransInsert().exec(u"insert into zdef_listy (id, nazwa, username, operacja, uchwala, data_od, tpl_wydruk) "
                                 "values (gen_id(ID_ZDEF_LISTY, 1), :N, 'sysdba', 1, '9/P/2026', '2026-03-16', :T)"_s,
                                 {{u"N"_s, u"Zawieszenia – marzec"_s}, {u"T"_s, templatePath}});
        fib.ibTransInsert().commit();
        return u"Zawieszenia – marzec"_s;
    }

    // Chooses the operation in the panel and prints it from its window.
    void printFromPanel(const QString& name)
    {
        // The operation is offered as one saved in the program is.
        for (const QString& lists : {u"IBTZdefListy"_s, u"IBTZdefListyOp"_s})
            if (fib[lists].isActive())
                fib[lists].refresh();
        reg::FillListOperations(*main);
        auto* box = main->findChild<QComboBox*>(u"dbcbListyOperacji"_s);
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(box->findText(name));
        ASSERT_GE(box->currentIndex(), 0);
        bool printable = false;
        ui.queueDialogScript([&printable](QDialog& dialog) {
            auto* print = dialog.findChild<QPushButton*>(u"bbPrint"_s);
            printable = print && print->isEnabled();
            if (printable)
                print->click();
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(commands.has(u"bbOperacjaCommitClick"_s));
        commands.run(u"bbOperacjaCommitClick"_s);
        EXPECT_TRUE(printable) << "a stored operation prints";
    }
};

TEST_F(ListOperationPrintTest, EveryMemberIsPrintedWithHisNameAndExactDebts)
{
    const QString path = templateFile(u"lista.rtf"_s, ListTemplate);
    ASSERT_LE(path.size(), 100) << "the template's name fits TPL_WYDRUK";
    printFromPanel(storeOperation(path));
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const QString text = asText();
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = line.trimmed().remove(QChar(0xFEFF));
    EXPECT_TRUE(lines.contains(u"QEV/BO/00011 Żółkiewska Zofia dług 21 474 836,47 zł, krajowy 0,29 zł"_s)) << text.toStdString();
    EXPECT_TRUE(lines.contains(u"QEV/BO/00012 Łęcki Ścibor"_s)) << text.toStdString();
    // The run is over: the engine is free for the next one.
    EXPECT_FALSE(report->RunInProgress());
}

TEST_F(ListOperationPrintTest, ATemplateThatCannotBeReadIsReportedAndTheRunEnds)
{
    printFromPanel(storeOperation(folder + u"/brak.rtf"_s));
    EXPECT_EQ(ui.messageTexts().size(), 1) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_FALSE(report->RunInProgress());
}

} // namespace
