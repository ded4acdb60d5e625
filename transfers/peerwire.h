#pragma once

// The peer exchange's pieces as pure functions over the bytes received so far, so that every
// split and every coalescing of the peer's writes reads the same (see peersession.h for the
// exchange itself).
//
//   accepting side: "1"
//   connecting side: "GET" or "SEND", then: nick SP '"' file name '"' SP number
//   reply: a decimal number (GET: the size, at once followed by the data; SEND: the offset),
//          or an error text ("FILE NOT SHARED", "FILE ERROR", "INVALID REQUEST")
//
// A number at the very end of the bytes may still grow when more arrive. Nothing ends it on
// the wire except the next byte of data, which a peer does not send when there is none, so a
// caller takes such a number once the peer has been quiet for a moment (NumberOpen below).

#include <QByteArray>
#include <optional>

namespace PeerWire {

// Longest request line or error text read; anything longer is refused.
inline constexpr qsizetype MaxLineLength = 8192;
inline constexpr qsizetype MaxErrorTextLength = 256;

enum class Command { None, Get, Send };
enum class State {
    Incomplete, // more bytes are needed
    NumberOpen, // complete, unless more digits follow
    Complete,
    Malformed,
};

struct CommandParse {
    State state = State::Incomplete;
    Command command = Command::None;
    qsizetype used = 0;
};
// "GET" or "SEND" at the front of the bytes (a prefix of either is Incomplete).
CommandParse ParseCommand(const QByteArray& bytes);

struct RequestLine {
    QByteArray nick;
    QByteArray fileName;
    // The text after the closing quote: decimal digits when the request is well formed.
    QByteArray number;
};
struct LineParse {
    State state = State::Incomplete;
    RequestLine line;
};
LineParse ParseRequestLine(const QByteArray& bytes);
// What the connecting side writes after its command word.
QByteArray BuildRequestLine(const QByteArray& nick, const QByteArray& fileName, qint64 number);

struct ReplyParse {
    State state = State::Incomplete;
    // Digits found at the front (empty for an error text).
    QByteArray digits;
    // Bytes taken by the digits; the rest is data.
    qsizetype used = 0;
    bool isText = false;
};
// A size or offset at the front of the reply; a reply that does not start with a digit is an
// error text (Complete, isText).
//
// Uploaders send the size and the data with nothing between them, so a file that starts with a
// digit runs on from the size. With the size we expect (the result's, or a previous attempt's;
// -1 when unknown), a reply that starts with exactly that number takes those digits only and
// leaves the rest to the data.
ReplyParse ParseReply(const QByteArray& bytes, qint64 expectedSize = -1);

// Decimal digits as a non-negative 64-bit number; nothing for anything else or an overflow.
std::optional<qint64> ToNumber(const QByteArray& digits);

} // namespace PeerWire
