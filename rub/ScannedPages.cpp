/*
 * Keeps scanned pages as PNG files in a temporary folder and later stores them as documents of the
 * current person. The list in memory holds only the file name, measurements and description of a
 * page; the image is read from disk whenever it is needed. StorePages takes the pages in order and
 * completes JPEG, row and upload body for one before it starts the next.
 */
#include "rub/ScannedPages.h"

#include "data/TdmRub.h"
#include "platform/Dataset.h"
#include "platform/ErrorReport.h"
#include "platform/Jpeg.h"
#include "platform/WholeFile.h"
#include "rub/MediaRequests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTransform>

namespace rub {

namespace {

const QString StoreFailed = QStringLiteral("Zapis obrazu nie został wykonany z powodu błędu!");

} // namespace

ScannedPages::ScannedPages() = default;

// A new page gets its file name here, a known page is written over its own file. The serial number
// only grows: after pages 1 to 3 and the removal of 2 the next is strona_4, so no name in use is
// taken again. Size and depth change only after a successful write.
bool ScannedPages::keep(Page& page, const QImage& image)
{
    if (page.file.isEmpty())
        page.file = m_folder.filePath(QStringLiteral("strona_%1.png").arg(++m_serial));
    // A page that cannot be written keeps its old image whole.
    if (!m_folder.isValid() || !platform::writeWholeImage(image, page.file, "PNG").isEmpty())
        return false;
    page.size = image.size();
    // A 32-bit image is recorded as 24-bit; other depths are taken as they are.
    page.depth = image.depth() == 32 ? 24 : image.depth();
    return true;
}

bool ScannedPages::add(const QImage& image)
{
    if (isFull() || image.isNull())
        return false;
    Page page;
    if (!keep(page, image))
        return false;
    m_pages.push_back(page);
    return true;
}

void ScannedPages::remove(int index)
{
    QFile::remove(m_pages[size_t(index)].file);
    m_pages.erase(m_pages.begin() + index);
}

// Goes through the file and back under the same name. PNG loses nothing, so repeated turns do not
// wear the image; keep() also renews the size, whose width and height change places.
bool ScannedPages::rotate(int index)
{
    return keep(m_pages[size_t(index)], image(index).transformed(QTransform().rotate(90)));
}

QImage ScannedPages::image(int index) const
{
    return QImage(m_pages[size_t(index)].file);
}

// Rows posted for earlier pages are not taken back when a later page fails.
QString StorePages(data::TdmRub& dm, const ScannedPages& pages, const QString& folder,
                   const std::function<void(int page)>& before)
{
    platform::Dataset& person = *dm.RubRubers;
    platform::Dataset& media = *dm.RubOsobaMedia;
    if (!person.isActive() || person.currentRow() < 0)
        return QStringLiteral("Nie wybrano osoby, której dokumenty mają zostać zapisane.");
    if (!media.isActive())
        media.open();
    const QString jpeg = QDir(folder).filePath(QStringLiteral("upload_tmp.jpg"));
    for (int i = 0; i < pages.count(); ++i) {
        if (before)
            before(i);
        qint64 size = 0;
        try {
            // The JPEG is made before the row is started, so a failure here has no row to cancel.
            // Each page overwrites the file of the one before.
            platform::writeJpeg(pages.image(i), jpeg);
            size = QFileInfo(jpeg).size();
        } catch (const std::exception& e) {
            return StoreFailed + u'\n' + platform::exceptionText(e);
        }
        media.append();
        media.setValue(QStringLiteral("RW_ID"), person.value(QStringLiteral("RW_ID")));
        media.setValue(QStringLiteral("RO_ID"), person.value(QStringLiteral("RO_ID")));
        // The description is cut to 100 characters.
        media.setValue(QStringLiteral("UWAGI"), pages.description(i).left(100));
        media.setValue(QStringLiteral("X"), pages.size(i).width());
        media.setValue(QStringLiteral("Y"), pages.size(i).height());
        media.setValue(QStringLiteral("ROZMIAR"), size);
        media.setValue(QStringLiteral("VALID"), QStringLiteral("1"));
        // The body is named by the row's key, so ID must be filled in while the row is still
        // unposted.
        if (const QString failure = WriteUploadBody(media.value(QStringLiteral("ID")).toString(), jpeg, folder);
            !failure.isEmpty()) {
            media.cancel();
            return StoreFailed + u'\n' + failure;
        }
        try {
            media.post();
        } catch (...) {
            // Cancel only a row still being edited; then the body written for it is removed, since
            // no document row would match it.
            if (media.state() != platform::Dataset::State::Browse)
                media.cancel();
            QFile::remove(QDir(folder).filePath(QStringLiteral("wgraj_.txt")));
            throw;
        }
    }
    return {};
}

} // namespace rub
