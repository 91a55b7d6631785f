#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

namespace platform {
class Connection;
}

// The statistics: a tree of texts with figures, each computed by one SQL statement, both read from
// two definition files that an office edits without a new program.
namespace output {

// A definition file that cannot be read; message() is the user's text.
class StatsFileError : public std::runtime_error {
public:
    explicit StatsFileError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct StatsLine {
    int level = 0; // the number of tabs or blanks before the text
    QString text;
};

// The file's text: UTF-16 after its byte-order mark, else UTF-8 or Windows-1250 (a UTF-8 mark
// dropped; a file mixing the two read line by line, each line in its own).
QString DecodeDefinitionText(const QByteArray& bytes);
// One node per non-empty line; its level is the count of leading tabs and blanks.
QList<StatsLine> ParseDefinitionText(const QString& text);
// Reads and parses a file; throws StatsFileError when it cannot be read.
QList<StatsLine> LoadDefinitionFile(const QString& path);

// The definition files of an office, in the given folder.
struct StatsFiles {
    QString texts;
    QString queries;
};
StatsFiles StatsFilesFor(const QString& folder, bool nationalOffice);

// The tree of a text file with the query file beside it, line by line. A node whose query line is
// "#" (or missing, when the query file is shorter) is a heading without a figure.
class StatsDefinition {
public:
    StatsDefinition() = default;
    StatsDefinition(QList<StatsLine> texts, QList<StatsLine> queries);

    int size() const { return static_cast<int>(m_texts.size()); }
    int level(int node) const { return m_texts[node].level; }
    // The nearest earlier node of a lower level; -1 for a top-level node.
    int parent(int node) const { return m_parents[node]; }
    const QString& text(int node) const { return m_texts[node].text; }
    QString query(int node) const;
    bool isHeading(int node) const { return query(node) == QLatin1String("#"); }
    // The direct children of a node, in tree order (-1: the top-level nodes).
    QList<int> children(int node) const;
    // The query file has a different number of lines.
    bool linesDiffer() const { return m_texts.size() != m_queries.size(); }

private:
    QList<StatsLine> m_texts;
    QList<StatsLine> m_queries;
    QList<int> m_parents;
};

// Runs one statement and gives the first column of its first row as text (empty without a row);
// throws on failure.
using StatsQueryRunner = std::function<QString(const QString& sql)>;

struct StatsFigure {
    int node = -1;
    QString text;          // the node's new text; unset when the query failed
    bool failed = false;
    QString failedStatement;
    QString error;
};

// The figures of the direct children of `node` that have a query: each text with its first "#"
// replaced by the value.
QList<StatsFigure> ComputeChildren(const StatsDefinition& definition, int node, const StatsQueryRunner& run);

// Runs a statistics statement on the connection in a transaction of its own that is read-only
// (rolled back afterwards in any case). Only a SELECT (or WITH) statement is run; anything else
// throws StatsFileError with a message naming it.
QString RunStatsQuery(platform::Connection& connection, const QString& sql);

} // namespace output
