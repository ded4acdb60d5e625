#include "tests/support/startdirectory.h"

#include "config/configstore.h"

#include <QDir>
#include <QSaveFile>

using namespace Qt::StringLiterals;

bool StartDirectory::writeServersDat(const QString& directory, const QByteArray& text)
{
    QSaveFile file(QDir(directory).filePath(u"servers.dat"_s));
    // The && chain stops at the first failure. Without commit(), QSaveFile leaves any existing
    // servers.dat as it was.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

QByteArray StartDirectory::localServerDat(quint16 port, const QByteArray& nickname,
                                          const QByteArray& password)
{
    const auto field = [](const QByteArray& value) {
        // An empty field becomes "" so that nickname and password keep their places among the
        // space-separated fields.
        return value.isEmpty() ? QByteArray("\"\"") : value;
    };
    return "[Protocols]\nOpennap=1\n\n[net]\nprotocol=Opennap\nbookmark=0\n127.0.0.1=" +
           QByteArray::number(port) + ' ' + field(nickname) + ' ' + field(password) + "\n\n";
}

bool StartDirectory::writeSettings(const QString& directory, const Settings& settings)
{
    ConfigStore config(QDir(directory).filePath(u"Tavolin.ini"_s));
    for (const auto& [key, value] : settings)
        config.WriteString(key, value);
    return config.Flush();
}
