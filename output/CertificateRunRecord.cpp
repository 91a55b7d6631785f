#include "output/CertificateRunRecord.h"

#include "app/AmountInWords.h"
#include "platform/DbConnection.h"
#include "platform/ErrorReport.h"
#include "platform/WholeFile.h"
#include "rtf/RepRTF.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace output {

namespace {

// The file: a first line naming the format, a line naming the database, a line with the run's
// identity, then one line per stamp, its fields separated by tabs, an empty field for a missing
// value:
//   member, certificate, number stored, stamp date (YYYY-MM-DD), number taken, WYDRUK, WYDRUK1
// (the last two empty when the stamp left the marks alone); last, once the document is whole, a
// line naming it. A file of the first format has no identity line.
constexpr QByteArrayView Header = "zaswiadczenia 2\n";
constexpr QByteArrayView FirstHeader = "zaswiadczenia 1\n";
constexpr QByteArrayView DatabaseKey = "baza\t";
constexpr QByteArrayView RunKey = "przebieg\t";
constexpr QByteArrayView DocumentKey = "dokument\t";

QByteArray field(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate).toUtf8();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(Qt::ISODate).toUtf8();
    return value.toString().toUtf8();
}

QByteArray line(const RunStamp& s)
{
    const QList<QByteArray> fields{QByteArray::number(s.wrkId),
                                   QByteArray::number(s.certificateId),
                                   field(s.number),
                                   field(s.stampDate),
                                   field(s.taken),
                                   s.marks ? field(s.marks->first) : QByteArray(),
                                   s.marks ? field(s.marks->second) : QByteArray()};
    return fields.join('\t') + '\n';
}

QVariant textOrNull(const QByteArray& text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString::fromUtf8(text));
}

QVariant numberOrNull(const QByteArray& text)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant();
}

std::optional<RunStamp> parse(const QByteArray& text)
{
    const QList<QByteArray> f = text.split('\t');
    if (f.size() != 7)
        return std::nullopt;
    bool ok = false;
    RunStamp s;
    s.wrkId = f[0].toInt(&ok);
    if (!ok)
        return std::nullopt;
    s.certificateId = f[1].toInt(&ok);
    if (!ok)
        return std::nullopt;
    s.number = textOrNull(f[2]);
    const QDate date = QDate::fromString(QString::fromUtf8(f[3]), Qt::ISODate);
    s.stampDate = date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDate));
    s.taken = numberOrNull(f[4]);
    if (!f[5].isEmpty())
        s.marks.emplace(numberOrNull(f[5]), numberOrNull(f[6]));
    return s;
}

} // namespace

CertificateRunRecord::CertificateRunRecord(const QString& document)
    : m_document(QFileInfo(document).fileName()), m_runId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

CertificateRunRecord::CertificateRunRecord(LeftTag, const QString& path)
    : m_path(path)
{
}

std::unique_ptr<CertificateRunRecord> CertificateRunRecord::left(const QString& path)
{
    return std::unique_ptr<CertificateRunRecord>(new CertificateRunRecord(LeftTag{}, path));
}

CertificateRunRecord::~CertificateRunRecord() = default;

QStringList CertificateRunRecord::found()
{
    QStringList out;
    const QDir folder = QDir::current();
    for (const QString& name : folder.entryList({u"*"_s + QLatin1StringView(Suffix)}, QDir::Files, QDir::Name))
        out << folder.absoluteFilePath(name);
    return out;
}

bool CertificateRunRecord::lock(const QString& path, QString& reason)
{
    auto held = std::make_unique<QLockFile>(path + u".lock"_s);
    // Only a lock whose program no longer runs is stale, however old.
    held->setStaleLockTime(0);
    if (!held->tryLock(0)) {
        reason = held->error() == QLockFile::LockFailedError ? u"plik jest używany przez inny program"_s
                                                              : u"nie można utworzyć blokady pliku"_s;
        return false;
    }
    m_lock = std::move(held);
    return true;
}

