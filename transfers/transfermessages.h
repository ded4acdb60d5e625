#pragma once

// The server's messages about transfers and the peers that reach our data port.
//
//   204  the peer's address for a download we asked for: connect (port not 0), or ask the
//        server to have the peer connect to us (500), or both sides are firewalled
//   501  push request for an accepted upload: connect to the downloader and SEND
//   206  the file is not available: the first matching download ends
//   620  the peer's queue is full: "Remotely queued"
//   607  a user asks for one of our files: an upload, accepted (608) or queued (619)
//
// A message whose port, size or speed field is not a number is dropped (with a line in the
// transfers' logging category); it never ends the connection. Routing of incoming GET and SEND: see
// route().

#include "transfers/peerwire.h"

#include <QByteArrayList>

class MessageDispatcher;
class QObject;
class QTcpSocket;
class TDownloads;
class TUploads;
class TransferEnvironment;
struct MessageInput;

class TransferMessages final {
    Q_DISABLE_COPY_MOVE(TransferMessages)

public:
    TransferMessages(TransferEnvironment& environment, TDownloads& downloads, TUploads& uploads);

    void registerWith(MessageDispatcher& dispatcher);

    void HandleDownloadAck(int serverIndex, const QByteArrayList& fields);
    void HandleAltDownloadAck(int serverIndex, const QByteArrayList& fields);
    void HandleGetError(int serverIndex, const QByteArrayList& fields);
    void HandleRemoteQueue(int serverIndex, const QByteArrayList& fields);
    void HandleUploadRequest(int serverIndex, const QByteArrayList& fields);

    // A peer's whole request on our data port. GET is served for the last upload with that
    // nick and file, only while it holds a slot; SEND for the last download with them, only
    // while it waits for the peer. Anything else is closed (no transfer: nothing is sent).
    void route(QTcpSocket* socket, PeerWire::Command command, const PeerWire::RequestLine& line,
               QObject* keeper);

private:
    void dropped(int serverIndex, int type, const char* why);

    TransferEnvironment& m_environment;
    TDownloads& m_downloads;
    TUploads& m_uploads;
};
