/*
 * Rewrites a piece of RTF so that it fits a document with its own font, colour and style tables.
 * InsertRtfPiece loads those tables, then Process reads the piece token by token and looks up
 * control words in keywordTable to write, drop, renumber or merge them. Merging the piece's tables
 * records pairs of old and new numbers, and words met later are renumbered through them, so a
 * table must come before the words that refer to it. An opening brace waits in m_preWrite until
 * something in its group is written, which lets a whole group vanish without a trace.
 */
#include "rtf/RepStream.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The control words a piece may hold and what becomes of them; any other word is dropped.
const char* const kSaveWords =
    "absh abslock absnoovrlp absw adjustright aspalpha aspnum b bkmkcolf bkmkcoll bkmkend bkmkpub bkmkstart "
    "bliptag blipuid blipupi brdrs brdrw bullet cchs cgrid charscalex chatn chbgbdiag chbgcross chbgdcross "
    "chbgdkbdiag chbgdkcross chbgdkdcross chbgdkfdiag chbgdkhoriz chbgdkvert chbgfdiag chbghoriz chbgvert chbrdr "
    "chdate chdpa chdpl chftn chftnsep chftnsepc chpgn chshdng chtime column cpg datafield date dfrmtxtx dfrmtxty "
    "dropcapli dropcapt dxfrtext emdash emspace endash enspace faauto ffdefres ffdeftext ffentrymcr ffexitmcr "
    "ffformat ffhaslistbox ffhelptext ffhps ffl ffmaxlen ffname ffownhelp ffownstat ffprot ffrecalc ffres ffsize "
    "ffstattext fftype fftypetxt fi field fldalt flddirty fldedit fldinst fldlock fldpriv fldrslt fldtype "
    "frmtxbtlr frmtxlrtb frmtxlrtbv frmtxtbrl frmtxtbrlv fs hyphpar i keep keepn lang langfe langfenp langnp lbr "
    "ldblquote level li lin line lquote ltrmark ltrpar macc maccpr maln malnscr margpr margsz mbar mbarpr mbasejc "
    "mbegchr mborderbox mborderboxpr mbox mboxpr mbrk mbrkbin mbrkbinsub mcgp mcgprule mchr mcount mcsp mctrlpr md "
    "mdefjc mdeg mdeghide mden mdiff mdispdef mdpr me mendchr meqarr meqarrpr mf mfname mfpr mfunc mfuncpr "
    "mgroupchr mgroupchrpr mgrow mhidebot mhideleft mhideright mhidetop mintersp mintlim mintrasp mjc mlim mlimloc "
    "mlimlow mlimlowpr mlimupp mlimupppr mlit mlmargin mm mmath mmathfont mmathpara mmathpict mmathpr mmaxdist mmc "
    "mmcjc mmcpr mmcs mmpr mmr mnary mnarylim mnarypr mnobreak mnor mnum mobjdist momath momathpara momathparapr "
    "mopemu mphant mphantpr mplchide mpos mpostsp mpresp mr mrad mradpr mrmargin mrpr mrsp mrsprule mscr msepchr "
    "mshow mshp msize msmallfrac mspre msprepr mssub mssubpr mssubsup mssubsuppr mssup mssuppr mstrikebltr "
    "mstrikeh mstriketlbr mstrikev msty msub msubhide msup msuphide mtext mtransp mtype mvertjc mwrapindent "
    "mwrapright mzeroasc mzerodesc mzerowid nesttableprops noline nosupersub nowidctlpar nowrap outlinelevel "
    "pagebb phcol phmrg phpg pn pnacross pnaiu pnaiud pnaiueo pnaiueod pnb pnbidia pnbidib pncaps pncard pnchosung "
    "pncnum pndbnum pndbnumd pndbnumk pndbnuml pndbnumt pndec pndecd pnfs pnganada pngbnum pngbnumd pngbnumk "
    "pngbnuml pnhang pni pnindent pniroha pnirohad pnlcltr pnlcrm pnlvl pnlvlblt pnlvlbody pnlvlcont pnnumonce "
    "pnord pnordt pnprev pnqc pnql pnqr pnrestart pnscaps pnseclvl pnsp pnstart pnstrike pntext pntxta pntxtb "
    "pnucltr pnucrm pnul pnuld pnuldash pnuldashd pnuldashdd pnuldb pnulhair pnulnone pnulth pnulw pnulwave "
    "pnzodiac pnzodiacd pnzodiacl posnegx posnegy posx posxc posxi posxl posxo posxr posy posyb posyc posyil posyt "
    "pvmrg pvpara pvpg qc qj ql qmspace qr rdblquote ri rin rquote rtlmark rtlpar sa sb sbys shp shpbottom "
    "shpbxcolumn shpbxignore shpbxmargin shpbxpage shpbyignore shpbymargin shpbypage shpbypara shpfblwtxt shpfhdr "
    "shpgrp shpinst shpleft shplid shplockanchor shpright shprslt shptop shptxt shpwr shpwrk shpz sl slmult sn "
    "softcol softlheight softline softpage sp sub super sv svb tab tb time tldot tleq tlhyph tlth tlul tqc tqdec "
    "tqr tx u uc ud ul uld uldash uldashd uldashdd uldb ulhair ulhwave ulldash ulnone ulth ulthd ulthdash "
    "ulthdashd ulthdashdd ulthldash ululdbwave ulw ulwave up upr v webhidden widctlpar wpeqn zwbo zwj zwnbo zwnj "
