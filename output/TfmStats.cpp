/*
 * Shows a tree of statistics whose figures are queried only when a node is opened. Each
 * non-spontaneous show reloads the two definition files and rebuilds the tree with unfilled texts.
 * Expanding an item then looks up its node index, runs the queries for its children and writes the
 * results into their items. The definition and the item list share one index, so both must be
 * rebuilt together.
 */
#include "output/TfmStats.h"

#include "platform/UiService.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcStats, "vostrin.stats", QtWarningMsg)

namespace output {

TfmStats::TfmStats(QString folder, OfficeTest nationalOffice, StatsQueryRunner run, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_folder(std::move(folder))
    , m_national(std::move(nationalOffice))
    , m_run(std::move(run))
{
    setObjectName(QStringLiteral("fmStats"));
    setWindowTitle(QStringLiteral("Statystyki"));
    resize(560, 480);
    auto* layout = new QVBoxLayout(this);
    statsTree = new QTreeWidget(this);
    statsTree->setObjectName(QStringLiteral("statsTree"));
    statsTree->setHeaderHidden(true);
    statsTree->setIndentation(19);
    layout->addWidget(statsTree);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(statsTree, &QTreeWidget::itemExpanded, this, &TfmStats::statsTreeExpanding);
}

void TfmStats::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; reloading then would discard figures already computed.
    if (!event->spontaneous())
        FormShow();
}

void TfmStats::FormShow()
{
    statsTree->clear();
    // clear() has deleted the items, so the pointers kept here would dangle.
    m_items.clear();
    m_definition = {};
    const StatsFiles files = StatsFilesFor(m_folder, m_national());
    try {
        QList<StatsLine> texts = LoadDefinitionFile(files.texts);
        m_definition = StatsDefinition(std::move(texts), LoadDefinitionFile(files.queries));
    } catch (const StatsFileError& e) {
        platform::ui().error(e.message());
        return;
    }
    if (m_definition.linesDiffer())
        qCWarning(lcStats).noquote() << files.texts << "and" << files.queries << "differ in their number of lines";
    for (int i = 0; i < m_definition.size(); ++i) {
        const int parent = m_definition.parent(i);
        // A negative parent makes a top-level item; a parent of 1 puts the item under m_items[1].
        // Parents must therefore precede their children.
        auto* item = parent < 0 ? new QTreeWidgetItem(statsTree) : new QTreeWidgetItem(m_items[parent]);
        item->setText(0, m_definition.text(i));
        m_items.append(item);
    }
}

void TfmStats::statsTreeExpanding(QTreeWidgetItem* item)
{
    const int node = static_cast<int>(m_items.indexOf(item));
    if (node < 0)
        return;
    QList<StatsFigure> figures;
    {
        // The inner scope ends the wait cursor before any error box opens.
        platform::WaitCursor cursor;
        figures = ComputeChildren(m_definition, node, m_run);
    }
    for (const StatsFigure& figure : figures) {
        if (!figure.failed) {
            m_items[figure.node]->setText(0, figure.text);
            continue;
        }
        // A failed figure leaves its item's text unchanged and the loop goes on; only the national
        // office also gets a message.
        qCWarning(lcStats).noquote() << figure.failedStatement << ":" << figure.error;
        if (m_national())
            platform::ui().error(figure.failedStatement);
    }
}

} // namespace output
