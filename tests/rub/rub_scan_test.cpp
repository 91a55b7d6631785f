// Scanned documents: storing pages for the current person (a row per page under the key its upload
// body names, nothing left behind by a failure), and the scanning window over SANE's test device.
#include "platform/ScriptedUiService.h"
#include "rub/ScannedPages.h"
#include "rub/TfmMediaAdd.h"
#include "tests/rub/RubTestSupport.h"
#include "tests/support/SaneTestBackend.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using rubtest::RubDb;

namespace {

// Exercises the path from scanned pages to rub_media rows, first through StorePages with drawn
// images and then through the scanning window, with SANE's test device or with no device. The
// fixture adds one person per process and opens the persons' dataset on him, because pages are
// stored for its current row. His rows in rub_media outlive a test, so the tests that store pages
// delete them first. Results are read back from the table as text lines and from the files left in
// the test's own folder.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

QImage page(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

class ScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter gives each test its own folder, skan_1, then skan_2, so an upload file of an
        // earlier test cannot pass for a new one.
        folder = testsupport::tempDir() + s("/skan_%1").arg(++serial);
        QDir().mkpath(folder);
        // Zero means that no person has been added yet in this process; rw is static, so later
        // tests reuse him.
        if (!rw)
            rw = db.person(s("Skanowany"), s("Zenon"), s("66010112345"));
        platform::Dataset& person = *db.rub->RubRubers;
        person.close();
        person.setSelect(platform::SqlStatement::text(s("select * from rub_rubers where rw_id = ")).bind(rw));
        person.open();
        db.rub->RubOsobaMedia->close();
    }

    // Renders a row as description|width x height|size|valid|ro_id. The id is selected but left
    // out of the text, and coalesce turns a null description into an empty one, so such a line
    // starts with the bar.
    QStringList stored()
    {
        QStringList rows;
        for (platform::Query q(db.conn().transaction(s("ibTrans")),
                               platform::SqlStatement::text(s("select id, coalesce(uwagi, ''), x, y, rozmiar, valid, ro_id from rub_media"
                                                              " where rw_id = "))
                                   .bind(rw)
                                   .append(s(" order by id")));
             q.next();)
            rows << s("%1|%2x%3|%4|%5|%6").arg(q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                               q.value(4).toString(), q.value(5).toString(), q.value(6).toString());
        return rows;
    }

