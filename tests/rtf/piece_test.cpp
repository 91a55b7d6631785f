// RTF pieces inserted into filled documents: fonts, colours and styles merged and renumbered, parts
// without a place in another document dropped, table cells, the piece's last paragraph mark, and
// malformed pieces that must end in time with balanced output.

#include "RtfRun.h"

#include "tests/support/LibreOffice.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Ends the test program when the guarded work takes longer than the limit: a piece that makes
// the reader loop must fail the test, not hang it.
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : m_thread([this, seconds] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                  std::fprintf(stderr, "a malformed piece did not finish within %d s\n", seconds);
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

const QByteArray kHead =
    "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}{\\f1\\froman\\fcharset238 Times New "
    "Roman;}}{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}{\\stylesheet{\\ql \\f0\\fs22 \\snext0 "
    "Normal;}{\\s1\\ql\\b\\f0\\fs28 \\sbasedon0 \\snext0 heading 1;}}\\pard\\plain\\f0\\fs22 ";

// A memo text as a word processor saves it: its own fonts (Times is the document's too, Courier
// is new), colours (red is the document's, green is new), a style, a header and a generator.
const char* const kPiece =
    "{\\rtf1\\ansi\\ansicpg1250\\deff1{\\fonttbl{\\f0\\froman\\fcharset238 Times New Roman;}{\\f1\\fmodern\\fcharset238 "
    "Courier New;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n{\\stylesheet{\\ql \\f0\\fs22 "
    "\\snext0 Normal;}{\\s2\\ql\\i\\f1\\cf2 \\sbasedon0 \\snext2 Cytat;}}{\\*\\generator Msftedit 5.41;}{\\header "
    "nag\\'b3\\'f3wek}\\viewkind4\\uc1\\pard\\s2\\f1\\fs20 Zaw\\'f3d \\cf1\\b in\\'bfynier\\cf2\\b0  {\\f0 budowlany}\\par\r\n"
    "\\plain mostowy\\par\r\n}\r\n";

// A memo text with a table of its own, inserted into a cell of the template's table.
const char* const kTablePiece =
    "{\\rtf1\\ansi{\\fonttbl{\\f0\\fmodern\\fcharset238 Courier New;}}{\\colortbl;\\red0\\green128\\blue0;}"
    "\\trowd\\trgaph70\\cellx2000\\clcbpat1\\cellx4000\\pard\\intbl\\f0\\cf1 jeden\\cell dwa\\cell\\row\\pard "
    "koniec\\par}";

} // namespace

class RtfPieces : public RtfRun {
protected:
    void SetUp() override
    {
        RtfRun::SetUp();
        report.CreateVar(QStringLiteral("Tresc"), QString::fromLatin1(kPiece));
        memos = std::make_unique<TRepMemoryDataSet>(
            QStringLiteral("IBTMemo"), QList<TRepMemoryDataSet::Column>{{"UWAGI", TRepFieldType::Memo}});
        memos->AppendRow({QString::fromLatin1(kTablePiece)});
        memos->First();
    }

    QByteArray fillDocument(const QByteArray& body)
    {
        const QByteArray rtf = kHead + body + "}";
        report.SetTemplateBuffer(rtf, int(rtf.size()));
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        report.ExecuteStream({workers.get(), memos.get()}, &out);
        EXPECT_EQ(braceProblem(out.data()), QString()) << out.data().constData();
        return out.data();
    }

    std::unique_ptr<TRepMemoryDataSet> memos;
};

TEST_F(RtfPieces, DocumentFilledAsGolden)
{
    const QByteArray result = fillDocument(
        "Przed: \\\\FRTF(Tresc)\\\\ po.\\par\r\n"
        "\\trowd\\cellx3000\\cellx6000\\pard\\intbl \\\\FRTF(B.UWAGI)\\\\\\cell \\\\FRTF(Tresc)\\\\\\cell\\row\r\n"
        "\\pard Koniec\\par ");
    expectGolden(result, QStringLiteral("piece_filled.rtf"));
    // merged tables: Courier and green added once, the piece's style added with its references renumbered
    EXPECT_TRUE(result.contains("{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}{\\f1\\froman\\fcharset238 Times New Roman;}"
                                "{\\f2\\fmodern\\fcharset238 Courier New;}}"))
        << result.constData();
    EXPECT_TRUE(result.contains("{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"))
        << result.constData();
    EXPECT_TRUE(result.contains("{\\s2\\ql\\i\\f2\\cf3 \\sbasedon0 \\snext2 Cytat;}")) << result.constData();
    EXPECT_FALSE(result.contains("Msftedit"));
    EXPECT_FALSE(result.contains("nag\\'b3"));
}

