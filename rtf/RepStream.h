#pragma once

// An RTF piece (rich text kept in a memo field, for example) inserted into the filled document:
// the piece is read token by token, its font table, colour table and style sheet are merged into
// the document's tables and every reference in it renumbered, the parts that have no place inside
// another document are dropped, and table control words are adapted when the piece lands in a
// table cell. The output stays balanced whatever the piece holds.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

enum TEKkwType { kwNone, kwOpen, kwClose, kwKeyDest, kwKeyWord, kwKeyChar, kwHexChar, kwChar };

enum TEKkwActionMethod {
    amSkip, amSave, amSaveChange, amSaveRun, amSkipRun, amSkipBlock, amSaveBlock, amReadBlockRun, amSkipInTable,
};

// A renumbering of the piece's numbers to the document's; a number without a pair keeps itself.
class TEKReplTable {
public:
    void AddPair(int oldNumber, int newNumber) { m_repl.emplace(oldNumber, newNumber); }
    int Map(int number) const;

private:
    std::map<int, int> m_repl;
};

// Fonts and styles: entries with a number of their own and the definition after it.
class TEKNumberedStrings : public TEKReplTable {
public:
    int Count() const { return int(m_strings.size()); }
    int HighNumber() const { return m_high; }

protected:
    struct Entry {
        int n = -1;   // -1: kept as it stood, never matched
        int t = 1;    // style type
        QByteArray text;
        bool isNew = false;
    };
    void add(const Entry& e);
    // Appends a piece's entry with the highest number + 1 and maps the piece's number to it.
    void appendNew(Entry e);
    QStringList written(const char* const* heads) const;

    std::vector<Entry> m_strings;
    int m_high = -1;
};

// Fonts: "{\fN" and the definition after the number.
class TEKFontStrings : public TEKNumberedStrings {
public:
    // One of the document's fonts; false (kept as it stood) when it has no number.
    bool Add(const QByteArray& s);
    // One of the piece's fonts: an equal definition gives its number, a new one the highest + 1.
    bool AddNew(const QByteArray& s);
    QStringList Written() const;
};

// Colours: one definition each, ending in ";"; a colour's number is its position.
class TEKColorStrings : public TEKReplTable {
public:
    bool Add(const QByteArray& s);
    bool AddNew(int oldNumber, const QByteArray& s);
    int Count() const { return int(m_strings.size()); }
    QStringList Written() const;

private:
    std::vector<QByteArray> m_strings;
};

// Styles: paragraph (1), character (2), section (3) and table (4) styles sharing one numbering.
class TEKStyleStrings : public TEKNumberedStrings {
public:
    bool Add(const QByteArray& s);
    bool AddNew(const QByteArray& s);
    // The fonts, colours and linked styles inside the styles the piece added, in document numbers.
    void CorrectNewStyles(const TEKFontStrings& fonts, const TEKColorStrings& colors);
    QStringList Written() const;

private:
    static bool parse(const QByteArray& s, Entry& e);
};

class TRepStream {
public:
    // The piece as bytes of the document's code page; inTable: it lands inside a table cell.
    TRepStream(const QByteArray& source, bool inTable);

    // Rewrites the piece onto the end of out; false when there is nothing to write to.
    bool Process(QByteArray* out);
    // Turns the piece's last paragraph mark into carriage returns when only closing braces and
    // formatting follow it, so the piece adds no empty paragraph; the length stays the same.
    void NeutraliseLastPar();

    TEKStyleStrings& StyleTable() { return m_styles; }
    TEKFontStrings& FontTable() { return m_fonts; }
    TEKColorStrings& ColorTable() { return m_colors; }

private:
    struct Token {
        TEKkwType kind = kwNone;
        qsizetype start = 0;
        QByteArray text;       // as read, delimiter included
        QByteArray key;        // control word: backslash and letters
        QByteArray param;
        bool hasParam = false;
        bool blank = false;    // a blank ended the control word
    };
    Token readToken();
    // Just past the "}" that closes the group opened at open; -1 when the data end first.
    static qsizetype groupEnd(const QByteArray& in, qsizetype open);
    void write(const QByteArray& bytes);
    void closeBlock(qsizetype end, bool pending);
    bool keyWord(const Token& t);
    bool block(const Token& t, TEKkwActionMethod action, int routine);
    void mergeTable(int routine, const QByteArray& group);
    QByteArray renumbered(const Token& t, int routine) const;

    QByteArray m_in;
    qsizetype m_pos = 0;
    bool m_inTable = false;
    QByteArray* m_out = nullptr;
    qsizetype m_outStart = 0;
    QByteArray m_preWrite;
    std::vector<qsizetype> m_positionStack;
    int m_writtenDepth = 0;
    qsizetype m_lastParPosition = -1;
    bool m_lastParBlank = false;
    int m_defFont = 0;
    TEKStyleStrings m_styles;
    TEKFontStrings m_fonts;
    TEKColorStrings m_colors;
};

namespace rep {

// Inserts a piece into a document whose tables are given: the piece's bytes to write, the tables
// merged in place. Without keepLastPar the piece's trailing paragraph mark is neutralised.
QByteArray InsertRtfPiece(const QByteArray& piece, bool inTable, bool keepLastPar, QStringList& fonts,
                          QStringList& colors, QStringList& styles);

} // namespace rep