;
// Dropped with their parameter; if a blank ended the word, a carriage return is left in its place.
// In all these lists the literals are joined by the compiler, so the blank at the end of a line
// keeps its last word apart from the first word of the next.
const char* const kSkipWords =
    "aenddoc aendnotes ansi ansicpg charrsid deflang deflangfe deftab delrsid enddoc endnotes fet formdisp "
    "formshade ftnbj hyphcaps insrsid listtext ls margb margl margr margt noxlattoyen paperh paperw pararsid rsid "
    "rsidroot rtf sectrsid subdocument tblrsid viewkind viewscale viewzk widowctrl xmlattr xmlattrns xmlns "
    "xmlsdttcell xmlsdttpara xmlsdttregular xmlsdttrow xmlsdttunknown "
;
// These take the whole enclosing group with them, text included: "{\header Page one}" leaves
// nothing in the output.
const char* const kSkipBlockWords =
    "aftncn aftnsep aftnsepc atnauthor atnparent colorschememapping datastore defchp defpap ebcend ebcstart "
    "factoidname footer footerf footerl footerr ftncn ftnsep ftnsepc generator header headerf headerl headerr info "
    "latentstyles listoverridetable listtable lsdlockedexcept mailmerge mmaddfieldname mmconnectstrdata "
    "mmdatasource mmheadersource mmmailsubject mmodso mmodsofilter mmodsofldmpdata mmodsomappedname mmodsoname "
    "mmodsorecipdata mmodsosort mmodsosrc mmodsotable mmodsoudldata mmodsouniquetag mmquery mvfmf mvfml mvtof "
    "mvtol oldcprops oldpprops oldsprops oldtprops password passwordhash pgdsctbl protend protstart protusertbl "
    "revtbl rsidtbl themedata wgrffmtfilter writereservhash xform xmlattrname xmlattrvalue xmlclose xmlname "
    "xmlnstbl xmlopen "
;
// Table structure words are written when the piece goes outside a table and dropped inside one,
// where the piece's own cell and row marks would cut up the row that receives it.
const char* const kSkipInTableWords =
    "cell cellx clbgbdiag clbgcross clbgdcross clbgdkbdiag clbgdkcross clbgdkdcross clbgdkfdiag clbgdkhor "
    "clbgdkvert clbgfdiag clbghoriz clbgvert clbrdrb clbrdrl clbrdrr clbrdrt clftswidth clmgf clmrg clshdng "
    "cltxlrtb cltxtbrl clvertalb clvertalc clvertalt clwwidth intbl itap ltrrow nestcell nestrow nonesttables page "
    "rtlrow tcelld trautofit trbrdrb trbrdrh trbrdrl trbrdrr trbrdrt trbrdrv trftswidth trftswidtha trftswidthb "
    "trgaph trhdr trkeep trleft trowd trpaddfl trpaddfr trpaddl trpaddr trqc trql trqr trrh trwwidth trwwidtha "
    "trwwidthb "
;
// Groups copied as they stand, without being split into tokens, so numbers inside them are not
// mapped to the document's tables.
const char* const kSaveBlockWords =
    "hsv nonshppict object pict shppict "
;

// What to do with a control word. The routine number picks the branch in keyWord, mergeTable or
// renumbered; 0 goes with the actions that need no such choice.
struct KeywordAction {
    TEKkwActionMethod action = amSkip;
    int routine = 0;
};

