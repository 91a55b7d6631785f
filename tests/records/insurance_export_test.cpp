// The regional office's unsynchronised insurance: the list with its members' numbers and the
// export read back byte for byte.
#include "records/TfmUbezpNowe.h"
#include "tests/records/RecordsFixture.h"

#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTableView>

using namespace recordstest;

namespace {

// Each test starts from the three UBEZP_NOWE rows that SetUp adds to the base fixture's data.
// inWindow queues a script before the command opens the window, and exportTo, called inside that
// script, queues a second one for the file dialog, so the scripts are queued in the order the
// dialogs open. read then fetches the bytes on disk for comparison.
class InsuranceExportTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        // Row 1 is a plain period. Row 2 has a start with a time part and the amounts 1000000 and
        // 0.0001. Row 3 has a WRK_ID that yields no member number, and a NULL end and sum.
        for (const char* sql : {
                 "INSERT INTO UBEZP_NOWE (ID, WRK_ID, OKRES_OD, OKRES_DO, ZAKRES, SKLADKI) VALUES (1, 3, '2012-07-01', '2013-06-30', 1234.5, 300)",
                 "INSERT INTO UBEZP_NOWE (ID, WRK_ID, OKRES_OD, OKRES_DO, ZAKRES, SKLADKI) VALUES (2, 3, '2013-07-01 00:00:00', '2014-06-30', 1000000, 0.0001)",
                 "INSERT INTO UBEZP_NOWE (ID, WRK_ID, OKRES_OD, OKRES_DO, ZAKRES, SKLADKI) VALUES (3, 99, '2014-07-01', NULL, NULL, 12.25)",
             })
            fib.ibTransInsert().exec(QString::fromUtf8(sql));
    }
    // Opens the window from the insurance tab; `work` runs inside it.
    void inWindow(const std::function<void(QDialog&)>& work)
    {
        // Queued before run, because the command opens the window the script works in. The
        // Rejected result ends the window once `work` is done.
        ui.queueDialogScript([work](QDialog& d) {
            work(d);
            return int(QDialog::Rejected);
        });
        run("bbUbezpNSynchClick");
    }
    void exportTo(QDialog& d, const QString& path)
    {
        // The click on Button1 opens the file dialog, so its script has to be waiting by then. The
        // cast relies on that dialog being the next one to open.
        ui.queueDialogScript([path](QDialog& save) {
            static_cast<QFileDialog&>(save).selectFile(path);
            return int(QDialog::Accepted);
        });
        click(d, "Button1");
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // The marker text keeps a file that cannot be opened apart from an empty one, which is a
        // valid result for an empty list.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
};

} // namespace

TEST_F(InsuranceExportTest, ListShowsMemberNumbersAndTheFileHoldsPlainLines)
{
    const QString path = testsupport::tempDir() + QStringLiteral("/ubezp_nowe.txt");
    // A file left by an earlier run could pass for this run's export.
    QFile::remove(path);
    inWindow([&](QDialog& d) {
        auto* grid = child<QTableView>(d, "dbgUbezp");
        // A failed ASSERT leaves only this lambda; the test body after inWindow still runs.
        ASSERT_EQ(grid->model()->rowCount(), 3);
        EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Numer członka"));
        EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("QEV/BO/0003"));
        EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("2012-07-01"));
        EXPECT_EQ(grid->model()->index(0, 3).data().toString(), QStringLiteral("1 234,50 zł"));
        exportTo(d, path);
        EXPECT_TRUE(ui.messages().empty());
    });
    // Each line keeps all five fields, so row 3 has bare separators for the number, end and sum.
    // Row 2 loses its time part, and the amounts have a decimal comma but no grouping or currency,
    // unlike the grid's.
    const QByteArray expected = "QEV/BO/0003;2012-07-01;2013-06-30;1234,5;300\r\n"
                                "QEV/BO/0003;2013-07-01;2014-06-30;1000000;0,0001\r\n"
                                ";2014-07-01;;;12,25\r\n";
    EXPECT_EQ(read(path), expected);

    // A second export to the same name replaces the file; an empty list gives an empty file.
    fib.ibTransInsert().exec(QStringLiteral("DELETE FROM UBEZP_NOWE WHERE ID > 1"));
    // One line now replaces three, so any remainder of the longer file would show in the
    // comparison.
    inWindow([&](QDialog& d) { exportTo(d, path); });
    EXPECT_EQ(read(path), QByteArray("QEV/BO/0003;2012-07-01;2013-06-30;1234,5;300\r\n"));
    fib.ibTransInsert().exec(QStringLiteral("DELETE FROM UBEZP_NOWE"));
    inWindow([&](QDialog& d) { exportTo(d, path); });
    EXPECT_EQ(read(path), QByteArray());
}

TEST_F(InsuranceExportTest, AFileThatCannotBeWrittenIsNamedAndNothingIsReplaced)
{
    // Two different failures: a parent folder that does not exist, and a path that is itself a
    // folder.
    const QString missing = testsupport::tempDir() + QStringLiteral("/no/such/folder/ubezp.txt");
    const QString folder = testsupport::tempDir() + QStringLiteral("/ubezp_folder");
    QDir().mkpath(folder);
    for (const QString& path : {missing, folder}) {
        inWindow([&](QDialog& d) { exportTo(d, path); });
        EXPECT_TRUE(ui.lastMessage().startsWith(records::exportFailedText(path))) << ui.lastMessage().toStdString();
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(InsuranceExportLine, FieldsInOrderWithPlainAmounts)
{
    using platform::Money;
    // A unit is a ten-thousandth, so 12345000 units are 1234,5.
    EXPECT_EQ(records::insuranceExportLine(QStringLiteral("QEV/BO/0001"), {2012, 7, 1}, {2013, 6, 30},
                                           Money::fromUnits(12345000), Money::fromZloty(300)),
              QStringLiteral("QEV/BO/0001;2012-07-01;2013-06-30;1234,5;300"));
}
