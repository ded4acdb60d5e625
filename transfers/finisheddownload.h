#pragma once

// ShareFinishedDownload: a finished download is inspected and, when at least one server has a
// connection record, announced to each (100) and shown in the Shares view. The shared file
// list that answers peers is left alone: the file is served once a scan shares its folder.

#include <QByteArray>

class TransferEnvironment;

void ShareFinishedDownload(TransferEnvironment& environment, const QByteArray& nativePath);