// Keys begin with the backslash and must be lower case, because keyWord lowers the token's key
// before the lookup. A word listed with a capital would not be found.
const std::unordered_map<std::string, KeywordAction>& keywordTable()
{
    // Built on the first call and shared by all streams afterwards.
    static const std::unordered_map<std::string, KeywordAction> table = [] {
        std::unordered_map<std::string, KeywordAction> t;
        auto addAll = [&t](const char* words, TEKkwActionMethod action) {
            std::string word;
            for (const char* p = words;; ++p) {
                if (*p == ' ' || *p == '\0') {
                    // Each list ends with a blank, so the closing NUL finds an empty word; without
                    // this test a bare backslash would become a key.
                    if (!word.empty())
                        t['\\' + word] = {action, 0};
                    word.clear();
                    if (*p == '\0')
                        break;
                } else {
                    word += *p;
                }
            }
        };
        addAll(kSaveWords, amSave);
        addAll(kSkipWords, amSkip);
        addAll(kSkipBlockWords, amSkipBlock);
        addAll(kSkipInTableWords, amSkipInTable);
        addAll(kSaveBlockWords, amSaveBlock);
        // Routines 2, 4 and 5 are handled by mergeTable, 3 and 18 by keyWord, and those with
        // amSaveChange by renumbered. This loop runs last, so a word that also stood in a list
        // above would take its action from here.
        const struct {
            const char* word;
            TEKkwActionMethod action;
            int routine;
        } routines[] = {
            {"deff", amSkipRun, 1},       {"fonttbl", amReadBlockRun, 2}, {"bin", amSaveRun, 3},
            {"colortbl", amReadBlockRun, 4}, {"stylesheet", amReadBlockRun, 5}, {"f", amSaveChange, 6},
            {"cb", amSaveChange, 7},      {"brdrcf", amSaveChange, 8},    {"cbpat", amSaveChange, 8},
            {"cf", amSaveChange, 8},      {"cfpat", amSaveChange, 8},     {"chcbpat", amSaveChange, 8},
            {"chcfpat", amSaveChange, 8}, {"pncf", amSaveChange, 8},      {"ulc", amSaveChange, 8},
            {"s", amSaveChange, 9},       {"cs", amSaveChange, 10},       {"ds", amSaveChange, 11},
            {"plain", amSaveChange, 12},  {"highlight", amSaveChange, 13}, {"row", amSaveChange, 14},
            {"pnf", amSaveChange, 15},    {"pard", amSaveChange, 16},     {"clcbpat", amSaveChange, 17},
            {"clcfpat", amSaveChange, 17}, {"par", amSaveRun, 18},        {"ts", amSaveChange, 19},
        };
        for (const auto& r : routines)
            t[std::string("\\") + r.word] = {r.action, r.routine};
        return t;
    }();
    return table;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The number of digits at a position, and their value.
int digitsAt(const QByteArray& s, qsizetype at, int& value)
{
    int n = 0;
    value = 0;
    // Nine digits at most keep the value within an int, 999999999 being the largest result. A
    // position at or past the end gives no digits and the value 0.
    while (at + n < s.size() && isDigit(s[at + n]) && n < 9)
        value = value * 10 + (s[at + n++] - '0');
    return n;
}

QByteArray withoutControlChars(const QByteArray& s)
{
    QByteArray out;
    out.reserve(s.size());
    // The cast matters where char is signed: bytes from 128 up would compare as negative and be
    // lost with the line breaks.
    for (const char c : s)
        if (uchar(c) >= 32)
            out += c;
    return out;
}

// Replaces the numbers after a control word: all of them, or the first only.
QByteArray renumberWord(const QByteArray& text, const char* word, const TEKReplTable& table, bool all)
{
    QByteArray out;
    const QByteArray key(word);
    qsizetype from = 0;
    // A match counts when a digit follows directly, so "\f" passes over "\fs20". With the pair 1
    // to 4, "\f1\fs20" becomes "\f4\fs20". The search runs on the input and not on the result, so
    // a number just written is not mapped a second time. The variable from marks the first byte
    // not yet copied.
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        int value = 0;
        const int n = digitsAt(text, at + key.size(), value);
        if (n == 0)
            continue;
        out += text.mid(from, at + key.size() - from);
        out += QByteArray::number(table.Map(value));
        from = at + key.size() + n;
        if (!all)
            break;
    }
    return out + text.mid(from);
}

// Removes the first "\snext" and its number, so that two styles can be compared although each
// names itself by a different number.
QByteArray withoutSnext(const QByteArray& text)
{
    const qsizetype at = text.indexOf("\\snext");
    if (at < 0)
        return text;
    int value = 0;
    return text.left(at) + text.mid(at + 6 + digitsAt(text, at + 6, value));
}

