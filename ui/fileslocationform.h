#pragma once

// TFilesLocationForm: the modal chooser of a folder or a file, over a tree of the file system
// (FilesLocationShellTreeView). Its caption selects the mode: with "Download Folder" OK is
// enabled exactly while the selected node is an existing folder; with any other caption,
// exactly while it is an existing file.

#include <QDialog>

class QFileSystemModel;
class QPushButton;
class QTreeView;

class TFilesLocationForm final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFilesLocationForm)

public:
    static constexpr const char* DownloadFolderCaption = "Download Folder";

    // `rootPath`: the top of the tree (empty: the file system's root).
    explicit TFilesLocationForm(QWidget* parent = nullptr, const QString& rootPath = {});

    // Selects the node of this path, when it is in the tree.
    void selectPath(const QString& path);
    // The path of the selected node; empty when none.
    QString selectedPath() const;

    QTreeView* shellTreeView() const { return m_tree; }
    QPushButton* okButton() const { return m_ok; }

private:
    void updateOk();

    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    QPushButton* m_ok = nullptr;
};
