#pragma once

// DebugPanel, at the bottom of the main window in debug mode only: the incoming and outgoing
// frame lines of DebugLog in two lists, each showing its newest line. The lists catch up with
// the log once per event-loop turn, not frame by frame: a flood of frames would otherwise
// cost a list update each.

#include "protocol/debuglog.h"

#include <QWidget>

class QComboBox;
class QStringListModel;

class DebugPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DebugPanel)

public:
    explicit DebugPanel(DebugLog& log, QWidget* parent = nullptr);

    QComboBox* incomingList() const { return m_incoming; }
    QComboBox* outgoingList() const { return m_outgoing; }

private:
    void lineAdded(DebugLog::Direction direction);
    void catchUp();
    void showLines(DebugLog::Direction direction);

    DebugLog& m_log;
    QComboBox* m_incoming = nullptr;
    QComboBox* m_outgoing = nullptr;
    QStringListModel* m_incomingLines = nullptr;
    QStringListModel* m_outgoingLines = nullptr;
    bool m_incomingChanged = false;
    bool m_outgoingChanged = false;
    bool m_catchUpQueued = false;
};
