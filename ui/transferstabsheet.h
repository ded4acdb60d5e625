#pragma once

// The "Transfers" page: the download list above the upload list (DownloadsElTree,
// UploadsElTree) with their context menus, the Delete key's confirmation, and the bottom strip
// with the two limit spinners (MaxDownloadsUpDown, MaxUploadsUpDown) and the download and
// upload summaries. Every command is an operation of the transfer lists or of the chat; the
// page keeps no state of its own beyond the selection.

#include <QWidget>

class ChatModule;
class QLineEdit;
class QMenu;
class QSortFilterProxyModel;
class QSpinBox;
class QSplitter;
class QTreeView;
class TTransferList;
class TransfersModule;
class UserPrompts;

class TransfersTabSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransfersTabSheet)

public:
    TransfersTabSheet(TransfersModule& transfers, ChatModule& chat, UserPrompts& prompts,
                      QWidget* parent = nullptr);

    void setThroughputTexts(const QString& down, const QString& up);
    // A pane below the two lists (the speed graph), with its caption.
    void addPaneBelowLists(const QString& title, QWidget* pane);
    QLineEdit* downText() const { return m_down; }
    QLineEdit* upText() const { return m_up; }
    QTreeView* downloadsView() const { return m_downloadsView; }
    QTreeView* uploadsView() const { return m_uploadsView; }

    // The list row of the selected transfer, or -1.
    int selectedRow(QTreeView* view) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeView* createList(const QString& name, TTransferList& list);
    QSpinBox* createLimit(const QString& name, const QString& title, TTransferList& list);
    void showMenu(QTreeView* view, TTransferList& list, const QPoint& at);
    void peerCommand(TTransferList& list, int row, int command);

    TransfersModule& m_transfers;
    ChatModule& m_chat;
    UserPrompts& m_prompts;
    QTreeView* m_downloadsView = nullptr;
    QTreeView* m_uploadsView = nullptr;
    QSplitter* m_splitter = nullptr;
    QLineEdit* m_down = nullptr;
    QLineEdit* m_up = nullptr;
};
