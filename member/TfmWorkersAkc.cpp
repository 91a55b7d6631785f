/*
 * Takes a member through recording an admission resolution or correcting one. The registered
 * command reads the current row of the member list into an AdmissionMember, stops with a message
 * if AdmissionRefusal gives a reason, and otherwise hands the snapshot to the shared dialog
 * through admit. On OK, the fee check and the presidium date are written in one unit, and only a
 * written outcome closes the dialog as accepted. The snapshot is taken before the dialog opens, so
 * the closing steps still see the member as he was before the admission.
 */
#include "member/TfmWorkersAkc.h"

#include "app/Application.h"
#include "app/DateHelpers.h"
#include "data/TdmFib.h"
#include "member/FeeChecks.h"
#include "member/FormControls.h"
#include "member/Resolutions.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/ListForm.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

namespace member {

using namespace Qt::StringLiterals;

namespace {

QDate firstOfMonth(const QDate& d)
{
    return QDate(d.year(), d.month(), 1);
}

} // namespace

// Without a matching row the result keeps its defaults apart from wrkId: state 0, invalid dates
// and both flags false.
AdmissionMember ReadAdmissionMember(platform::Transaction& t, int wrkId)
{
    AdmissionMember m;
    m.wrkId = wrkId;
    // The two subqueries are counts, turned into flags below: one workplace row holding both
    // dates, or one valid payment of kind 1, is enough.
    platform::Query q(
        t, platform::SqlStatement{
               u"select stan, nruchwaly, cast(datauchwaly as date), cast(dataprzyjecia as date), nr_ident, obcy, "
               "coalesce(transgr, 0), "
               "(select count(*) from padr p where p.wrk_id = w.wrk_id and p.data_od is not null and p.data_do is not null), "
               "(select count(*) from wplaty_all a where a.rodzaj = 1 and a.wrk_id = w.wrk_id and a.valid = '1') "
               "from workers w where wrk_id = ?"_s,
               {wrkId}});
    if (q.next()) {
        m.state = q.value(0).toInt();
        m.resolution = q.value(1).toString().trimmed();
        m.resolutionDate = q.value(2).toDate();
        m.admitted = q.value(3).toDate();
        m.number = q.value(4).toString();
        m.fromOtherChamber = q.value(5).toString().trimmed();
        m.transgr = q.value(6).toInt();
        m.workPeriodKnown = q.value(7).toInt() > 0;
        m.entryFeePaid = q.value(8).toInt() > 0;
    }
    return m;
}

// Checks the entry fee first, so only one reason is given at a time. The two tests exclude each
// other: the fee is demanded only when transgr is 0, the work period only when it is 1.
QString AdmissionRefusal(const AdmissionMember& m)
{
    if (m.state != 9 || !m.resolution.isEmpty())
        return {};
    // Both an empty value and "0" mean that he does not come from another chamber; anything else
    // waives the entry fee.
    const bool fromOtherChamber = !m.fromOtherChamber.isEmpty() && m.fromOtherChamber != u"0"_s;
    if (!m.entryFeePaid && !fromOtherChamber && m.transgr == 0)
        return u"Kadydat nie wpłacił jeszcze wpisowego!"_s;
    if (m.transgr == 1 && !m.workPeriodKnown)
        return u"Kadydat transgraniczny nie ma określonego miejsca i okresu pracy w danych o miejscu pracy w danych osoby!"_s;
    return {};
}

// Looks at the two characters after the first slash: "12/XX/2024" gives true, "12/AB/2024" false,
// and a number without a slash false.
bool HasPlaceholderBranch(const QString& memberNumber)
{
    const qsizetype slash = memberNumber.indexOf(u'/');
    return slash >= 0 && memberNumber.mid(slash + 1, 2) == u"XX"_s;
}

TfmWorkersAkc::TfmWorkersAkc(QWidget* parent)
    : QDialog(parent)
    , AdmissionResolutionDate(QDate::currentDate())
{
    setObjectName(u"fmWorkersAkc"_s);
    setWindowTitle(u"Przyjęcie członka - uchwała"_s);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edNrUchwaly = new QLineEdit(this);
    edNrUchwaly->setObjectName(u"edNrUchwaly"_s);
    edNrUchwaly->setMaxLength(20);
    dtpDataUchwaly = NamedDateEdit("dtpDataUchwaly", this);
    dtpDataPrzyjecia = NamedDateEdit("dtpDataPrzyjecia", this);
    dtpDataPrezydium = NamedDateEdit("dtpDataPrezydium", this);
    form->addRow(u"Numer uchwały:"_s, edNrUchwaly);
    form->addRow(u"Data uchwały:"_s, dtpDataUchwaly);
    form->addRow(u"Data przyjęcia do izby:"_s, dtpDataPrzyjecia);
    form->addRow(u"Data prezydium:"_s, dtpDataPrezydium);
    layout->addLayout(form);
    std::tie(bbOk, bbCancel) = reg::addOkCancel(*this, *layout, u"Anuluj"_s);
    connect(bbOk, &QPushButton::clicked, this, &TfmWorkersAkc::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edNrUchwaly, &QLineEdit::textChanged, this, &TfmWorkersAkc::numberChanged);
    // Also runs for dates set from code, not just those the user picks. The day test ends the
    // chain of change signals once the date stands on the first.
    connect(dtpDataPrzyjecia, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (d.day() != 1)
            app::SetFirstDayOfMonth(dtpDataPrzyjecia);
    });
}

// The dialog object is reused, so context and member must be stored before FormShow, which refills
// every field from them.
bool TfmWorkersAkc::admit(const TfmZawieszAdd::Context& context, const AdmissionMember& member)
{
    m_context = context;
    m_member = member;
    FormShow();
    return platform::ui().execDialog(*this) == QDialog::Accepted;
}