// The file of a new run: named after its document, with a number when that name is taken (another
// program's run in the same folder, or a record a login has still to take back), so that no two
// runs write one file.
QString CertificateRunRecord::create(const QString& database, QByteArrayView firstEntry)
{
    const QDir folder = QDir::current();
    QString reason;
    for (int n = 1; n <= 1000; ++n) {
        const QString path = folder.absoluteFilePath(
            m_document + (n == 1 ? QString() : u"."_s + QString::number(n)) + QLatin1StringView(Suffix));
        if (QFileInfo::exists(path) || !lock(path, reason))
            continue;
        auto file = std::make_unique<platform::AppendingFile>(path);
        if (const QString failed = file->create(); !failed.isEmpty()) {
            m_lock.reset();
            if (QFileInfo::exists(path))
                continue;
            m_path = path;
            return failed;
        }
        m_path = path;
        m_file = std::move(file);
        if (const QString failed = m_file->append(Header.toByteArray() + DatabaseKey.toByteArray() + database.toUtf8()
                                                  + '\n' + RunKey.toByteArray() + m_runId.toLatin1() + '\n'
                                                  + firstEntry.toByteArray());
            !failed.isEmpty()) {
            // No stamp is committed without its entry: the file holds none.
            m_file.reset();
            QFile::remove(path);
            m_lock.reset();
            return failed;
        }
        return {};
    }
    // The clerk is told which file could not be made: the run's own name.
    m_path = folder.absoluteFilePath(m_document + QLatin1StringView(Suffix));
    return reason.isEmpty() ? u"brak wolnej nazwy pliku"_s : reason;
}

QString CertificateRunRecord::append(const QString& database, const RunStamp& stamp)
{
    const QByteArray entry = line(stamp);
    if (!m_file)
        return create(database, entry);
    return m_file->append(entry);
}

QString CertificateRunRecord::documentWritten(const QString& document)
{
    if (!m_file)
        return {};
    return m_file->append(DocumentKey.toByteArray() + QFileInfo(document).absoluteFilePath().toUtf8() + '\n');
}

void CertificateRunRecord::close()
{
    if (m_file) {
        m_file.reset();
        QFile::remove(m_path);
    }
    m_lock.reset();
}

std::optional<CertificateRunRecord::Found> CertificateRunRecord::takeOver()
{
    QString reason;
    if (!m_lock && !lock(m_path, reason))
        return std::nullopt;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_lock.reset();
        return std::nullopt;
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    // What follows the last line's end is an entry not written whole: its stamp was not committed.
    lines.removeLast();
    Found found;
    const bool first = !lines.isEmpty() && lines[0] + '\n' == FirstHeader.toByteArray();
    const qsizetype entries = first ? 2 : 3;
    if (lines.size() < entries || (!first && lines[0] + '\n' != Header.toByteArray())
        || !lines[1].startsWith(DatabaseKey.toByteArray())
        || (!first && !lines[2].startsWith(RunKey.toByteArray()))) {
        m_lock.reset();
        return std::nullopt;
    }
    found.database = QString::fromUtf8(lines[1].mid(DatabaseKey.size()));
    if (!first)
        found.runId = QString::fromLatin1(lines[2].mid(RunKey.size()));
    for (qsizetype i = entries; i < lines.size(); ++i) {
        if (lines[i].startsWith(DocumentKey.toByteArray()))
            found.document = QString::fromUtf8(lines[i].mid(DocumentKey.size()));
        else if (const std::optional<RunStamp> s = parse(lines[i]))
            found.stamps.push_back(*s);
    }
    return found;
}

void CertificateRunRecord::remove()
{
    QFile::remove(m_path);
    m_lock.reset();
}

