// A second desk in a process of its own, for the tests of two desks printing certificates at once:
// the main window of a regional office on the given database (of the private Firebird server),
// listing the members whose surname begins with the given text (all of them for ""), runs the print command
// "Drukuj zaświadczenia" with the given template, after the given delay.
//
//   certificate_desk DATABASE SYSDBA_PASSWORD FOLDER TEMPLATE SURNAME DELAY_MS [RECORD_MS [HOLD]]
//
// It says "ready" when its window stands, "record" for each record the template's function
// drugieBiurko() is called on (and waits RECORD_MS there, 10 by default, so that a run beside it
// keeps pace), then
// "message TEXT" for each message the print showed and "output FILE" for its document. A DELAY_MS
// below 0 waits until a file "go" is in FOLDER. With HOLD "hold", the desktop never takes the
// document: the desk says "opening" and waits there, to be ended at once.
#include "platform/ScriptedUiService.h"
#include "register/MemberListPanel.h"
#include "tests/output/DeskWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7 || args.size() > 9) {
        std::fprintf(stderr, "usage: certificate_desk DATABASE SYSDBA_PASSWORD FOLDER TEMPLATE SURNAME DELAY_MS "
                             "[RECORD_MS [HOLD]]\n");
        return 2;
    }
    const unsigned long recordPause = args.size() >= 8 ? args[7].toULong() : 10;
    const bool hold = args.size() == 9 && args[8] == u"hold"_s;
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    ui.setDefaultAnswer(true);
    ui.setOpenUrlResult(true);
    reg::CommandRegistry commands;
    reg::MainWindowSetup setup;
    data::TdmFib fib;
    std::unique_ptr<reg::TfmMain> main;
    app::ConstDB system;
    try {
        fib.Connect(args[1], {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + args[2]});
        output::MainReport& report = outputtest::DeskWindow{commands, setup, fib, main, system}.open(args[3]);
        // The desk works in the folder its window made.
        QDir::setCurrent(args[3]);
        {
            reg::MemberList::RequerySuppression quiet(*main->memberList);
            main->memberPanel->cbPaging->setChecked(false);
            main->memberPanel->leFiNazwisko->setText(args[5]);
        }
        main->memberList->leFiNrChange();
        fib[u"IBTWorkers"_s].fetchAll();
        report.RepUDFList.Add(u"drugieBiurko"_s, 0, 0, udfrTRepReportVariable,
                              [recordPause](TRepBaseReport*, const TRepUDFArgs&, int, TRepUDFResult& result) {
                                  say(u"record"_s);
                                  QThread::msleep(recordPause);
                                  if (result.variable)
                                      result.variable->SetAsString(QString());
                              });
        main->ConstIni.TplZasw = args[4];
        if (hold)
            report.RepRTF.SetShellOpener([](const QString&, int) -> quint32 {
                say(u"opening"_s);
                for (;;)
                    QThread::msleep(1000);
            });
        say(u"ready"_s);
        if (args[6].toInt() < 0) {
            while (!QFile::exists(args[3] + u"/go"_s))
                QThread::msleep(20);
        } else {
            QThread::msleep(args[6].toULong());
        }
        main->runCommand(u"bbDrukujZaswClick"_s);
        for (QString text : ui.messageTexts())
            say(u"message "_s + text.replace(u'\n', u' '));
        say(u"output "_s + report.RepRTF.OutFile());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    main.reset();
    fib.Disconnect();
    return 0;
}
