/*
 * Turns two text files into a tree of nodes and works out figures for one node's children at a
 * time. Bytes are decoded, cut into levelled lines and handed to StatsDefinition, which derives
 * the parents from the levels. A text and its query are matched only by index, so both files must
 * list their nodes in the same order. ComputeChildren knows no database: it calls the runner it is
 * given, while RunStatsQuery runs one statement and never commits.
 */
#include "output/StatsDefinition.h"

#include "app/TextHelpers.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace output {

StatsFileError::StatsFileError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString DecodeDefinitionText(const QByteArray& bytes)
{
    // The mark decides the byte order and is cut off before decoding, so it can't end up in the
    // first node's text.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder(bytes.sliced(2));
    }
    return platform::textcodec::decodeUtf8OrWindows1250(bytes);
}

QList<StatsLine> ParseDefinitionText(const QString& text)
{
    QList<StatsLine> lines;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // The carriage return of a Windows line end goes first; otherwise a blank line would count
        // as a node and shift every later index.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A tab and a blank each count as one, so two tabs give level 2 but four blanks give level
        // 4.
        qsizetype level = 0;
        while (level < line.size() && (line[level] == QLatin1Char('\t') || line[level] == QLatin1Char(' ')))
            ++level;
        if (level == line.size())
            continue; // an empty line is no node
        lines.append({static_cast<int>(level), line.sliced(level).toString()});
    }
    return lines;
}

QList<StatsLine> LoadDefinitionFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StatsFileError(QStringLiteral("Nie można otworzyć pliku %1.\n%2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()));
    return ParseDefinitionText(DecodeDefinitionText(file.readAll()));
}

StatsFiles StatsFilesFor(const QString& folder, bool nationalOffice)
{
    const QDir dir(folder);
    if (nationalOffice)
        return {dir.filePath(QStringLiteral("stats_bk.txt")), dir.filePath(QStringLiteral("stats_query_bk.txt"))};
    return {dir.filePath(QStringLiteral("stats.txt")), dir.filePath(QStringLiteral("stats_query.txt"))};
}

StatsDefinition::StatsDefinition(QList<StatsLine> texts, QList<StatsLine> queries)
    : m_texts(std::move(texts))
    , m_queries(std::move(queries))
{
    // A node's parent is the nearest earlier node of a lower level.
    QList<int> open; // the path from the top to the previous node
    // Levels 0, 1, 2, 1 give parents -1, 0, 1, 0: at the last node the path 0, 1, 2 loses 2 and 1,
    // which leaves 0. Equal levels are dropped too, so siblings don't nest.
    for (int i = 0; i < size(); ++i) {
        while (!open.isEmpty() && m_texts[open.last()].level >= m_texts[i].level)
            open.removeLast();
        m_parents.append(open.isEmpty() ? -1 : open.last());
        open.append(i);
    }
}

QString StatsDefinition::query(int node) const
{
    // A node beyond the end of a shorter query file has no figure.
    return node < m_queries.size() ? m_queries[node].text.trimmed() : QStringLiteral("#");
}

QList<int> StatsDefinition::children(int node) const
{
    QList<int> result;
    for (int i = 0; i < size(); ++i) {
        if (m_parents[i] == node)
            result.append(i);
    }
    return result;
}

QList<StatsFigure> ComputeChildren(const StatsDefinition& definition, int node, const StatsQueryRunner& run)
{
    QList<StatsFigure> figures;
    for (int child : definition.children(node)) {
        if (definition.isHeading(child))
            continue;
        StatsFigure figure;
        figure.node = child;
        const QString sql = definition.query(child);
        // A failure stays with its own child, so the remaining figures are still computed.
        try {
            figure.text = app::ReplaceFirst(definition.text(child), QStringLiteral("#"), run(sql));
        } catch (const std::exception& e) {
            figure.failed = true;
            figure.failedStatement = sql;
            figure.error = platform::exceptionText(e);
        }
        figures.append(figure);
    }
    return figures;
}

QString RunStatsQuery(platform::Connection& connection, const QString& sql)
{
    // Case and leading white space don't matter; the word boundary keeps "selected" from passing
    // as "select".
    static const QRegularExpression readingStatement(QStringLiteral("^\\s*(select|with)\\b"),
                                                     QRegularExpression::CaseInsensitiveOption);
    if (!readingStatement.match(sql).hasMatch())
        throw StatsFileError(QStringLiteral("Polecenie statystyki nie jest zapytaniem SELECT:\n") + sql);
    platform::Transaction& transaction = connection.transaction(QStringLiteral("trStats"));
    transaction.start();
    try {
        // PostgreSQL applies this to the current transaction, so it has to come before the query.
        if (connection.backend() == platform::Backend::PostgreSql)
            transaction.exec(QStringLiteral("SET TRANSACTION READ ONLY"));
        const QVariant value = transaction.queryValue(sql);
        transaction.rollback();
        return value.isValid() && !value.isNull() ? value.toString() : QString();
    } catch (...) {
        // The transaction may already have ended with the failure; the caller gets the original
        // exception either way.
        if (transaction.inTransaction())
            transaction.rollback();
        throw;
    }
}

} // namespace output