QStringList toStrings(const std::vector<QByteArray>& list)
{
    QStringList out;
    // Latin-1 gives each byte one character with the same value, so bytes of any code page survive
    // the way back through toLatin1.
    for (const QByteArray& s : list)
        out.append(QString::fromLatin1(s));
    return out;
}

} // namespace

// --- tables

int TEKReplTable::Map(int number) const
{
    const auto it = m_repl.find(number);
    // A number without a pair stays as it is, which also holds for words met before the piece's
    // table was merged.
    return it == m_repl.end() ? number : it->second;
}

// For entries the document already has: the number is kept, and m_high follows the largest so that
// appendNew can hand out a free one.
void TEKNumberedStrings::add(const Entry& e)
{
    m_strings.push_back(e);
    m_high = std::max(m_high, e.n);
}

// For entries that come from the piece: with 7 as the highest number, an entry numbered 2 is
// stored as 8 and the pair 2 to 8 is recorded for the words in the text.
void TEKNumberedStrings::appendNew(Entry e)
{
    const int old = e.n;
    e.n = ++m_high;
    m_strings.push_back(e);
    AddPair(old, e.n);
}

QStringList TEKNumberedStrings::written(const char* const* heads) const
{
    std::vector<QByteArray> list;
    // A negative number marks an entry that could not be parsed; it is given back unchanged and in
    // its place. The others are put together again from head, number and text.
    for (const Entry& e : m_strings)
        list.push_back(e.n < 0 ? e.text : heads[e.t] + QByteArray::number(e.n) + e.text);
    return toStrings(list);
}

namespace {

// "{\fN" and the rest; false when s has not that form.
bool parseFont(const QByteArray& s, int& n, QByteArray& text)
{
    // "{\f3\fswiss Arial;}" gives the number 3 and the text "\fswiss Arial;}". The closing brace
    // stays in the text, so written adds none.
    const int digits = s.startsWith("{\\f") ? digitsAt(s, 3, n) : 0;
    if (s.size() <= 5 || digits == 0 || !s.endsWith('}'))
        return false;
    text = s.mid(3 + digits);
    return true;
}

// Both places hold the same head, so a font is written alike whether its t is 0 or 1.
const char* const kFontHeads[] = {"{\\f", "{\\f"};

} // namespace

bool TEKFontStrings::Add(const QByteArray& s)
{
    Entry e;
    if (!parseFont(s, e.n, e.text)) {
        m_strings.push_back({-1, 1, s, false});
        return false;
    }
    add(e);
    return true;
}

// Fonts are the same when everything after the number is equal byte for byte. If the document has
// "{\f2 Arial;}" and the piece "{\f0 Arial;}", the pair 0 to 2 is recorded and nothing is added.
// Unparsed entries are passed over, having no number to refer to.
bool TEKFontStrings::AddNew(const QByteArray& s)
{
    Entry e;
    if (!parseFont(s, e.n, e.text))
        return false;
    for (const Entry& d : m_strings) {
        if (d.n >= 0 && d.text == e.text) {
            AddPair(e.n, d.n);
            return true;
        }
    }
    appendNew(e);
    return true;
}

QStringList TEKFontStrings::Written() const
{
    return written(kFontHeads);
}

bool TEKColorStrings::Add(const QByteArray& s)
{
    // every entry keeps its place: the document refers to colours by position
    m_strings.push_back(s);
    // The result tells whether the entry is well formed; it has been stored in either case.
    return !s.isEmpty() && s.endsWith(';');
}

// A colour has no number in its text, so the caller passes its position in the piece's table. An
// equal colour at index 3 of the document turns old number 1 into 3; otherwise the colour goes to
// the end and its new index is used.
bool TEKColorStrings::AddNew(int oldNumber, const QByteArray& s)
{
    if (!s.endsWith(';'))
        return false;
    const auto it = std::find(m_strings.begin(), m_strings.end(), s);
    if (it != m_strings.end()) {
        AddPair(oldNumber, int(it - m_strings.begin()));
        return true;
    }
    m_strings.push_back(s);
    AddPair(oldNumber, int(m_strings.size() - 1));
    return true;
}

QStringList TEKColorStrings::Written() const
{
    return toStrings(m_strings);
}

