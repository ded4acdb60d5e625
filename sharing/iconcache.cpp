#include "sharing/iconcache.h"

#include "sharing/sharepath.h"

#include <QAbstractFileIconProvider>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

int IconCache::indexFor(const QByteArray& path)
{
    const QByteArray extension = PathExtension(path).toLower();
    const auto found = m_index.constFind(extension);
    if (found != m_index.cend())
        return found.value();
    if (m_icons.size() >= MaxExtensions)
        return -1;
    const QIcon icon = m_provider ? iconOf(path) : QIcon();
    const int index = int(m_icons.size());
    m_extensions.append(extension);
    m_icons.append(icon);
    m_index.insert(extension, index);
    return index;
}

// Providers give icons for files that exist; a browsed name exists only on the peer's disk, so
// its icon comes from the desktop's icon for its type (by extension), else the plain file icon.
QIcon IconCache::iconOf(const QByteArray& path) const
{
    const QString name = QFile::decodeName(path);
    QIcon icon = m_provider->icon(QFileInfo(name));
    if (!icon.isNull())
        return icon;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    return icon.isNull() ? m_provider->icon(QAbstractFileIconProvider::File) : icon;
}
