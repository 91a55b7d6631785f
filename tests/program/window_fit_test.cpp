// Every window of the composed program on a 1366×768 desktop, and built once more for a 1024×768 one:
// the program runs on a screen of that size (the offscreen platform's screen, set by the test
// program's configuration), and every window and dialog it registers is opened as a user opens it.
// On the large desktop every window shows whole as it is designed; on the small one a window whose
// design is wider or higher than the screen keeps within it and scrolls its content, every button
// within reach.
#include "tests/program/ComposedProgram.h"
#include "tests/support/HttpFake.h"
#include "tests/support/TestSupport.h"

#include "app/Application.h"
#include "app/Session.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/ScreenFit.h"
#include "platform/WindowTitles.h"
#include "records/TfmDataHistory.h"
#include "register/TfmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QScreen>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTextDocument>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <iostream>

using testsupport::ComposedProgram;
using testsupport::settle;

// The desktop this test program runs on, and the names of its tests.
#ifdef VOSTRIN_SMALL_DESKTOP
#define FITS_THE_DESKTOP(what) what##FitsA1024x768Desktop
constexpr QSize Desktop(1024, 768);
#else
#define FITS_THE_DESKTOP(what) what##FitsA1366x768Desktop
constexpr QSize Desktop(1366, 768);
#endif

namespace {

// The scroll area that takes a window's content where its design needs more than the screen.
const QString ScrolledContent = QString::fromLatin1(platform::ScrolledContentName);

// A desktop keeps a panel on one edge, and a window manager frames each window with a
// title bar and borders: what is left for a window's own area.
constexpr int DesktopPanel = 32;
constexpr int TitleBar = 30;
constexpr int Borders = 8;

QSize usableArea()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    return {available.width() - Borders, available.height() - DesktopPanel - TitleBar - Borders};
}

QString plainText(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// A label or button whose text needs more room than it has, or that lies (partly) outside the
// window or outside the visible part of a scroll area around it.
QString cutControl(QWidget* window, QWidget* control)
{
    QString text;
    int needed = 0;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        text = plainText(label->text());
        if (text.trimmed().isEmpty() || label->wordWrap())
            return QString();
        // A label that names an edit shows its shortcut's "&" as an underline.
        if (label->buddy() && label->textFormat() != Qt::RichText)
            text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        const int margins = label->contentsMargins().left() + label->contentsMargins().right() + 2 * label->margin()
            + (label->indent() > 0 ? label->indent() : 0);
        needed = label->fontMetrics().horizontalAdvance(text) + margins;
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        text = button->text();
        if (text.trimmed().isEmpty())
            return QString();
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return QString(); // a tool bar's image, its caption is a hint
        // A check box needs its box beside the text; a push button the text and a little room
        // (its style's wider size hint is no need).
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
            needed = button->sizeHint().width();
        else
            needed = button->fontMetrics().horizontalAdvance(text.remove(u'&')) + 8
                + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control); edit && (edit->isReadOnly() || !edit->isEnabled())) {
        // A value shown, not typed: it shows whole.
        text = edit->displayText();
        if (text.trimmed().isEmpty())
            return QString();
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        const int available = contents.width() - margins.left() - margins.right() - 4; // the edit's own margins
        if (edit->fontMetrics().horizontalAdvance(text) > available)
            return QStringLiteral("%1 shows \"%2\" cut (%3 px of %4)")
                .arg(edit->objectName(), text)
                .arg(available)
                .arg(edit->fontMetrics().horizontalAdvance(text));
        return QString();
    } else {
        return QString();
    }
    const QString name = control->objectName().isEmpty() ? QStringLiteral("\"%1\"").arg(text) : control->objectName();
    if (needed > control->width())
        return QStringLiteral("%1 is %2 px wide for a text of %3 px").arg(name).arg(control->width()).arg(needed);
    // Squeezed by a layout lower than it needs: its text cut at the top and bottom.
    if (control->height() < control->minimumSizeHint().height())
        return QStringLiteral("%1 is %2 px high, it needs %3 px").arg(name).arg(control->height()).arg(control->minimumSizeHint().height());
    // Each ancestor up to the window must show the whole control.
    QRect rect = control->rect();
    QWidget* child = control;
    for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        rect.translate(child->pos());
        // Within the content a window scrolls on a small screen: reached by scrolling.
        if (parent->parentWidget() && parent->parentWidget()->objectName() == ScrolledContent
            && qobject_cast<QAbstractScrollArea*>(parent->parentWidget()))
            break;
        QRect visible = parent->rect();
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(parent))
            visible = scroll->viewport()->geometry();
        // Across: a row of controls wider than its place (a scroll area's content scrolls up and
        // down by design, as the collapsed filter panel does).
        if (rect.left() < visible.left() || rect.right() > visible.right())
            return QStringLiteral("%1 lies outside %2 (%3,%4 %5×%6 in %7×%8)")
                .arg(name, parent->objectName().isEmpty() ? QString::fromLatin1(parent->metaObject()->className())
                                                          : parent->objectName())
                .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
                .arg(visible.width()).arg(visible.height());
        if (parent == window)
            break;
        child = parent;
    }
    return QString();
}