bool TEKStyleStrings::parse(const QByteArray& raw, Entry& e)
{
    // Line breaks inside a style entry carry no meaning and would spoil both the head test and the
    // comparison in AddNew.
    const QByteArray s = withoutControlChars(raw);
    if (s.size() <= 5 || !s.startsWith('{') || !s.endsWith(";}"))
        return false;
    static const struct {
        const char* head;
        int type;
    } heads[] = {{"{\\s", 1},    {"{\\*\\cs", 2}, {"{\\*\\ds", 3}, {"{\\*\\ts", 4},
                 {"{\\cs", 2},   {"{\\ds", 3},    {"{\\ts", 4}};
    // A head counts when a number follows it, so "{\sbasedon0 ..." is not taken for a style
    // numbered by "\s".
    for (const auto& h : heads) {
        const qsizetype len = qsizetype(qstrlen(h.head));
        int n = 0;
        const int digits = s.startsWith(h.head) ? digitsAt(s, len, n) : 0;
        if (digits > 0) {
            e = {n, h.type, s.mid(len + digits), false};
            return true;
        }
    }
    // An entry without a number is paragraph style 0: "{\ql Normal;}" keeps "\ql Normal;}" as its
    // text and is written as "{\s0\ql Normal;}".
    e = {0, 1, s.mid(1), false};
    return true;
}

bool TEKStyleStrings::Add(const QByteArray& s)
{
    Entry e;
    if (!parse(s, e)) {
        m_strings.push_back({-1, 1, s, false});
        return false;
    }
    add(e);
    return true;
}

bool TEKStyleStrings::AddNew(const QByteArray& s)
{
    Entry e;
    if (!parse(s, e))
        return false;
    const qsizetype next = e.text.indexOf("\\snext");
    // Without "\snext" the style counts as followed by itself.
    int nextNumber = e.n;
    if (next >= 0)
        digitsAt(e.text, next + 6, nextNumber);
    // References to other styles use the piece's numbering and can't be compared with the
    // document's, so such a style is always added as new. A "\snext" that names the style itself
    // does no harm.
    const bool reusable = !e.text.contains("\\sbasedon") && !e.text.contains("\\slink") && nextNumber == e.n;
    if (reusable) {
        const QByteArray key = withoutSnext(e.text);
        for (const Entry& d : m_strings) {
            // Type, presence of "\snext" and the remaining text must agree. "{\s1\snext1 Body;}"
            // matches the document's "{\s4\snext4 Body;}", since both leave " Body;}", and gives
            // the pair 1 to 4.
            if (d.n >= 0 && d.t == e.t && (d.text.indexOf("\\snext") >= 0) == (next >= 0) && withoutSnext(d.text) == key) {
                AddPair(e.n, d.n);
                return true;
            }
        }
    }
    // The text still holds the piece's numbers; the mark tells CorrectNewStyles to change them.
    e.isNew = true;
    appendNew(e);
    return true;
}

// Must run after all styles of the piece are added, because a style may refer to one that stands
// later in the table and has no pair until then. Clearing isNew keeps a second stylesheet from
// mapping the same numbers twice.
void TEKStyleStrings::CorrectNewStyles(const TEKFontStrings& fonts, const TEKColorStrings& colors)
{
    for (Entry& e : m_strings) {
        if (!e.isNew)
            continue;
        QByteArray t = renumberWord(e.text, "\\f", fonts, true);
        t = renumberWord(t, "\\cf", colors, true);
        for (const char* word : {"\\snext", "\\sbasedon", "\\slink"})
            t = renumberWord(t, word, *this, false);
        e.text = t;
        e.isNew = false;
    }
}

QStringList TEKStyleStrings::Written() const
{
    // Indexed by the entry's type, so the head may differ from the one read: "{\cs5" comes back as
    // "{\*\cs5".
    static const char* const heads[] = {"{\\s", "{\\s", "{\\*\\cs", "{\\ds", "{\\*\\ts"};
    return written(heads);
}

// --- the piece

TRepStream::TRepStream(const QByteArray& source, bool inTable) : m_in(source), m_inTable(inTable) {}

