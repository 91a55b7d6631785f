#pragma once

#include <QString>

namespace reg {
class TfmMain;
}

namespace finance {

class TfmWplBank;

// The statement window's two prints. "Drukuj wpłaty": a template of the clerk's choice over the
// listed lines on the main window's engine. "Drukuj zaświadczenia": the payment buffer's
// certificate template (the ini file's TplZaswBuforWpl, or one chosen and then remembered there)
// over the lines and each line's member, on the window's own engine; a certificate template stamps
// the waiting certificate of each line's member it prints, as a certificate run of the main window
// stamps the list's (a document that could not be written takes its stamps back). Both go back to
// the line that was current before the run, also when the run fails.
void PrintStatementPayments(reg::TfmMain& main, TfmWplBank& window);
void PrintStatementCertificates(reg::TfmMain& main, TfmWplBank& window);

// The question before the remembered certificate template is used.
QString CertificateTemplateQuestion(const QString& path);

// Fills the statement window's print commands.
void RegisterStatementPrints(reg::TfmMain& main);

} // namespace finance