    QByteArray body() const
    {
        QFile f(folder + s("/wgraj_.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static inline int rw = 0;
    static inline int serial = 0;
    RubDb& db = RubDb::get();
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope{ui};
    QString folder;
};

TEST_F(ScanTest, EachPageIsStoredUnderTheKeyItsBodyNames)
{
    db.exec(s("delete from rub_media where rw_id = :R"), {{s("R"), rw}});
    rub::ScannedPages pages;
    ASSERT_TRUE(pages.add(page(120, 90, qRgb(200, 10, 10))));
    ASSERT_TRUE(pages.add(page(60, 80, qRgb(10, 10, 200))));
    pages.setDescription(0, s("Dyplom – strona 1"));
    // The second page turns from 60x80 to 80x60, and both its row and its JPEG must show the
    // turned size.
    ASSERT_TRUE(pages.rotate(1));
    QList<int> shown;
    EXPECT_EQ(rub::StorePages(*db.rub, pages, folder, [&shown](int i) { shown << i; }), QString());
    EXPECT_EQ(shown, (QList<int>{0, 1}));
    const QString ro = db.rub->RubRubers->text(s("RO_ID"));
    const qint64 size = QFileInfo(folder + s("/upload_tmp.jpg")).size();
    // Both pages go through the same upload_tmp.jpg, so afterwards it holds the second one and
    // gives the size for that row. The first row's size is taken from the row itself, as field 2
    // between the bars, counted from 0.
    EXPECT_EQ(stored(), (QStringList{s("Dyplom – strona 1|120x90|%1|1|%2").arg(stored().value(0).section(u'|', 2, 2), ro),
                                     s("|80x60|%1|1|%2").arg(size).arg(ro)}));
    EXPECT_EQ(QImage(folder + s("/upload_tmp.jpg")).size(), QSize(80, 60));
    const int last = db.count(s("select max(id) from rub_media where rw_id = :R"), {{s("R"), rw}});
    // The body left behind belongs to the last page, so the highest id must stand in it alone
    // between a blank line and a line end.
    EXPECT_TRUE(body().contains("\r\n\r\n" + QByteArray::number(last) + "\r\n")) << body().left(200).constData();
}

TEST_F(ScanTest, AFailedBodyOrRowStoresNothingAndStopsTheRun)
{
    db.exec(s("delete from rub_media where rw_id = :R"), {{s("R"), rw}});
    rub::ScannedPages pages;
    ASSERT_TRUE(pages.add(page(40, 30, qRgb(0, 120, 0))));
    ASSERT_TRUE(pages.add(page(40, 30, qRgb(0, 0, 120))));
    // The body cannot be written: a folder stands in its place.
    QDir().mkpath(folder + s("/wgraj_.txt"));
    // The clerk is told which file and why.
    const QString failure = rub::StorePages(*db.rub, pages, folder);
    EXPECT_TRUE(failure.startsWith(s("Zapis obrazu nie został wykonany z powodu błędu!\nNie można zapisać pliku ") + folder
                                   + s("/wgraj_.txt: ")))
        << failure.toStdString();
    EXPECT_EQ(stored(), QStringList());
    EXPECT_EQ(db.rub->RubOsobaMedia->state(), platform::Dataset::State::Browse);
    // The obstacle is removed, so that the refused row is the one cause of failure in the next
    // run.
    QDir(folder + s("/wgraj_.txt")).removeRecursively();

    // The database refuses the row: its error reaches the caller and no body is left. (The row's
    // statements are prepared again, so that they meet the new trigger.)
    db.rub->RubOsobaMedia->setSelectSql(db.rub->RubOsobaMedia->selectSql());
    db.exec(s("create exception rub_test_media 'nie'"));
    db.exec(s("create trigger rub_test_media for rub_media before insert as begin exception rub_test_media; end"));
    // A refused row is thrown, whereas the unwritable body came back as text. EXPECT lets the test
    // go on to drop the trigger, which would otherwise block inserts in the shared database; it
    // goes before the exception it uses.
    EXPECT_ANY_THROW(rub::StorePages(*db.rub, pages, folder));
    db.exec(s("drop trigger rub_test_media"));
    db.exec(s("drop exception rub_test_media"));
    EXPECT_EQ(stored(), QStringList());
    EXPECT_FALSE(QFile::exists(folder + s("/wgraj_.txt")));
    EXPECT_EQ(db.rub->RubOsobaMedia->state(), platform::Dataset::State::Browse);
}

TEST_F(ScanTest, TheWindowScansBrowsesDescribesDeletesAndStoresPages)
{
    db.exec(s("delete from rub_media where rw_id = :R"), {{s("R"), rw}});
    if (!testsupport::useSaneTestBackend())
        GTEST_SKIP() << "SANE runs without devices in this process (ctest runs each test alone)";
    rub::TfmMediaAdd w(*db.rub);
    w.folder = folder;
    w.scanSettings.mode = s("Gray");
    w.scanSettings.resolution = 50;
    w.scanSettings.right = 40;
    w.scanSettings.bottom = 30;
    w.show();
    EXPECT_EQ(w.currImg->text(), s("Brak obrazów"));
    EXPECT_FALSE(w.BAcquire->isEnabled());
    w.BStartStop->click();
    ASSERT_TRUE(w.started());
    EXPECT_EQ(w.BStartStop->text(), s("Zatrzymaj skaner"));
    EXPECT_EQ(w.currImg->text(), s("Brak obrazów graficznych"));
    EXPECT_EQ(w.Sources->currentData().toString(), s("test:0"));
    EXPECT_FALSE(w.BUploadImg->isEnabled());

    // Clicks and runs the event loop until the button is enabled again, for at most 60 seconds. A
    // failed ASSERT leaves just the lambda, not the test.
    auto scan = [&w, this] {
        w.BAcquire->click();
        ASSERT_FALSE(w.BAcquire->isEnabled()); // until the page has come
        ASSERT_TRUE(QTest::qWaitFor([&w] { return w.BAcquire->isEnabled(); }, 60000))
            << ui.messageTexts().join(s("|")).toStdString();
    };
    scan();
    const QSize size = w.pages().size(0);
    EXPECT_EQ(w.currImg->text(), s("Image N 1 (%1 x %2 x 8 bpp)").arg(size.width()).arg(size.height()));
    EXPECT_FALSE(w.BPrevPic->isEnabled());
    EXPECT_TRUE(w.BUploadImg->isEnabled());
    w.Opis->setText(s("Świadectwo"));
    w.bbOpisOk->click();
    scan();
    EXPECT_TRUE(w.Opis->text().isEmpty());
    // This text is not confirmed with bbOpisOk, so going back must show the first page's own
    // description and not this one.
    w.Opis->setText(s("niezatwierdzony opis"));
    EXPECT_EQ(w.position(), 1);
    w.BPrevPic->click();
    EXPECT_EQ(w.currImg->text(), s("Obraz nr 1 (%1 x %2 x 8 bpp)").arg(size.width()).arg(size.height()));
    EXPECT_EQ(w.Opis->text(), s("Świadectwo"));
    EXPECT_TRUE(w.BNextPic->isEnabled());
    // The description goes with its page when the page before it is deleted.
    w.BRotateImage->click();
    EXPECT_EQ(w.currImg->text(), s("Obraz nr 1 (%1 x %2 x 8 bpp)").arg(size.height()).arg(size.width()));
    w.BNextPic->click();
    w.Opis->setText(s("Druga strona"));
    w.bbOpisOk->click();
    w.BPrevPic->click();
    // The turned first page is deleted, so the page left has the scan's original size and moves to
    // the first place with its description.
    w.BDeleteImage->click();
    EXPECT_EQ(w.pages().count(), 1);
    EXPECT_EQ(w.Opis->text(), s("Druga strona"));

    // Saved to disk as JPEG or TIFF, as the chosen filter says; both read back at the page's size.
    for (const auto& [filter, name] : {std::pair{0, "strona.jpg"}, std::pair{2, "strona.tif"}}) {
        const QString path = folder + u'/' + s(name);
        ui.queueDialogScript([path, filter](QDialog& d) {
            auto& files = static_cast<QFileDialog&>(d);
            EXPECT_EQ(files.objectName(), s("SaveDialog1"));
            // The index picks the format: 0 goes with the .jpg name and 2 with .tif.
            files.selectNameFilter(files.nameFilters().value(filter));
            files.selectFile(path);
            return int(QDialog::Accepted);
        });
        w.BSaveImg->click();
        EXPECT_EQ(QImage(path).size(), w.pages().size(0)) << name;
    }

    w.BUploadImg->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
    ASSERT_EQ(stored().size(), 1);
    EXPECT_TRUE(stored()[0].startsWith(s("Druga strona|%1x%2|").arg(size.width()).arg(size.height())));

    // With its last page gone the window is back as after the start: storing is off, but scanning
    // stays possible.
    w.BDeleteImage->click();
    EXPECT_EQ(w.currImg->text(), s("Brak obrazów graficznych"));
    EXPECT_FALSE(w.BUploadImg->isEnabled());
    EXPECT_TRUE(w.BAcquire->isEnabled());
    w.BStartStop->click();
    EXPECT_FALSE(w.started());
    EXPECT_FALSE(w.BAcquire->isEnabled());
    EXPECT_EQ(w.Sources->count(), 0);
}

TEST_F(ScanTest, WithoutAScannerTheWindowStaysAsItWas)
{
    if (!testsupport::useSaneTestBackend(false))
        GTEST_SKIP() << "SANE runs with the test device in this process (ctest runs each test alone)";
    rub::TfmMediaAdd w(*db.rub);
    w.show();
    // The start fails without a device: the button keeps its text and stays enabled, so that it
    // can be pressed again.
    w.BStartStop->click();
    EXPECT_FALSE(w.started());
    EXPECT_EQ(w.BStartStop->text(), s("Uruchom skaner"));
    EXPECT_TRUE(w.BStartStop->isEnabled());
    // The explicit list type is needed because the controls are of different classes and have
    // QWidget as a common base.
    for (QWidget* c : std::initializer_list<QWidget*>{w.BAcquire, w.BSelectSrc, w.Sources, w.BUploadImg, w.BSaveImg})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(ui.messages().empty());
}

} // namespace
