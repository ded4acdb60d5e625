/*
 * A modal dialog that picks a file or a folder from a single-column tree of a QFileSystemModel,
 * rooted at the given path or the file system root. updateOk recomputes whether OK is enabled
 * whenever the current node changes, a node is clicked, selectPath runs or the window title
 * changes; the title decides whether a folder or a file is wanted, so setting the caption after
 * construction still leaves the button right. OK accepts and Cancel rejects; the caller reads
 * selectedPath afterwards.
 */
#include "ui/fileslocationform.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFilesLocationForm::TFilesLocationForm(QWidget* parent, const QString& rootPath)
    : QDialog(parent)
{
    setObjectName(u"FilesLocationForm"_s);
    setModal(true);
    resize(420, 460);

    const QString root = rootPath.isEmpty() ? QDir::rootPath() : rootPath;
    m_model = new QFileSystemModel(this);
    // Lists files and folders, hidden ones included, without the "." and ".." entries.
    m_model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    m_model->setRootPath(root);

    m_tree = new QTreeView;
    m_tree->setObjectName(u"FilesLocationShellTreeView"_s);
    m_tree->setModel(m_model);
    // The tree's root index must be the model's root path, or the tree would show the whole file
    // system above it.
    m_tree->setRootIndex(m_model->index(root));
    // Column 0, the name, is the only one left visible.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->header()->hide();

    m_ok = new QPushButton(u"OK"_s);
    m_ok->setObjectName(u"OKButton"_s);
    // Stays disabled until updateOk sees a fitting node.
    m_ok->setEnabled(false);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(u"Cancel"_s);
    cancel->setObjectName(u"CancelButton"_s);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);

    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFilesLocationForm::updateOk);
    connect(m_tree, &QTreeView::clicked, this, &TFilesLocationForm::updateOk);
    // The caption picks the mode, so a caption set later re-evaluates the current node.
    connect(this, &QWidget::windowTitleChanged, this, &TFilesLocationForm::updateOk);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFilesLocationForm::selectPath(const QString& path)
{
    const QModelIndex index = m_model->index(path);
    // A path the model cannot find leaves the selection and OK as they were.
    if (!index.isValid())
        return;
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
    updateOk();
}

QString TFilesLocationForm::selectedPath() const
{
    const QModelIndex current = m_tree->currentIndex();
    return current.isValid() ? m_model->filePath(current) : QString();
}

void TFilesLocationForm::updateOk()
{
    const QString path = selectedPath();
    const QFileInfo info(path);
    // The caption must match exactly: "Download Folder" wants an existing folder, any other
    // caption an existing file.
    const bool wantFolder = windowTitle() == QLatin1StringView(DownloadFolderCaption);
    m_ok->setEnabled(!path.isEmpty() && info.exists() &&
                     (wantFolder ? info.isDir() : info.isFile()));
}
