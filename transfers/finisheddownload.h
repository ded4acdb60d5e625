#pragma once

// ShareFinishedDownload: a finished download is inspected and, when at least one server has a
// connection record, announced to each (100) and shown in the Shares view. The shared file
// list that answers peers is left alone: the file is served once a scan shares its folder.
//
// The inspection may read the whole file (a file without audio frames is searched to its
// end), so it runs on the disk thread's inspection lane; the announcement follows on the main
// thread when it is done.

#include <QByteArray>

class TransferEnvironment;

void ShareFinishedDownload(TransferEnvironment& environment, const QByteArray& nativePath);
