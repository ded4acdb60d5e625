/*
 * Shows DebugLog's incoming and outgoing lines in two combo boxes, each backed by its own string
 * list model and kept on its newest line. A log update only marks its direction as changed, and
 * lineAdded queues a single catchUp call that reloads just the directions marked since. Models are
 * refilled only by the constructor's first showLines calls and by those catch-ups.
 */
#include "ui/debugpanel.h"

#include "ui/networktext.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringListModel>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QComboBox* createList(const QString& name, QStringListModel* lines, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setModel(lines);
    // The boxes size for 20 characters rather than their longest line, so a long frame line does
    // not widen the panel.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(20);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return list;
}

} // namespace

DebugPanel::DebugPanel(DebugLog& log, QWidget* parent)
    : QWidget(parent)
    , m_log(log)
{
    setObjectName(u"DebugPanel"_s);
    m_incomingLines = new QStringListModel(this);
    m_outgoingLines = new QStringListModel(this);
    m_incoming = createList(u"DebugInComboBox"_s, m_incomingLines, this);
    m_outgoing = createList(u"DebugOutComboBox"_s, m_outgoingLines, this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(NetworkText::label(u"Incoming:"_s, this));
    layout->addWidget(m_incoming, 1);
    layout->addWidget(NetworkText::label(u"Outgoing:"_s, this));
    layout->addWidget(m_outgoing, 1);

    showLines(DebugLog::Direction::Incoming);
    showLines(DebugLog::Direction::Outgoing);
    // The line text in the signal is dropped: showLines always reloads the whole list from the
    // log.
    connect(&log, &DebugLog::lineAdded, this,
            [this](DebugLog::Direction direction, const QString&) { lineAdded(direction); });
}

void DebugPanel::lineAdded(DebugLog::Direction direction)
{
    (direction == DebugLog::Direction::Incoming ? m_incomingChanged : m_outgoingChanged) = true;
    if (m_catchUpQueued)
        return;
    // Set before queuing, so more lines in the same turn only mark their direction and queue
    // nothing more.
    m_catchUpQueued = true;
    QMetaObject::invokeMethod(this, &DebugPanel::catchUp, Qt::QueuedConnection);
}

void DebugPanel::catchUp()
{
    // Cleared first, so a line added while catching up queues a fresh call instead of being lost.
    m_catchUpQueued = false;
    if (std::exchange(m_incomingChanged, false))
        showLines(DebugLog::Direction::Incoming);
    if (std::exchange(m_outgoingChanged, false))
        showLines(DebugLog::Direction::Outgoing);
}

void DebugPanel::showLines(DebugLog::Direction direction)
{
    const bool incoming = direction == DebugLog::Direction::Incoming;
    QComboBox* list = incoming ? m_incoming : m_outgoing;
    // The log keeps only its newest lines; so does the list, as it shows the log's own.
    (incoming ? m_incomingLines : m_outgoingLines)->setStringList(m_log.lines(direction));
    // Selects the last line; with an empty log count is 0, so index -1 leaves nothing selected.
    list->setCurrentIndex(list->count() - 1);
}