// Cuts the next token and moves m_pos past it. At the end of the input, at a NUL byte or at an
// escape cut short, it returns early and leaves m_pos alone.
TRepStream::Token TRepStream::readToken()
{
    Token t;
    t.start = m_pos;
    if (m_pos >= m_in.size() || m_in[m_pos] == '\0')
        return t;
    const char c = m_in[m_pos];
    if (c != '\\') {
        t.kind = c == '{' ? kwOpen : c == '}' ? kwClose : kwChar;
        t.text = QByteArray(1, c);
        ++m_pos;
        return t;
    }
    if (m_pos + 1 >= m_in.size())
        return t;   // a backslash at the end
    const char next = m_in[m_pos + 1];
    qsizetype p = m_pos + 1;
    if (isLetter(next)) {
        while (p < m_in.size() && isLetter(m_in[p]))
            ++p;
        t.key = m_in.mid(m_pos, p - m_pos);
        const qsizetype paramStart = p;
        // A minus belongs to the parameter if a digit follows, and one blank after the word
        // belongs to the word. "\li-360 x" gives key "\li", parameter "-360" and blank set; "x" is
        // the next token.
        if (p + 1 < m_in.size() && m_in[p] == '-' && isDigit(m_in[p + 1]))
            ++p;
        while (p < m_in.size() && isDigit(m_in[p]))
            ++p;
        t.param = m_in.mid(paramStart, p - paramStart);
        t.hasParam = !t.param.isEmpty();
        if (p < m_in.size() && m_in[p] == ' ') {
            t.blank = true;
            ++p;
        }
        t.kind = kwKeyWord;
    } else if (next == '\'') {
        if (m_pos + 3 >= m_in.size())
            return t;
        t.kind = kwHexChar;
        p = m_pos + 4;
    } else if (next == '*') {
        t.kind = kwKeyDest;
        p = m_pos + 2;
    } else {
        // "\-", "\\", "\_", "\{", "\}", "\~" and any other control symbol ("\|", "\:" ...), which
        // RTF readers skip when they do not know it
        t.kind = kwKeyChar;
        p = m_pos + 2;
    }
    t.text = m_in.mid(m_pos, p - m_pos);
    m_pos = p;
    return t;
}

// Braces after a backslash are text and "\binN" data are skipped, as an RTF reader counts them.
qsizetype TRepStream::groupEnd(const QByteArray& in, qsizetype open)
{
    int depth = 0;
    for (qsizetype p = open; p < in.size(); ++p) {
        const char c = in[p];
        if (c == '\\') {
            // The loop's own step is why 1 is taken off below. In "\bin3 a}b}" the data begin at
            // index 6, p becomes 8 and the loop goes on at 9, the brace that really closes. The
            // bound on n keeps the sum from overflowing.
            if (in.mid(p + 1, 3) == "bin" && p + 4 < in.size() && isDigit(in[p + 4])) {
                qsizetype q = p + 4;
                qint64 n = 0;
                while (q < in.size() && isDigit(in[q]) && n < (qint64(1) << 40))
                    n = n * 10 + (in[q++] - '0');
                if (q < in.size() && in[q] == ' ')
                    ++q;
                p = q + n - 1;
            } else {
                ++p;
            }
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return p + 1;
        }
    }
    return -1;
}

// Flushes the held-back start of a group first. An empty argument does just that, which keyWord
// and Process use.
void TRepStream::write(const QByteArray& bytes)
{
    if (!m_preWrite.isEmpty()) {
        m_writtenDepth += int(m_preWrite.count('{'));
        m_out->append(m_preWrite);
        m_preWrite.clear();
    }
    m_out->append(bytes);
}

bool TRepStream::Process(QByteArray* out)
{
    m_out = out;
    if (!m_out)
        return false;
    // Output is appended, so the buffer may already hold text; NeutraliseLastPar must not reach
    // into it.
    m_outStart = m_out->size();
    for (bool going = true; going;) {
        const Token t = readToken();
        switch (t.kind) {
        case kwNone:
            going = false;
            break;
        case kwOpen:
            m_positionStack.push_back(t.start);
            // A second brace shows that the outer group has content, so the outer brace can wait
            // no longer.
            if (!m_preWrite.isEmpty())
                write({});
            m_preWrite = "{";
            break;
        case kwClose:
            // a brace that closes nothing the piece opened is dropped
            if (m_positionStack.empty())
                break;
            m_positionStack.pop_back();
            write("}");
            --m_writtenDepth;
            break;
        case kwKeyChar:
        case kwHexChar:
        case kwChar:
            write(t.text);
            break;
        case kwKeyDest:
            // Held back with the brace, so that keyWord can recognise "{\*" and drop an unknown
            // destination whole.
            m_preWrite += "\\*";
            break;
        case kwKeyWord:
            going = keyWord(t);
            break;
        }
    }
    // close what the piece left open
    m_preWrite.clear();
    // m_writtenDepth counts braces that really went out, so a brace still held back needs no
    // partner.
    for (; m_writtenDepth > 0; --m_writtenDepth)
        m_out->append('}');
    m_positionStack.clear();
    return true;
}