void TfmWorkersAkc::FormShow()
{
    // Setting the text would otherwise call numberChanged, which decides the enabled state of the
    // dates by its own rules.
    const QSignalBlocker block(edNrUchwaly);
    edNrUchwaly->setText(m_member.resolution);
    if (m_member.resolution.isEmpty()) {
        dtpDataUchwaly->setDate(AdmissionResolutionDate);
        // The first day of the month after the working date: 17 December 2024 becomes 1 December,
        // then 1 January 2025.
        dtpDataPrzyjecia->setDate(firstOfMonth(m_context.today).addMonths(1));
        // The presidium usually meets on the day of its resolution.
        dtpDataPrezydium->setDate(AdmissionResolutionDate);
        // The dates stay locked until a resolution number is typed; numberChanged then opens them.
        for (QDateEdit* d : {dtpDataUchwaly, dtpDataPrzyjecia, dtpDataPrezydium})
            d->setEnabled(false);
    } else {
        dtpDataUchwaly->setDate(m_member.resolutionDate.isValid() ? m_member.resolutionDate : m_context.today);
        dtpDataUchwaly->setEnabled(true);
        dtpDataPrzyjecia->setDate(m_member.admitted.isValid() ? m_member.admitted : m_context.today);
        dtpDataPrzyjecia->setEnabled(false);
        // EmptyResolutionDate marks that no presidium date is stored. The resolution date shown
        // stands in for it, so that field has to be filled first.
        const QDate presidium = GetResolutionDate(m_context.fib->ibTrans(), ResolutionKind::Admission, m_member.wrkId);
        dtpDataPrezydium->setDate(presidium == EmptyResolutionDate() ? dtpDataUchwaly->date() : presidium);
        dtpDataPrezydium->setEnabled(true);
    }
}

void TfmWorkersAkc::numberChanged()
{
    const bool numbered = !edNrUchwaly->text().isEmpty();
    dtpDataUchwaly->setEnabled(numbered);
    // A member who already has a resolution date keeps his admission date locked, even while the
    // number is being edited.
    dtpDataPrzyjecia->setEnabled(numbered && !m_member.resolutionDate.isValid());
    dtpDataPrezydium->setEnabled(numbered);
}

void TfmWorkersAkc::bbOkClick()
{
    // Trimming first makes a number of blanks count as missing. If it changes the text,
    // numberChanged runs as well and locks the dates again for an empty number.
    edNrUchwaly->setText(edNrUchwaly->text().trimmed());
    const QString number = edNrUchwaly->text();
    if (number.isEmpty()) {
        platform::ui().plain(u"Nie podano numeru uchwały i dat!"_s);
        return;
    }
    // Remembered before the write, so the date is offered for the next candidate even if this
    // admission is not recorded.
    AdmissionResolutionDate = dtpDataUchwaly->date();
    data::TdmFib& fib = *m_context.fib;
    platform::Transaction& t = fib.ibTransInsert();
    FeeCheckOutcome outcome = FeeCheckOutcome::Unchanged;
    {
        // The block ends the unit before the dialog closes or the member is refreshed. Both writes
        // must use the same transaction t to belong to it.
        platform::MultiRowWrite unit(t, {});
        FeeCheckContext fees{fib, t, m_context.fee, m_context.today, m_context.feeEntry};
        outcome = CheckAcceptanceFees(fees, m_member.wrkId, dtpDataPrzyjecia->date(), dtpDataUchwaly->date(), number);
        // The presidium date and what follows belong to a recorded admission only.
        if (outcome == FeeCheckOutcome::Written) {
            SetAdmissionResolutionDate(t, m_member.wrkId, dtpDataPrezydium->date());
            unit.commit();
        }
    }
    // Any outcome other than Written closes the dialog as rejected, so admit returns false and no
    // branch change follows.
    if (outcome != FeeCheckOutcome::Written) {
        reject();
        return;
    }
    if (m_context.refreshMember)
        m_context.refreshMember();
    accept();
}

void RegisterAdmissionCommand(reg::CommandRegistry& commands, std::function<TfmZawieszAdd::Context()> context,
                              std::function<QWidget*()> parent, std::function<void()> branchChange)
{
    app::Application::instance().registerObject(u"fmWorkersAkc"_s, [parent]() -> QObject* {
        return new TfmWorkersAkc(parent ? parent() : nullptr);
    });
    // The context is fetched anew at each click, so the command works with the values current at
    // that moment.
    commands.add(u"mmiWorkersAkcClick"_s, [context, branchChange] {
        const TfmZawieszAdd::Context c = context();
        if (!c.fib)
            return;
        platform::Dataset& workers = (*c.fib)[u"IBTWorkers"_s];
        if (!workers.isActive() || workers.isEmpty())
            return;
        const AdmissionMember member = ReadAdmissionMember(c.fib->ibTrans(), workers.value(u"WRK_ID"_s).toInt());
        const QString refusal = AdmissionRefusal(member);
        if (!refusal.isEmpty()) {
            platform::ui().plain(refusal);
            return;
        }
        auto* dialog = app::Application::instance().get<TfmWorkersAkc>(u"fmWorkersAkc"_s);
        if (!dialog || !dialog->admit(c, member))
            return;
        // Tests the snapshot from before the dialog, so this holds only for a first admission;
        // correcting an existing resolution never opens the branch change.
        if (member.state == 9 && member.resolution.isEmpty() && HasPlaceholderBranch(member.number) && branchChange)
            branchChange();
    });
}

} // namespace member
