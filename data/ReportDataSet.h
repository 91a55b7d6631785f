#pragma once

// The template engine's view of a data-module dataset: the engine walks the dataset itself (its
// current row moves, so details follow it), reads typed values, keeps bookmarks and switches the
// data-aware controls. A detail that follows its master on demand is read when the engine first
// moves through it or reads a value of it for the master's row. The adapter is named as the dataset, so a template addresses it by that
// name or by its letter in the run's list.

#include "rtf/RepBaseReport.h"
#include "rtf/RepDataSet.h"

#include <QObject>

#include <memory>
#include <vector>

namespace platform {
class Dataset;
class SharedReads;
}

namespace data {

class ReportDataSet : public TRepDataSet {
public:
    explicit ReportDataSet(platform::Dataset& dataset);
    ~ReportDataSet() override;
    ReportDataSet(const ReportDataSet&) = delete;
    ReportDataSet& operator=(const ReportDataSet&) = delete;

    platform::Dataset& dataset() const { return m_dataset; }

    QString Name() const override;
    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    bool Eof() const override;
    bool Bof() const override;
    int FieldCount() const override;
    QString FieldName(int field) const override;
    TRepFieldType FieldType(int field) const override;
    bool IsNull(int field) const override;
    QString AsText(int field) const override;
    long double AsFloat(int field) const override;
    qint64 AsInteger(int field) const override;
    qint64 AsCurrency(int field) const override;
    bool AsBoolean(int field) const override;
    double AsDateTime(int field) const override;
    QByteArray AsBlob(int field) const override;
    qint64 Bookmark() const override;
    void GotoBookmark(qint64 bookmark) override;

private:
    QVariant value(int field) const;
    // The rows as they follow the master's current row: a detail read on demand is read now.
    platform::Dataset& rows() const;

    platform::Dataset& m_dataset;
    std::vector<QMetaObject::Connection> m_connections;
    bool m_pastEnd = false;
};

// Adapters for a list of datasets, kept alive for one run. While it lives the datasets and their
// details read through one transaction per connection (platform::SharedReads): a run moves the
// first dataset over its rows and every detail re-reads for each of them.
class ReportDataSetList {
public:
    explicit ReportDataSetList(const std::vector<platform::Dataset*>& datasets);
    ~ReportDataSetList();
    ReportDataSetList(const ReportDataSetList&) = delete;
    ReportDataSetList& operator=(const ReportDataSetList&) = delete;
    const QList<TRepDataSet*>& list() const { return m_list; }

private:
    std::vector<std::unique_ptr<platform::SharedReads>> m_sharedReads;
    std::vector<std::unique_ptr<ReportDataSet>> m_adapters;
    std::vector<std::unique_ptr<TRepMemoryDataSet>> m_placeholders;
    QList<TRepDataSet*> m_list;
};

// Days since 1899-12-30, the engine's date numbers.
double ReportDayNumber(const QDateTime& moment);

// The engine's opener of a filled document: the desktop gets its absolute path and the program goes
// on. An opener that cannot start fails the run as the engine says (the document is kept); one that
// ends with an error is told when it ends with the engine's message and the document's path.
TRepBaseReport::ShellOpener DesktopDocumentOpener();

} // namespace data