bool TRepStream::keyWord(const Token& t)
{
    const auto& table = keywordTable();
    const auto it = table.find(t.key.toLower().toStdString());
    if (it == table.end()) {
        // an ignorable destination this writer does not know goes with its whole group
        if (m_preWrite == "{\\*")
            return block(t, amSkipBlock, 0);
        // RTF readers ignore a carriage return, yet it ends the word before it. Without it "\b\foo
        // text" with an unknown "\foo" would become "\btext".
        if (t.blank)
            write("\r");
        return true;
    }
    const KeywordAction a = it->second;
    switch (a.action) {
    case amSave:
        write(t.text);
        return true;
    case amSkipInTable:
        // inside a table the word goes, but its blank stays: the text after it keeps its place
        // as a word of its own instead of running into the word before
        if (!m_inTable)
            write(t.text);
        else if (t.blank)
            write(" ");
        return true;
    case amSkip:
        if (t.blank)
            write("\r");
        return true;
    case amSkipBlock:
    case amSaveBlock:
    case amReadBlockRun:
        return block(t, a.action, a.routine);
    case amSaveRun:
        if (a.routine == 3) {
            // binary data outside a picture have no place in the document
            m_pos = std::min<qsizetype>(m_in.size(), m_pos + t.param.toLongLong());
            return true;
        }
        // Flushing first makes the recorded position point at "\par" itself and not at a held-back
        // brace.
        write({});
        m_lastParPosition = m_out->size();
        m_lastParBlank = t.blank;
        write(t.text);
        return true;
    case amSkipRun:
        m_defFont = t.param.toInt();
        return true;
    case amSaveChange:
        write(renumbered(t, a.routine));
        return true;
    }
    return true;
}

// The group that the word opens: dropped, copied byte for byte, or merged into a table. A group
// that does not close ends the piece.
bool TRepStream::block(const Token& t, TEKkwActionMethod action, int routine)
{
    if (m_positionStack.empty()) {
        // not inside any group: the word alone is dropped
        return true;
    }
    const qsizetype open = m_positionStack.back();
    // Reading goes on behind the group, so its closing brace never reaches Process and the stack
    // must be popped here.
    m_positionStack.pop_back();
    const bool pending = m_preWrite.startsWith('{');   // the group's brace is not written yet
    const qsizetype end = groupEnd(m_in, open);
    if (end < 0) {
        m_pos = m_in.size();
        return false;
    }
    if (action == amSaveBlock) {
        if (pending) {
            // The copy starts at the group's own brace, so the held-back one would double it. The
            // copy is balanced and leaves m_writtenDepth unchanged.
            m_preWrite.clear();
            m_out->append(m_in.mid(open, end - open));
        } else {
            // The brace and whatever preceded the word are already out, so the copy starts at the
            // word; it includes the closing brace, hence the count goes down.
            write(m_in.mid(t.start, end - t.start));
            --m_writtenDepth;
        }
    } else {
        if (action == amReadBlockRun)
            mergeTable(routine, m_in.mid(open, end - open));
        m_preWrite.clear();
        if (!pending) {
            // Part of the group has been written before this word and needs its closing brace.
            m_out->append('}');
            --m_writtenDepth;
        }
    }
    m_pos = end;
    return true;
}

void TRepStream::mergeTable(int routine, const QByteArray& group)
{
    // Hands each direct inner group, braces included, to add. Escaped characters are stepped over,
    // and p lands on the group's last byte because the loop moves it on.
    auto innerGroups = [&group](auto add) {
        for (qsizetype p = 1; p < group.size() - 1; ++p) {
            if (group[p] == '\\') {
                ++p;
            } else if (group[p] == '{') {
                const qsizetype end = groupEnd(group, p);
                if (end < 0)
                    return;
                add(group.mid(p, end - p));
                p = end - 1;
            }
        }
    };
    switch (routine) {
    case 2:
        if (group.size() > 16)
            innerGroups([this](const QByteArray& s) { m_fonts.AddNew(s); });
        break;
    case 4:
        if (group.size() > 11) {
            QByteArray text = group.mid(10, group.size() - 11);   // between "{\colortbl" and "}"
            if (text.startsWith(' '))
                text.remove(0, 1);   // the blank that ends the word
            int number = 0;
            // The semicolon stays with its colour. For ";\red255\green0\blue0;" entry 0 is ";"
            // alone and entry 1 is the red, so numbers follow the positions that "\cf" uses.
            for (qsizetype from = 0, semi = text.indexOf(';'); semi >= 0; from = semi + 1, semi = text.indexOf(';', from))
                m_colors.AddNew(number++, text.mid(from, semi + 1 - from));
        }
        break;
    case 5:
        if (group.size() > 17) {
            innerGroups([this](const QByteArray& s) { m_styles.AddNew(s); });
            m_styles.CorrectNewStyles(m_fonts, m_colors);
        }
        break;
    default:
        break;
    }
}