// What does not fit in the window as it is shown now.
QStringList cutControls(QWidget* window)
{
    QStringList problems;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window) || control->window() != window)
            continue;
        const QString problem = cutControl(window, control);
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

// What a window shows arrives through the event loop: a layout's request, and on X the server's
// answer to a resize. On a busy machine that takes a while: wait until the window keeps one
// geometry and has the room its layout asks for (or has kept one geometry a good while, so that a
// window too large for the screen is still measured and reported), up to a bound.
void settleWindow(QWidget* window)
{
    QElapsedTimer clock;
    clock.start();
    QRect last;
    int steady = 0;
    while (clock.elapsed() < 20000) {
        settle();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        const QSize wanted = window->minimumSizeHint();
        const bool roomy = window->width() >= wanted.width() && window->height() >= wanted.height();
        steady = window->geometry() == last ? steady + 1 : 0;
        last = window->geometry();
        if ((roomy && steady >= 3) || steady >= 50)
            return;
        QThread::msleep(20);
    }
}

// The window's size and minimum size against the desktop, then its controls on each tab page. The
// main window fills the screen, maximised or, without a window manager, by its placement.
QStringList windowProblems(QWidget* window, bool fillsScreen = false)
{
    QStringList problems;
    const QSize usable = usableArea();
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    if (minimum.width() > usable.width() || minimum.height() > usable.height()) {
        // The controls that ask for that much, to say where to look.
        QStringList widest;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const QSize asks = w->minimumSize().expandedTo(w->minimumSizeHint());
            if (w->isVisibleTo(window) && !w->objectName().isEmpty()
                && (asks.width() > usable.width() - 40 || asks.height() > usable.height() - 40))
                widest << QStringLiteral("%1 %2×%3").arg(w->objectName()).arg(asks.width()).arg(asks.height());
        }
        problems << QStringLiteral("its minimum size %1×%2 exceeds %3×%4 (%5)")
                        .arg(minimum.width()).arg(minimum.height()).arg(usable.width()).arg(usable.height())
                        .arg(widest.join(QStringLiteral(", ")));
    }
    if (!fillsScreen && !window->isMaximized() && (window->width() > usable.width() || window->height() > usable.height()))
        problems << QStringLiteral("it opens %1×%2, more than %3×%4")
                        .arg(window->width()).arg(window->height()).arg(usable.width()).arg(usable.height());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (!fillsScreen && !window->isMaximized() && !available.contains(window->geometry()))
        problems << QStringLiteral("it lies at %1,%2 %3×%4, off the screen's %5×%6")
                        .arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height())
                        .arg(available.width()).arg(available.height());
    // On the large desktop every window shows as designed, nothing scrolled.
    if (Desktop.width() >= 1366 && window->findChild<QAbstractScrollArea*>(ScrolledContent))
        problems << QStringLiteral("its content scrolls on a screen of %1×%2").arg(Desktop.width()).arg(Desktop.height());
    // The whole title beside the window manager's buttons.
    const int titleNeeded = platform::WidthForTitle(*window);
    if (!window->windowTitle().isEmpty() && window->width() < titleNeeded)
        problems << QStringLiteral("its title \"%1\" needs %2 px, the window is %3 px wide")
                        .arg(window->windowTitle()).arg(titleNeeded).arg(window->width());
    problems << cutControls(window);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(window))
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == current || !tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            settleWindow(window);
            for (const QString& problem : cutControls(window))
                problems << tabs->tabText(i) + QStringLiteral(": ") + problem;
        }
        tabs->setCurrentIndex(current);
    }
    problems.removeDuplicates();
    return problems;
}

