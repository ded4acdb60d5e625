/*
 * Parses the peer exchange from whatever bytes have arrived so far. Each parser returns a State:
 * Incomplete asks the caller to retry with more bytes, NumberOpen asks it to wait for quiet, and
 * Complete or Malformed settles the matter. ToNumber then turns the digits into a value.
 */
#include "transfers/peerwire.h"

namespace PeerWire {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Only a strict prefix counts: "SE" of "SEND" is true, "SEND" itself is false. Empty bytes also
// count, so nothing received yet parses as Incomplete.
bool IsPrefixOf(const QByteArray& bytes, QByteArrayView word)
{
    return bytes.size() < word.size() && word.startsWith(bytes);
}

} // namespace

CommandParse ParseCommand(const QByteArray& bytes)
{
    // Bytes after the word, such as "GETbob", are left to the caller, which uses `used` to find
    // where the request line starts.
    if (bytes.startsWith("GET"))
        return {State::Complete, Command::Get, 3};
    if (bytes.startsWith("SEND"))
        return {State::Complete, Command::Send, 4};
    if (IsPrefixOf(bytes, "GET") || IsPrefixOf(bytes, "SEND"))
        return {State::Incomplete, Command::None, 0};
    return {State::Malformed, Command::None, 0};
}

LineParse ParseRequestLine(const QByteArray& bytes)
{
    if (bytes.size() > MaxLineLength)
        return {State::Malformed, {}};
    qsizetype at = 0;
    // Some peers end the command word with a line break or a space.
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\r' || bytes[at] == '\n'))
        ++at;
    const qsizetype space = bytes.indexOf(' ', at);
    if (space < 0)
        return {State::Incomplete, {}};
    RequestLine line;
    line.nick = bytes.mid(at, space - at);
    at = space;
    while (at < bytes.size() && bytes[at] == ' ')
        ++at;
    if (at >= bytes.size())
        return {State::Incomplete, {}};
    if (bytes[at] != '"' || line.nick.isEmpty())
        return {State::Malformed, {}};
    const qsizetype close = bytes.indexOf('"', at + 1);
    if (close < 0)
        return {State::Incomplete, {}};
    line.fileName = bytes.mid(at + 1, close - at - 1);
    at = close + 1;
    while (at < bytes.size() && bytes[at] == ' ')
        ++at;
    if (at >= bytes.size())
        return {State::Incomplete, {}};
    line.number = bytes.mid(at);
    // A non-digit after the file name is still Complete, with the raw text kept; ToNumber rejects
    // it later.
    if (!IsDigit(line.number.front()))
        return {State::Complete, line};
    qsizetype digits = 0;
    while (digits < line.number.size() && IsDigit(line.number[digits]))
        ++digits;
    // Only digits up to the end may still grow: "bob \"a\" 12" is NumberOpen, while "bob \"a\"
    // 12\r" is Complete with "12".
    if (digits == line.number.size())
        return {State::NumberOpen, line};
    line.number.truncate(digits);
    return {State::Complete, line};
}

QByteArray BuildRequestLine(const QByteArray& nick, const QByteArray& fileName, qint64 number)
{
    return nick + " \"" + fileName + "\" " + QByteArray::number(number);
}

ReplyParse ParseReply(const QByteArray& bytes, qint64 expectedSize)
{
    if (bytes.isEmpty())
        return {};
    if (!IsDigit(bytes.front()))
        return {State::Complete, {}, 0, true};
    if (expectedSize >= 0) {
        const QByteArray expected = QByteArray::number(expectedSize);
        // With expected size 1000, "10004..." yields digits "1000" and used 4, leaving "4..." to
        // the data.
        if (bytes.startsWith(expected))
            return {State::Complete, expected, expected.size(), false};
    }
    qsizetype digits = 0;
    while (digits < bytes.size() && IsDigit(bytes[digits]))
        ++digits;
    const State state = digits == bytes.size() ? State::NumberOpen : State::Complete;
    return {state, bytes.left(digits), digits, false};
}

std::optional<qint64> ToNumber(const QByteArray& digits)
{
    // Capping at 18 digits keeps the value at most 10^18−1, below the qint64 maximum, so the loop
    // cannot overflow.
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (char c : digits) {
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace PeerWire