QByteArray TRepStream::renumbered(const Token& t, int routine) const
{
    const QByteArray delimiter = t.blank ? QByteArray(" ") : QByteArray();
    auto number = [&t](const TEKReplTable& table) { return QByteArray::number(table.Map(t.param.toInt())); };
    switch (routine) {
    case 12:
        // "\plain" returns to the default font, which in the document may be another one, so the
        // piece's own default is named outright.
        return "\\plain\\f" + QByteArray::number(m_fonts.Map(m_defFont)) + delimiter;
    case 14:
        return (m_inTable ? "\\line" : t.key) + delimiter;
    case 16:
        // "\pard" also resets the in-table property, so inside a table "\intbl" has to follow or
        // the paragraph would leave its cell.
        return (m_inTable ? "\\pard\\intbl" : t.key) + delimiter;
    case 17:
        if (m_inTable)
            return delimiter;
        break;
    default:
        break;
    }
    // Without a parameter there is no number to map.
    if (!t.hasParam)
        return t.text;
    switch (routine) {
    case 6: case 15:
        return t.key + number(m_fonts) + delimiter;
    case 7: case 8: case 13: case 17:
        return t.key + number(m_colors) + delimiter;
    case 9: case 10: case 11: case 19:
        return t.key + number(m_styles) + delimiter;
    default:
        return t.text;
    }
}

// Blanks out the piece's last "\par" when nothing visible follows it, so that the insertion
// doesn't end in an extra paragraph. It works in the buffer given to Process, which must still
// exist and be unchanged.
void TRepStream::NeutraliseLastPar()
{
    if (!m_out || m_lastParPosition < m_outStart)
        return;
    QByteArray& out = *m_out;
    const qsizetype after = m_lastParPosition + 4 + (m_lastParBlank ? 1 : 0);
    // only braces, line breaks and formatting words may follow; text or a break of any kind
    // after it keeps the mark
    static const QByteArrayList content = {"\\tab", "\\line", "\\cell", "\\row", "\\page", "\\sect", "\\u",
                                           "\\bullet", "\\emdash", "\\endash", "\\lquote", "\\rquote",
                                           "\\ldblquote", "\\rdblquote", "\\emspace", "\\enspace", "\\qmspace",
                                           "\\nestcell", "\\nestrow", "\\pict", "\\object", "\\field", "\\shp",
                                           "\\shppict", "\\nonshppict", "\\par", "\\column", "\\chpgn", "\\chdate",
                                           "\\chtime", "\\sectd"};
    for (qsizetype p = after; p < out.size();) {
        const char c = out[p];
        if (c == '{' || c == '}' || c == '\r' || c == '\n') {
            ++p;
            continue;
        }
        if (c != '\\' || p + 1 >= out.size() || !isLetter(out[p + 1]))
            return;
        qsizetype q = p + 1;
        while (q < out.size() && isLetter(out[q]))
            ++q;
        if (content.contains(out.mid(p, q - p)))
            return;
        if (q < out.size() && out[q] == '-')
            ++q;
        while (q < out.size() && isDigit(out[q]))
            ++q;
        if (q < out.size() && out[q] == ' ')
            ++q;
        p = q;
    }
    // Overwriting with the same number of bytes moves nothing. The blank must go too, since
    // without its word it would show as a space: "\par " becomes five carriage returns.
    out.replace(m_lastParPosition, 4, "\r\r\r\r");
    if (m_lastParBlank)
        out[after - 1] = '\r';
}

namespace rep {

QByteArray InsertRtfPiece(const QByteArray& piece, bool inTable, bool keepLastPar, QStringList& fonts,
                          QStringList& colors, QStringList& styles)
{
    TRepStream stream(piece, inTable);
    // The document's entries go in before Process so that the piece's can be matched against them
    // and new ones numbered after them.
    for (const QString& s : std::as_const(fonts))
        stream.FontTable().Add(s.toLatin1());
    for (const QString& s : std::as_const(colors))
        stream.ColorTable().Add(s.toLatin1());
    for (const QString& s : std::as_const(styles))
        stream.StyleTable().Add(s.toLatin1());
    QByteArray out;
    stream.Process(&out);
    // The lists are input and output: they return with the entries the piece added, which the
    // renumbered words in the result rely on.
    fonts = stream.FontTable().Written();
    colors = stream.ColorTable().Written();
    styles = stream.StyleTable().Written();
    if (!keepLastPar)
        stream.NeutraliseLastPar();
    return out;
}

} // namespace rep
