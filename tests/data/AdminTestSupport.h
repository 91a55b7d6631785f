#pragma once

#include "app/TfmAdminPanel.h"
#include "app/TfmUserEdit.h"
#include "platform/ScriptedUiService.h"
#include "tests/support/TcpProxy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace admintest {

// What is typed into the user editor.
struct Typed {
    QString login; // only a new user's login is typed
    QString password;
    QString role;
    bool keep = false; // ticks "Nie zmieniaj hasła" instead of typing a password
    QString name = QStringLiteral("Jan");
    QString surname = QStringLiteral("Łącki");
};

// Clicks the panel's button that opens the user editor, fills the editor and clicks its OK;
// `beforeOk` runs just before the click.
inline void runUserEditor(platform::ScriptedUiService& ui, QPushButton* button, const Typed& typed,
                          const std::function<void()>& beforeOk = {})
{
    ui.queueDialogScript([typed, beforeOk](QDialog& d) {
        auto& e = static_cast<app::TfmUserEdit&>(d);
        if (e.EditMode == 0)
            e.Login->setText(typed.login);
        e.Name->setText(typed.name);
        e.Surname->setText(typed.surname);
        if (typed.keep)
            QTest::mouseClick(e.cbPwChange, Qt::LeftButton);
        else
            e.Passwd->setText(typed.password);
        e.DBLookupRoles->setCurrentIndex(e.DBLookupRoles->findData(typed.role));
        if (beforeOk)
            beforeOk();
        QTest::mouseClick(e.bbOK, Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(button, Qt::LeftButton);
}

// Where the line of an add drops: at its `trip`-th round trip (0: never), the request lost on its
// way to the server, or done there and its answer lost.
struct Cut {
    std::uint64_t trip = 0;
    bool answerLost = false;
};

// Adds the user on a panel that reaches the server through `line`, the line dropped at the cut
// (counted from the OK). Gives the round trips the OK made.
inline std::uint64_t addThroughLine(platform::ScriptedUiService& ui, app::TfmAdminPanel& panel,
                                    testsupport::TcpProxy& line, const Typed& typed, Cut cut)
{
    panel.show();
    std::uint64_t before = 0;
    runUserEditor(ui, panel.bbAddUser, typed, [&] {
        before = line.roundTrips();
        if (cut.trip > 0 && cut.answerLost)
            line.cutAtAnswer(cut.trip);
        else if (cut.trip > 0)
            line.cutAtRoundTrip(cut.trip);
    });
    return line.roundTrips() - before;
}

// An add cut at each of its round trips in turn, the request lost and then the answer, each made
// again by the next login. `add(login, cut)` adds the login through a line of its own (see
// addThroughLine) and gives the round trips; `retry(login, toldOfCut)` adds it again and checks
// the user. Each cut is told once.
inline void cutAtEveryRoundTrip(platform::ScriptedUiService& ui, const QString& stem, QStringList& made,
                                const std::function<std::uint64_t(const QString&, Cut)>& add,
                                const std::function<void(const QString&, const QStringList&)>& retry)
{
    made << stem;
    ui.clearRecords();
    const std::uint64_t trips = add(stem, {});
    ASSERT_EQ(ui.messageTexts(), QStringList()) << ui.lastMessage().toStdString();
    ASSERT_GT(trips, 3u);
    for (const bool answerLost : {false, true})
        for (std::uint64_t k = 1; k <= trips; ++k) {
            SCOPED_TRACE(std::to_string(k) + (answerLost ? ", the answer lost" : ", the request lost"));
            const QString login = stem + QStringLiteral("_") + QString::number(k) + (answerLost ? QStringLiteral("a") : QStringLiteral("r"));
            made << login;
            ui.clearRecords();
            add(login, {k, answerLost});
            const QStringList cut = ui.messageTexts();
            EXPECT_EQ(cut.size(), 1) << cut.join(QStringLiteral(" / ")).toStdString();
            ui.clearRecords();
            retry(login, cut);
        }
}

} // namespace admintest