// A run into a file writes the body straight into it once the document tables have been met; the
// tables that pieces extend later are written again at the end. The file holds exactly what a run
// into memory gives, and nothing of the run is left beside it.
TEST_F(RtfPieces, FileHoldsWhatMemoryHolds)
{
    const QByteArray body = "Przed: \\\\FRTF(Tresc)\\\\ po.\\par\r\n"
                            "\\trowd\\cellx3000\\cellx6000\\pard\\intbl \\\\FRTF(B.UWAGI)\\\\\\cell \\\\A.NAZWISKO\\\\\\cell\\row\r\n"
                            "\\pard Koniec\\par ";
    const QByteArray plain = "\\\\SCAN(A)\\\\\\\\A.NAZWISKO\\\\ \\\\FNUM(A.KWOTA,2)\\\\\\par \\\\ENDSCAN\\\\";
    const struct {
        const char* what;
        QByteArray rtf;
    } cases[] = {
        {"pieces extend the tables", kHead + body + "}"},
        {"the tables stay as they were", kHead + plain + "}"},
        {"no document tables", "{\\rtf1\\ansi " + plain + "}"},
        {"a table after the body", "{\\rtf1\\ansi " + plain + "{\\fonttbl{\\f0\\fswiss Arial;}} \\\\FRTF(Tresc)\\\\}"},
        {"a table inside a block", "{\\rtf1\\ansi \\\\SCAN(A)\\\\{\\info{\\title x}}\\\\A.NAZWISKO\\\\\\par \\\\ENDSCAN\\\\"
                                   "\\\\FRTF(Tresc)\\\\}"},
    };
    QTemporaryDir dir;
    const QString outFile = dir.filePath(QStringLiteral("wynik.rtf"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        report.SetTemplateBuffer(c.rtf, int(c.rtf.size()));
        QBuffer memory;
        memory.open(QIODevice::ReadWrite);
        report.ExecuteStream({workers.get(), memos.get()}, &memory);
        EXPECT_EQ(braceProblem(memory.data()), QString()) << memory.data().constData();
        report.SetOutFile(outFile);
        report.Execute({workers.get(), memos.get()});
        QFile file(outFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), memory.data());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("wynik.rtf")});
    }
    // a run that fails after the body began to go into the file leaves no file
    const QByteArray failing = kHead + plain + "}";
    report.SetTemplateBuffer(failing, int(failing.size()));
    int records = 0;
    report.OnScanRecord = [&records](TRepScanInfo&) {
        if (++records == 3)
            throw EIOError(QStringLiteral("stop"));
    };
    EXPECT_THROW(report.Execute({workers.get(), memos.get()}), ERepException);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(RtfPieces, WhatBecomesOfThePiecesParts)
{
    const struct {
        const char* piece;
        const char* out;
    } cases[] = {
        // a picture is copied byte for byte, binary data included, an unknown word is dropped
        {"{\\rtf1 a{\\pict\\pngblip\\bin3 }{}}\\par b}", "{\ra{\\pict\\pngblip\\bin3 }{}}\\par b}"},
        {"{\\rtf1 a\\foo b\\foo2 c}", "{\ra\rb\rc}"},
        // an ignorable destination nobody knows goes with its group; a known one stays
        {"{\\rtf1 a{\\*\\userprops {x}}{\\*\\bkmkstart m}b}", "{\ra{\\*\\bkmkstart m}b}"},
        // the trailing paragraph mark turns into carriage returns (same length) ...
        {"{\\rtf1 tekst\\par }", "{\rtekst\r\r\r\r\r}"},
        {"{\\rtf1 tekst\\par\r\n\\pard\\plain\\fs20 }", "{\rtekst\r\r\r\r\r\n\\pard\\plain\\f0\\fs20 }"},
        // ... but a mark that text follows stays
        {"{\\rtf1 jeden\\par dwa}", "{\rjeden\\par dwa}"},
        {"{\\rtf1 jeden\\par \\'b3}", "{\rjeden\\par \\'b3}"},
        // outside a table the piece's rows stay rows
        {"{\\rtf1\\trowd\\cellx100\\pard\\intbl x\\cell\\row}", "{\\trowd\\cellx100\\pard\\intbl x\\cell\\row}"},
    };
    report.CreateVar(QStringLiteral("P"), QString());
    for (const auto& c : cases) {
        report.VarByName(QStringLiteral("P")).SetAsString(QString::fromLatin1(c.piece));
        EXPECT_EQ(fill("\\\\FRTF(P)\\\\"), QByteArray(c.out)) << c.piece;
    }
    report.SetOptions(report.Options() | eoKeepFrtfPar);
    report.VarByName(QStringLiteral("P")).SetAsString(QStringLiteral("{\\rtf1 tekst\\par }"));
    EXPECT_EQ(fill("\\\\FRTF(P)\\\\"), "{\rtekst\\par }");
}