// The history windows read their answers from a loopback stand-in of the central register's
// service, whose texts are as long as the register's columns hold.
void aimHistoryWindows(app::Application& application, const testsupport::HttpFake& service)
{
    application.session().system.WEBUPDATEURL = QStringLiteral("http://127.0.0.1:8085/");
    if (auto* history = application.get<records::TfmDataHistory>(QStringLiteral("fmDataHistory")))
        history->service.port = service.port();
    if (auto* history = application.get<records::TfmHistoriaUprawnien>(QStringLiteral("fmHistoriaUprawnien")))
        history->service.port = service.port();
}

// What to do around one window's opening, as the command that opens it prepares it.
struct Opening {
    std::function<void()> before;
    std::function<void()> after;
};

// Opens the main window and every window and dialog the program registers, as a user opens them,
// and says what of each does not fit the desktop, and what error its opening reported.
// `otherOffice` names the windows that this office never opens.
QStringList openEveryWindow(testsupport::ComposedProgram& program, const QStringList& otherOffice,
                            const std::map<QString, Opening>& openings = {})
{
    reg::TfmMain& main = program.main();
    main.showMaximized();
    settleWindow(&main);

    QStringList problems;
    for (const QString& problem : windowProblems(&main, true))
        problems << QStringLiteral("fmMain: ") + problem;
    // Where nothing maximises it (a desktop without a window manager), the window keeps the saved
    // placement, which must lie on the screen.
    main.showNormal();
    settleWindow(&main);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (!available.contains(main.geometry()))
        problems << QStringLiteral("fmMain: not maximised it lies at %1,%2 %3×%4, off the screen's %5×%6")
                        .arg(main.x()).arg(main.y()).arg(main.width()).arg(main.height())
                        .arg(available.width()).arg(available.height());
    main.showMaximized();
    settleWindow(&main);

    app::Application& application = app::Application::instance();
    int opened = 0;
    for (const QString& name : application.registeredNames()) {
        if (name == QLatin1String("fmMain") || otherOffice.contains(name))
            continue;
        const auto opening = openings.find(name);
        if (opening != openings.end() && opening->second.before)
            opening->second.before();
        const size_t shownBefore = program.ui().messages().size();
        QWidget* window = nullptr;
        try {
            window = qobject_cast<QWidget*>(application.object(name));
        } catch (const std::exception& e) {
            problems << name + QStringLiteral(": not opened: ") + QString::fromUtf8(e.what());
            continue;
        }
        if (!window || !window->isWindow())
            continue; // a data module, or a window hosted inside the main window
        ++opened;
        // Opened as the program opens it: modal dialogs through the UI service would block, so the
        // window is shown as it is at its first show, measured, and hidden again.
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->setModal(false);
        window->show();
        settleWindow(window);
        for (size_t i = shownBefore; i < program.ui().messages().size(); ++i)
            if (program.ui().messages()[i].kind == platform::MessageKind::Error)
                problems << name + QStringLiteral(": its opening reported \"") + program.ui().messages()[i].text + u'"';
        if (!window->isVisible())
            problems << name + QStringLiteral(": closed itself when opened");
        for (const QString& problem : windowProblems(window))
            problems << name + QStringLiteral(": ") + problem;
        window->hide();
        QApplication::processEvents();
        if (opening != openings.end() && opening->second.after)
            opening->second.after();
    }
    EXPECT_GT(opened, 20);
    return problems;
}

