#include "output/CashReceipt.h"

#include "app/Settings.h"
#include "data/ReportDataSet.h"
#include "data/TdmFib.h"
#include "output/MainReport.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/TfmMain.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace output {

namespace {

std::optional<qint64> mappedNumber(platform::Transaction& transaction, qint64 paymentId)
{
    const QVariant nr = transaction.queryValue(
        platform::SqlStatement::text(u"select min(NR) from NR_KP_WPLATY where ID_WPLATY = "_s).bind(paymentId));
    if (!nr.isValid() || nr.isNull())
        return std::nullopt;
    return nr.toLongLong();
}

} // namespace

qint64 ReceiptNumber(platform::Transaction& transaction, qint64 paymentId)
{
    if (const std::optional<qint64> known = mappedNumber(transaction, paymentId))
        return *known;
    constexpr int Attempts = 10;
    for (int attempt = 1;; ++attempt) {
        transaction.start();
        try {
            const qint64 number = MainReport::NextCounterValue(transaction, u"NR_KP"_s);
            if (const std::optional<qint64> known = mappedNumber(transaction, paymentId)) {
                transaction.rollback();
                return *known;
            }
            transaction.exec(platform::SqlStatement::text(u"insert into NR_KP_WPLATY (NR, ID_WPLATY) values ("_s)
                                 .bind(number)
                                 .append(u", "_s)
                                 .bind(paymentId)
                                 .append(u")"_s));
            transaction.commit();
            return number;
        } catch (const platform::DbError& e) {
            if (transaction.inTransaction())
                transaction.rollback();
            // Held past the bound by another desk: told, not tried again.
            if (!e.changedMeanwhile() || attempt == Attempts)
                throw;
        } catch (...) {
            if (transaction.inTransaction())
                transaction.rollback();
            throw;
        }
        // Another desk committed its raise after this transaction began: its mapping may be the
        // one wanted.
        if (const std::optional<qint64> known = mappedNumber(transaction, paymentId))
            return *known;
    }
}

void CashReceipt::bbWydrukKPClick()
{
    if (m_main.IsNationalOffice() || !m_fib.Connected())
        return;
    platform::Dataset& payments = m_fib.dataset(u"IBTWplaty"_s);
    if (!payments.isActive() || payments.isEmpty())
        return;
    if (!platform::ui().askYesNo(QString::fromUtf8(ReceiptQuestion), QString::fromUtf8(ReceiptCaption)))
        return;
    const int position = payments.currentRow();
    const qint64 paymentId = payments.integer(u"ID"_s);
    const qint64 number = ReceiptNumber(m_fib.ibdGalmo.transaction(u"ibTransKP"_s), paymentId);
    if (platform::Dataset* counter = m_fib.findDataset(u"IBTNrKP"_s); counter && counter->isActive())
        counter->refresh();

    const QString folder = m_main.setup().programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                   : m_main.setup().programFolder;
    const QString templateFile = QDir(folder).filePath(QString::fromLatin1(ReceiptTemplateName));
    if (!QFileInfo(templateFile).isFile()) {
        platform::ui().error(QString::fromUtf8(ReceiptTemplateMissingText) + QDir::toNativeSeparators(templateFile));
        return;
    }
    // The payment row is where it was, whatever the run moved.
    struct Back {
        platform::Dataset& payments;
        int position;
        ~Back()
        {
            try {
                if (payments.isActive() && position >= 0 && position < payments.rowCount()
                    && payments.currentRow() != position)
                    payments.moveTo(position);
            } catch (...) {
            }
        }
    } back{payments, position};

    reg::TemplateReportRun run(m_report);
    TRepRTF& engine = m_report.RepRTF;
    // The record event gives the member's form of address while the first block runs.
    engine.VarByName(u"SEX"_s).SetAsString(QString());
    engine.CreateVar(u"numer"_s, QString::number(number));
    engine.CreateVar(u"rok"_s, QString::number(QDate::currentDate().year()));
    engine.CreateVar(u"imie"_s, m_main.ConstIni.UserFirstName);
    engine.CreateVar(u"nazwisko"_s, m_main.ConstIni.UserSurname);
    engine.SetInFile(templateFile);
    m_report.setPlainReportMode(1);
    const data::ReportDataSetList datasets(
        {&payments, &m_fib.dataset(u"IBTWorkers"_s), &m_fib.dataset(u"IBTDAdr"_s)});
    engine.ExecuteOpen(datasets.list(), 5);
    run.finish();
}

void CashReceipt::RegisterCommands()
{
    m_main.commands().add(u"bbWydrukKPClick"_s, [this] { bbWydrukKPClick(); });
}

} // namespace output