TakenBack takeBackStamps(platform::Transaction& tx, const QString& runId, const std::vector<RunStamp>& stamps)
{
    TakenBack out;
    const auto concern = [&out](int wrkId) {
        if (!out.members.contains(wrkId))
            out.members.append(wrkId);
    };
    // The stamps the run committed, read once: its certificates and the members whose marks it
    // cleared.
    QSet<int> certificates, members;
    if (!runId.isEmpty()) {
        platform::Query committed(tx, u"SELECT WRK_ID, ZASW_ID FROM ZASW_RUN_STAMPS WHERE RUN_ID = :RUN"_s,
                                  {{u"RUN"_s, runId}});
        while (committed.next()) {
            members.insert(committed.value(0).toInt());
            if (!committed.value(1).isNull())
                certificates.insert(committed.value(1).toInt());
        }
    }
    for (auto it = stamps.rbegin(); it != stamps.rend(); ++it) {
        if (!runId.isEmpty() && !members.contains(it->wrkId))
            continue;
        bool undone = false;
        if (it->certificateId != 0 && (runId.isEmpty() || certificates.contains(it->certificateId)))
            undone = tx.exec(u"UPDATE ZASW SET DATAWYDANIA = '2002-12-31', DATADRUKU = '2002-12-31', NR = NULL WHERE "
                             "ID = :ID AND CAST(DATAWYDANIA AS DATE) = :D1 AND CAST(DATADRUKU AS DATE) = :D2 AND NR IS "
                             "NOT DISTINCT FROM :NR"_s,
                             {{u"ID"_s, it->certificateId},
                              {u"D1"_s, it->stampDate},
                              {u"D2"_s, it->stampDate},
                              {u"NR"_s, it->number}})
                > 0;
        if (it->marks)
            tx.exec(u"UPDATE LOCALLIMITS SET WYDRUK = :W, WYDRUK1 = :W1 WHERE WRK_ID = :WRK_ID AND WYDRUK = 0 AND "
                    "WYDRUK1 = 0"_s,
                    {{u"W"_s, it->marks->first}, {u"W1"_s, it->marks->second}, {u"WRK_ID"_s, it->wrkId}});
        if (undone)
            concern(it->wrkId);
    }
    std::reverse(out.members.begin(), out.members.end());
    if (!members.isEmpty())
        forgetRun(tx, runId);
    return out;
}

void forgetRun(platform::Transaction& tx, const QString& runId)
{
    if (!runId.isEmpty())
        tx.exec(u"DELETE FROM ZASW_RUN_STAMPS WHERE RUN_ID = :RUN"_s, {{u"RUN"_s, runId}});
}

void lowerCounter(platform::Transaction& tx, const std::vector<RunStamp>& stamps) noexcept
{
    QSet<qint64> ours;
    for (const RunStamp& s : stamps)
        if (s.taken.isValid() && !s.taken.isNull())
            ours.insert(s.taken.toLongLong());
    if (ours.isEmpty())
        return;
    try {
        tx.start();
        const QVariant counter = tx.queryValue(u"SELECT FIRST 1 NR FROM NR_ZASW"_s);
        const qint64 top = counter.toLongLong();
        if (counter.isValid() && !counter.isNull() && ours.contains(top)) {
            // A number stored on any certificate stays given, with every number below it: the
            // record names the number a stamp took before the counter kept it, and a stamp whose
            // counter did not keep it leaves the number to another desk, whose stamp stores it.
            const auto kept = [&](qint64 number) {
                return tx.queryValue(u"SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM ZASW WHERE NR = "
                                     ":NR)"_s,
                                     {{u"NR"_s, QString::number(number)}})
                           .toInt()
                    > 0;
            };
            qint64 below = top;
            while (ours.contains(below) && !kept(below))
                --below;
            if (below != top)
                tx.exec(u"UPDATE NR_ZASW SET NR = :BELOW WHERE NR = :TOP"_s, {{u"BELOW"_s, below}, {u"TOP"_s, top}});
        }
        tx.commit();
    } catch (...) {
        if (tx.inTransaction())
            tx.rollbackAfterFailure();
        platform::logException(std::current_exception(), u"NR_ZASW"_s);
    }
}

QString KeptRunText(const QStringList& documents)
{
    QStringList shown;
    for (const QString& document : documents)
        shown << SavedDocumentText(document);
    return u"Wydruk zaświadczeń przerwany po zapisaniu dokumentu nie został wycofany: zaświadczenia pozostają "
           "wydrukowane z zapisanymi numerami.\n"_s
        + shown.join(u'\n');
}

QString InterruptedRunText(const QStringList& names, int members)
{
    QString text = u"Wydruk zaświadczeń przerwany przed zapisaniem dokumentu został wycofany. "_s
        + (members == 1 ? u"Ponownie czeka na wydruk zaświadczenie członka:\n"_s
                        : u"Ponownie czekają na wydruk zaświadczenia członków:\n"_s)
        + names.join(u'\n');
    if (members > names.size())
        text += u"\n… i "_s + QString::number(members - names.size())
            + app::PolishPluralForm(u" inny"_s, u" inni"_s, u" innych"_s, members - names.size())
            + u" (filtr „Zaznaczeni do wydruku”)."_s;
    return text;
}

} // namespace output