// The desktop's size at the 96 dots per inch of X (Xvfb's and the offscreen screen's), where the
// default font is the desktop's sans serif at 9 points: texts measure here as they show there.
void expectScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QString size = QStringLiteral("%1x%2").arg(Desktop.width()).arg(Desktop.height());
    ASSERT_EQ(screen->size(), Desktop)
        << QStringLiteral("this test runs on an offscreen screen of %1 "
                          "(QT_QPA_PLATFORM=offscreen:configfile=tests/program/screen_%1.json) or on Xvfb of that size")
               .arg(size).toStdString();
    ASSERT_EQ(screen->logicalDotsPerInch(), 96);
}

// The windows a national office never opens: they work on the regional database, which it does
// not connect, and their commands are disabled, hidden or refuse there.
const QStringList RegionalOnly{
    // the member card, admission, number and chamber changes, user-defined fields
    QStringLiteral("fmWorkersAdd"), QStringLiteral("fmWorkersEdit"), QStringLiteral("fmNrChange"),
    QStringLiteral("fmZmianaIzby"), QStringLiteral("fmFieldValueEdit"),
    // side records kept in the regional database
    QStringLiteral("fmUprAdd"), QStringLiteral("fmUprEdit"), QStringLiteral("fmKorespEdit"), QStringLiteral("fmZaswEdit"),
    QStringLiteral("fmZapomogiEdit"), QStringLiteral("fmFunkcjeAdd"), QStringLiteral("fmZawodAdd"),
    QStringLiteral("fmJezykAdd"), QStringLiteral("fmJezykEdit"), QStringLiteral("fmUbezpNowe"),
    // trainings and journals
    QStringLiteral("fmSzkolBaza"), QStringLiteral("fmSzkolAdd"), QStringLiteral("fmCzasBaza"), QStringLiteral("fmSubskrAdd"),
    QStringLiteral("fmCzasWysylka"),
    // the history of a regional member's data
    QStringLiteral("fmDataHistory"),
    // named member lists and payment buffers
    QStringLiteral("fmListy"), QStringLiteral("fmBuforyWpl"),
    // the register of building qualifications, whose tab the national office hides
    QStringLiteral("fmMainRub"), QStringLiteral("fmRubAktyPrawne"), QStringLiteral("fmRubKaraAdd"),
    QStringLiteral("fmRubKaraEdit"), QStringLiteral("fmRubListy"), QStringLiteral("fmRubSlowniki"),
    QStringLiteral("fmRubUprawAdd"), QStringLiteral("fmRubUprawEdit"), QStringLiteral("fmRubWorkersAdd"),
    QStringLiteral("fmRubWorkersEdit")};

// Brings a control's tab pages to the front, the outer tabs after the inner ones.
void showItsPage(QWidget* control)
{
    for (QWidget* w = control; w && w->parentWidget(); w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()); tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
    settle();
}

void clickOnItsPage(QWidget& window, const QString& name)
{
    auto* button = window.findChild<QPushButton*>(name);
    if (!button)
        return;
    showItsPage(button);
    if (button->isEnabled())
        button->click();
    settle();
}

// The main window on the first member for whom `has` holds.
bool selectMemberWhere(reg::TfmMain& main, const std::function<bool()>& has)
{
    for (int row = 0; row < std::min(main.dbgMain->model()->rowCount(), 100); ++row) {
        testsupport::selectMember(main, row);
        if (has())
            return true;
    }
    return false;
}