// A piece with a table of its own inserted into a cell of the template's table: the words it may
// not carry there go, the words of its text stay words, as LibreOffice reads them.
TEST_F(RtfPieces, APieceInATableCellKeepsItsWords)
{
    report.CreateVar(QStringLiteral("P"), QStringLiteral("{\\rtf1\\trowd\\cellx4536\\cellx9072\\pard\\intbl ala\\cell "
                                                         "ma\\cell\\row\\pard kota\\par}"));
    const QByteArray result = fillDocument("\\trowd\\cellx4000\\cellx8000\\pard\\intbl \\\\FRTF(P)\\\\\\cell "
                                           "druga\\cell\\row\r\n\\pard Koniec\\par ");
    EXPECT_FALSE(result.contains("\\intblala")) << result.constData();
    EXPECT_FALSE(result.contains("alama")) << result.constData();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("komorka.rtf"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(result);
    out.close();
    const QString text = convertWithLibreOffice(file, QStringLiteral("txt:Text (encoded):UTF8"));
    ASSERT_FALSE(text.isEmpty());
    const QString words = textLines(text).join(u' ');
    for (const char* word : {"ala", "ma", "kota", "druga", "Koniec"})
        EXPECT_TRUE(words.split(QRegularExpression(QStringLiteral("\\s+"))).contains(QString::fromLatin1(word)))
            << word << " in: " << words.toStdString();
}

// Pieces that end early, hold braces that close nothing or control symbols of no meaning: each
// run ends in time and the document stays balanced (fill checks the braces of every result).
TEST_F(RtfPieces, MalformedPiecesEndInTimeBalanced)
{
    const struct {
        const char* piece;
        const char* out;
    } cases[] = {
        {"{\\rtf1 abc", "{\rabc}"},                              // unclosed group
        {"{\\rtf1 {\\b x", "{\r{\\b x}}"},                        // two unclosed groups
        {"{\\rtf1 a\\|b\\:c}", "{\ra\\|b\\:c}"},                  // control symbols RTF readers skip
        {"{\\rtf1 a}}}b", "{\ra}b"},                              // braces that close nothing
        {"}{", ""},
        {"{\\rtf1 x{\\pict\\pngblip 0011", "{\rx}"},              // a picture that never closes
        {"{\\rtf1 x{\\fonttbl{\\f0 Arial;}", "{\rx}"},            // a table that never closes
        {"{\\rtf1 x{\\header {{{", "{\rx}"},                      // a dropped group that never closes
        {"{\\rtf1 x\\", "{\rx}"},                                 // a backslash at the end
        {"{\\rtf1 x\\'4", "{\rx}"},                               // a hexadecimal character cut short
        {"{\\rtf1 x\\bin99 ab}", "{\rx}"},                        // binary data longer than the piece
        {"", ""},
    };
    const Watchdog watchdog(30);
    report.CreateVar(QStringLiteral("P"), QString());
    for (const auto& c : cases) {
        report.VarByName(QStringLiteral("P")).SetAsString(QString::fromLatin1(c.piece));
        EXPECT_EQ(fill("\\\\FRTF(P)\\\\"), QByteArray(c.out)) << c.piece;
    }
}
