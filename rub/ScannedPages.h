#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace data {
class TdmRub;
}

namespace rub {

// The pages scanned in one scanning window: at most ten, each kept in a temporary file of its own
// (lossless) with its description, which stays with the page when others are deleted.
class ScannedPages {
public:
    static constexpr int MaxPages = 10;

    ScannedPages();

    int count() const { return int(m_pages.size()); }
    bool isFull() const { return count() >= MaxPages; }
    // Adds the page at the end; false when the buffer is full or the page cannot be kept.
    bool add(const QImage& page);
    void remove(int index);
    // Turns the page a quarter clockwise; false when it cannot be kept.
    bool rotate(int index);
    QImage image(int index) const;
    QSize size(int index) const { return m_pages[size_t(index)].size; }
    int depth(int index) const { return m_pages[size_t(index)].depth; }
    QString description(int index) const { return m_pages[size_t(index)].description; }
    void setDescription(int index, const QString& text) { m_pages[size_t(index)].description = text; }

private:
    struct Page {
        QString file;
        QSize size;
        int depth = 0;
        QString description;
    };
    bool keep(Page& page, const QImage& image);

    QTemporaryDir m_folder;
    std::vector<Page> m_pages;
    int m_serial = 0;
};

// Stores the pages for the current person of the register: per page the JPEG "upload_tmp.jpg" in
// `folder`, a document row (the page's description and measurements, the JPEG's size) started in
// the person's documents, the upload body under the row's key, the row posted. `before` runs before
// each page (the window shows it). Returns an empty text when every page is stored, else the
// message of the failure, after which no later page is stored: a JPEG or body failure leaves no
// row. A refused row leaves no body and its error reaches the caller.
QString StorePages(data::TdmRub& dm, const ScannedPages& pages, const QString& folder,
                   const std::function<void(int page)>& before = {});

} // namespace rub