// The editors of a member's records that the demo's first member does not reach: a suspension's,
// a payment's, and the return from a payment onto the balance to the payment buffers.
void openRecordEditors(reg::TfmMain& main)
{
    data::TdmFib& local = *data::dmFib();
    platform::Dataset* suspensions = local.findDataset(QStringLiteral("IBTZawiesz"));
    showItsPage(main.findChild<QWidget*>(QStringLiteral("bbZawieszEdit")));
    if (suspensions && selectMemberWhere(main, [suspensions] { return suspensions->isActive() && suspensions->rowCount() > 0; }))
        clickOnItsPage(main, QStringLiteral("bbZawieszEdit"));

    platform::Dataset* balance = local.findDataset(QStringLiteral("IBTSaldo"));
    platform::Dataset* payments = local.findDataset(QStringLiteral("IBTWplaty"));
    const auto onBalancePayment = [balance, payments] {
        if (!balance || !payments || !balance->isActive() || balance->rowCount() == 0
            || balance->isNull(QStringLiteral("KWOTA")) || balance->money(QStringLiteral("KWOTA")).isZero()
            || !payments->isActive())
            return false;
        for (int row = 0; row < payments->rowCount(); ++row) {
            payments->moveTo(row);
            if (payments->value(QStringLiteral("RODZAJ")).toInt() == 9 && payments->text(QStringLiteral("DOSTEP")) != u'x')
                return true;
        }
        return false;
    };
    // A payment of the chamber's own that may still change: the demo's ledgers list the money paid
    // (which no one edits) beside the fees.
    showItsPage(main.findChild<QWidget*>(QStringLiteral("bbWplEdit")));
    const auto onChangeablePayment = [payments] {
        if (!payments || !payments->isActive())
            return false;
        for (int row = 0; row < payments->rowCount(); ++row) {
            payments->moveTo(row);
            const int kind = payments->value(QStringLiteral("RODZAJ")).toInt();
            if (kind >= 0 && kind <= 6 && payments->text(QStringLiteral("DOSTEP")) != u'x'
                && payments->text(QStringLiteral("VALID")) == u'1')
                return true;
        }
        return false;
    };
    if (selectMemberWhere(main, onChangeablePayment))
        clickOnItsPage(main, QStringLiteral("bbWplEdit"));

    auto* refund = main.findChild<QPushButton*>(QStringLiteral("bbZwrotBufor"));
    showItsPage(refund);
    const bool found = refund && selectMemberWhere(main, onBalancePayment);
    if (found && refund->isEnabled()) {
        refund->click();
        settle();
    }
}

// The register of building qualifications in its tab, as a clerk uses it: its named lists, a
// qualification's legal basis, a person's scanned documents.
void useRegisterTab(reg::TfmMain& main)
{
    showItsPage(main.findChild<QWidget*>(QStringLiteral("tsRub")));
    auto* rub = app::Application::instance().get<QWidget>(QStringLiteral("fmMainRub"));
    if (!rub)
        return;
    const auto trigger = [rub](const QString& name) {
        if (auto* action = rub->findChild<QAction*>(name); action && action->isEnabled()) {
            action->trigger();
            settle();
        }
    };
    trigger(QStringLiteral("mmiListyZ"));
    const auto onFirstRow = [rub](const QString& gridName, const QString& refresh) {
        auto* grid = rub->findChild<QTableView*>(gridName);
        if (!grid || !grid->model())
            return;
        showItsPage(grid);
        if (grid->model()->rowCount() == 0)
            clickOnItsPage(*rub, refresh);
        if (grid->model()->rowCount() > 0) {
            grid->setCurrentIndex(grid->model()->index(0, 0));
            settle();
        }
    };
    onFirstRow(QStringLiteral("dbgUpraw"), QStringLiteral("bbUprawRefresh"));
    trigger(QStringLiteral("tbEdit"));
    onFirstRow(QStringLiteral("dbgRubers"), QStringLiteral("bbRubersRefresh"));
    clickOnItsPage(*rub, QStringLiteral("bbScan"));
}

