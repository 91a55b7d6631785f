#include "output/CashReceipt.h"

#include "app/Settings.h"
#include "data/ReportDataSet.h"
#include "data/TdmFib.h"
#include "finance/CashReceiptRule.h"
#include "output/MainReport.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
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

// The payment as it stands, with the lowest number mapped to it; `locked` holds its row until the
// transaction ends.
struct PaymentNow {
    bool exists = false;
    bool takesReceipt = false;
    std::optional<qint64> number;
};

PaymentNow readPayment(platform::Transaction& transaction, qint64 paymentId, bool locked)
{
    platform::Query q(transaction,
                      platform::SqlStatement::text(u"select p.rodzaj, p.wyciag, p.valid, (select min(k.nr) from nr_kp_wplaty k "
                                                   "where k.id_wplaty = p.id) from wplaty p where p.id = "_s)
                          .bind(paymentId)
                          .append(locked ? transaction.connection().dialect().rowLock() : QString()));
    PaymentNow payment;
    if (!q.next())
        return payment;
    payment.exists = true;
    payment.takesReceipt = finance::TakesCashReceipt(q.value(0).toInt(), q.value(1).toString(), q.value(2).toString());
    if (!q.value(3).isNull())
        payment.number = q.value(3).toLongLong();
    return payment;
}

void refuseUnlessCashPayment(const PaymentNow& payment)
{
    if (!payment.exists)
        throw ReceiptRefused(ReceiptPaymentGoneText);
    if (!payment.takesReceipt)
        throw ReceiptRefused(ReceiptPaymentChangedText);
}

} // namespace

qint64 ReceiptNumber(platform::Transaction& transaction, qint64 paymentId)
{
    PaymentNow payment = readPayment(transaction, paymentId, false);
    constexpr int Attempts = 10;
    for (int attempt = 1;; ++attempt) {
        refuseUnlessCashPayment(payment);
        if (payment.number)
            return *payment.number;
        transaction.start();
        try {
            // Decided on the payment as this transaction holds it: another desk's cancel or
            // delete waits for it, or was committed before and conflicts here.
            payment = readPayment(transaction, paymentId, true);
            if (!payment.exists || !payment.takesReceipt || payment.number) {
                transaction.rollback();
                continue;
            }
            const qint64 number = MainReport::NextCounterValue(transaction, u"NR_KP"_s);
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
        // Another desk committed a change of the payment, or its number, after this transaction
        // began: decided again on the payment as it now stands.
        payment = readPayment(transaction, paymentId, false);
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
    qint64 number = 0;
    try {
        number = ReceiptNumber(m_fib.ibdGalmo.transaction(u"ibTransKP"_s), paymentId);
    } catch (const ReceiptRefused& refused) {
        // The list shows the payments as they now stand, and the button follows.
        payments.refresh();
        platform::ui().warning(platform::exceptionText(refused));
        return;
    }
    // The confirmation is filled from the payment as it was numbered, not as the list read it.
    payments.refreshCurrentRow(platform::Dataset::Details::Stay);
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
