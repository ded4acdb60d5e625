#pragma once

// A read-only text view that mirrors a ChatLines model: one block per line, the oldest blocks
// removed when the model trims, and the view kept at its newest line while the user looks at
// the bottom (scrolled up, it stays where the user put it).
//
// The view catches up with its model once per event-loop turn, not line by line: a document
// lays out and shapes a block at once when it is the only one changed, but only as it comes
// into view when many change together, and a server can send notices by the hundred thousand.

#include <QPlainTextEdit>
#include <QPointer>

class ChatLines;

class LinesMemo final : public QPlainTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinesMemo)

public:
    explicit LinesMemo(ChatLines& lines, QWidget* parent = nullptr);

    // Lines shown, which is the model's line count once the view has caught up.
    int shownLineCount() const { return m_shown; }

private:
    void scheduleCatchUp();
    void catchUp();
    void appendRows(int first, int last);
    void removeFirstRows(int count);
    void rebuild();

    QPointer<ChatLines> m_lines;
    int m_shown = 0;
    // Since the last catch-up: the model's oldest rows it removed, or that it changed in a
    // way only a rebuild follows.
    qsizetype m_removedFirst = 0;
    bool m_rebuild = false;
    bool m_catchUpQueued = false;
};