// Opens every window the program makes anew on each use, as the main window's controls open it (the
// statement window and what it opens, the payment, refund, transfer and suspension editors, the
// group dialogs, the settings windows, the file dialogs, ...), and the windows those open in turn
// where they show a member's data; says what of each does not fit the desktop, what error a
// command reported, and which of the `required` windows the walk did not reach. `reached` gets the
// names of the windows opened.
QStringList perUseWindowProblems(ComposedProgram& program, const QStringList& required, QStringList* reached = nullptr)
{
    platform::ScriptedUiService& ui = program.ui();
    QStringList problems;
    QStringList measured;
    QSet<QString> clickedInside;
    // The windows that a window opens in turn, where they show a member's or a user's data: the
    // statement window's file choice, buffers, payment editors of a line's member and prints; the
    // user editor; the editors of named lists and of payment buffers; the basis of a building
    // qualification.
    const std::map<QString, QStringList> inside = {
        {QStringLiteral("fmWplBank"), {"bbWplAdd", "bbWplEdit", "bbBufory", "bbPrint", "bbPrintZasw", "bbLoad"}},
        {QStringLiteral("fmAdminPanel"), {"bbAddUser", "bbEditUser"}},
        {QStringLiteral("fmListy"), {"bbUtworz", "bbEdycja"}},
        {QStringLiteral("fmRubListy"), {"bbListCreate", "bbListEdit"}},
        {QStringLiteral("fmBuforyWpl"), {"bbListCreate", "bbListEdit"}},
        {QStringLiteral("fmRubUprawEdit"), {"bbPodstPrawna"}},
    };
    // The member editors open the foreign characters on Insert in a name's edit.
    const std::map<QString, QString> charInput = {
        {QStringLiteral("fmWorkersEdit"), QStringLiteral("dbeImie")},
        {QStringLiteral("fmWorkersAdd"), QStringLiteral("leImie")},
    };
    std::function<void(QWidget&)> measure = [&](QWidget& window) {
        QString name = window.objectName();
        if (name.isEmpty())
            name = QString::fromLatin1(window.metaObject()->className());
        measured << name;
        for (const QString& problem : windowProblems(&window))
            problems << name + QStringLiteral(": ") + problem;
        if (const auto edit = charInput.find(name); edit != charInput.end() && measured.count(name) == 1)
            if (auto* names = window.findChild<QLineEdit*>(edit->second)) {
                names->setFocus();
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
                QApplication::sendEvent(names, &press);
                settle();
            }
        // Each button once, where a window opened again (or in another mode) first enables it.
        const auto buttons = inside.find(name);
        if (buttons == inside.end())
            return;
        if (std::all_of(buttons->second.begin(), buttons->second.end(),
                        [&](const QString& button) { return clickedInside.contains(name + u'.' + button); }))
            return;
        // The statement window on a line paid by a member, whose data and payments it shows, on a
        // payment of his that the office may edit (the newest are often the national office's); a
        // list on its first row.
        if (auto* lines = window.findChild<QTableView*>(QStringLiteral("dbgBank")); lines && lines->model()) {
            auto* surname = window.findChild<QLineEdit*>(QStringLiteral("dbNazwisko"));
            auto* payments = window.findChild<QTableView*>(QStringLiteral("dbgWplaty"));
            auto* edit = window.findChild<QPushButton*>(QStringLiteral("bbWplEdit"));
            const auto choosePaymentToEdit = [&] {
                for (int row = 0; payments && payments->model() && row < payments->model()->rowCount(); ++row) {
                    payments->setCurrentIndex(payments->model()->index(row, 0));
                    settle();
                    if (edit && edit->isEnabled())
                        return true;
                }
                return false;
            };
            int paid = -1;
            for (int row = 0; row < std::min(lines->model()->rowCount(), 40); ++row) {
                lines->setCurrentIndex(lines->model()->index(row, 0));
                settle();
                if (!surname || surname->text().isEmpty())
                    continue;
                if (paid < 0)
                    paid = row;
                if (choosePaymentToEdit()) {
                    paid = row;
                    break;
                }
            }
            if (paid >= 0 && !(edit && edit->isEnabled())) {
                lines->setCurrentIndex(lines->model()->index(paid, 0));
                settle();
            }
        } else {
            for (auto* grid : window.findChildren<QTableView*>())
                if (grid->model() && grid->model()->rowCount() > 0 && !grid->currentIndex().isValid()) {
                    grid->setCurrentIndex(grid->model()->index(0, 0));
                    settle();
                }
        }
        for (const QString& button : buttons->second)
            if (auto* b = window.findChild<QPushButton*>(button); b && b->isEnabled() && b->isVisibleTo(&window)
                                                                  && !clickedInside.contains(name + u'.' + button)) {
                clickedInside << name + u'.' + button;
                b->click();
                settle();
            }
    };
    ui.setDefaultDialogScript([&](QDialog& dialog) {
        settle();
        measure(dialog);
        return int(QDialog::Rejected);
    });
    QMap<QString, QStringList> seen = testsupport::runEveryControl(program, testsupport::CommandsNotRunInWalks, measure);
    // The group letter (a regional office's) asks first how many members it is for.
    if (program.centralDatabase().isEmpty()) {
        ui.queueAnswer(true);
        program.main().runCommand(QStringLiteral("tbKorespAddAllClick"));
        settle();
        openRecordEditors(program.main());
        useRegisterTab(program.main());
    }
    ui.setDefaultDialogScript({});
    for (auto it = seen.begin(); it != seen.end(); ++it)
        for (const QString& what : it.value())
            if (what.startsWith(QStringLiteral("error: ")))
                problems << it.key() + QStringLiteral(": ") + what;
    problems.removeDuplicates();

    for (const QString& window : required)
        if (!measured.contains(window))
            problems << window + QStringLiteral(": not reached (reached: ") + measured.join(u' ') + u')';
    if (reached)
        *reached = measured;
    return problems;
}

} // namespace

TEST(WindowsFit, FITS_THE_DESKTOP(EveryWindowOfTheRegionalOffice))
{
    expectScreen();
    const testsupport::HttpFake history(testsupport::sourceDir() + QStringLiteral("/tests/fixtures/desktop"));
    auto program = ComposedProgram::regional(60);
    program->show();
    aimHistoryWindows(app::Application::instance(), history);
    // The insurance periods are the national office's (the regional tab's command only says so).
    const QStringList problems = openEveryWindow(*program, {QStringLiteral("fmUbezpAdd"), QStringLiteral("fmUbezpEdit")});
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// A named list's description: members of a board with the full names of its sections.
const QString LongListText = QStringLiteral(
    "Członkowie Okręgowej Komisji Kwalifikacyjnej i Zespołu Orzekającego ds. uprawnień budowlanych w specjalności "
    "konstrukcyjno-budowlanej, drogowej i mostowej oraz instalacyjnej – posiedzenie wyjazdowe w Źródłach");

// Every window made per use, on members whose names are as long as a register holds.
TEST(WindowsFit, FITS_THE_DESKTOP(EveryWindowMadePerUseOfTheRegionalOffice))
{
    expectScreen();
    const testsupport::HttpFake history(testsupport::sourceDir() + QStringLiteral("/tests/fixtures/desktop"));
    auto program = ComposedProgram::regional(60);
    program->execLocal({QStringLiteral("update workers set imiona = 'Sławomir Przemysław', "
                                       "nazwisko = 'Brzęczyszczykiewicz-Źródłowski'"),
                        // statement lines approved for allocation: their payment editors open
                        QStringLiteral("update wpl_bank set zatw = 1, przydz = 0"),
                        // the persons of the qualifications register, and named lists of both
                        // registers (the demo has none of the register's own) with names as long
                        // as they hold
                        QStringLiteral("update rub_rubers set imiona = 'Sławomir Przemysław', "
                                       "nazwisko = 'Brzęczyszczykiewicz-Źródłowski'"),
                        QStringLiteral("update zdef_listy set nazwa = substring(nazwa || ' – ' || '%1' from 1 for 100), "
                                       "opis = '%1'").arg(LongListText),
                        QStringLiteral("insert into rub_zdef_listy (id, nazwa, username, opis) values (1, "
                                       "substring('%1' from 1 for 100), 'SYSDBA', '%1')").arg(LongListText)});
    program->show();
    aimHistoryWindows(app::Application::instance(), history);
    const QStringList problems = perUseWindowProblems(
        *program, {"fmWplBank", "dlgOpen", "fmWplAddBank", "fmAbout", "fmUstawieniaZadan", "fmUstawieniaKolorow",
                   "fmKorespAddAll", "fmGroupAll", "fmWplAdd", "fmWplEdit", "fmZwrot", "fmPrzeksiegowanie", "fmWplDet",
                   "fmUserEdit", "fmListyAdd", "fmZawieszAdd", "fmZawieszAddAll", "fmListaOpAdd", "dlgRepOpen",
                   "fmWplEditBank", "fmListyEdit", "fmZawieszEdit", "fmZwrotBufor", "fmCharInput", "fmRubUprawAkty",
                   "fmRubListyAdd", "fmRubListyEdit", "fmMediaAdd"});
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST(WindowsFit, FITS_THE_DESKTOP(EveryWindowMadePerUseOfTheNationalOffice))
{
    expectScreen();
    auto program = ComposedProgram::national(300);
    {
        QSqlDatabase central = testsupport::openCentral(QStringLiteral("fit_names"), program->centralDatabase());
        QSqlQuery q(central);
        ASSERT_TRUE(q.exec(QStringLiteral("update workers set imiona = 'Sławomir Przemysław', "
                                          "nazwisko = 'Brzęczyszczykiewicz-Źródłowski'")))
            << q.lastError().text().toStdString();
        central.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fit_names"));
    const testsupport::HttpFake history(testsupport::sourceDir() + QStringLiteral("/tests/fixtures/desktop"));
    program->show();
    aimHistoryWindows(app::Application::instance(), history);
    QStringList reached;
    const QStringList problems = perUseWindowProblems(
        *program, {"fmWplBank", "dlgOpen", "fmAbout", "fmUstawieniaZadan", "fmUstawieniaKolorow", "fmUserEdit"}, &reached);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    // The windows the national fit test passes over as the regional office's are indeed never
    // opened here.
    for (const QString& window : RegionalOnly)
        EXPECT_FALSE(reached.contains(window)) << window.toStdString() << " opens in the national office";
}

TEST(WindowsFit, FITS_THE_DESKTOP(EveryWindowOfTheNationalOffice))
{
    expectScreen();
    const testsupport::HttpFake history(testsupport::sourceDir() + QStringLiteral("/tests/fixtures/desktop"));
    auto program = ComposedProgram::national(300);
    program->show();
    aimHistoryWindows(app::Application::instance(), history);
    data::Tdb* central = data::db();
    ASSERT_TRUE(central);
    // The insurance of a member who has some, as the insurance tab's commands open its dialogs.
    platform::Dataset& members = (*central)[QStringLiteral("OraWorkers")];
    platform::Dataset& insurance = (*central)[QStringLiteral("OraUbezp")];
    const auto selectInsuredMember = [&members, &insurance] {
        for (int row = 0; row < std::min(members.rowCount(), 100); ++row) {
            members.moveTo(row);
            insurance.close(); // read now, not after the pause a scrolled detail waits
            insurance.open();
            if (insurance.rowCount() > 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(selectInsuredMember()) << "no member of the central demo with an insurance period among the first rows";
    std::map<QString, Opening> openings;
    openings[QStringLiteral("fmUbezpAdd")] = {[&] { selectInsuredMember(); }, {}};
    openings[QStringLiteral("fmUbezpEdit")] = {[&] {
                                                   selectInsuredMember();
                                                   insurance.edit();
                                               },
                                               [&insurance] {
                                                   if (insurance.state() != platform::Dataset::State::Browse)
                                                       insurance.cancel();
                                               }};
    const QStringList problems = openEveryWindow(*program, RegionalOnly, openings);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}
