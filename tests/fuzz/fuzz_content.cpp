// libFuzzer entry for the readers of content that comes from the network rather than its
// framing: tagged chat lines (every line a server or peer sends us ends up there) and the MPEG
// audio inspector (downloaded files are inspected before they are shared).
// Besides crashes, sanitizer reports and hangs, it traps when a promise the chat view relies
// on is broken. See README.md for how to build and run it.

#include "chat/irctags.h"
#include "sharing/mpegaudio.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>

namespace {

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void FuzzTaggedLine(QByteArrayView line)
{
    const TaggedLineParts parts = ConvertTaggedLine(line);
    // Runs start inside the text, in order; the view draws from them without checks.
    qint32 previous = -1;
    for (const FormatRun& run : parts.runs) {
        Check(run.start >= 0 && run.start <= parts.text.size());
        Check(run.start >= previous);
        previous = run.start;
        Check(run.foreground >= FormatRun::DefaultBackground && run.foreground < 16);
        Check(run.background >= FormatRun::DefaultBackground && run.background < 16);
        if (run.link != 0)
            (void)LinkTarget(line, run.link);
    }
    // One line stays one line on screen.
    Check(!parts.text.contains(u'\n'));
    for (qsizetype i = 0; i < parts.runs.size(); ++i)
        (void)parts.runText(i);
    const QByteArray stripped = StripTags(line);
    for (char c : stripped)
        Check(!IsTagByte(c));
    (void)MarkLinks(line);
}

void FuzzMpeg(const QByteArray& bytes)
{
    // One scratch file per process, rewritten for each input.
    static const QByteArray path = QFile::encodeName(
        QDir::tempPath() +
        QStringLiteral("/fuzz_content_%1.mp3").arg(QCoreApplication::applicationPid()));
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(bytes);
    file.close();
    TMPEGAudio mpeg;
    mpeg.setFileName(path);
    Check(mpeg.length() == (bytes.size() > 5 ? bytes.size() : 0));
    Check(mpeg.duration() >= 0);
    Check(mpeg.headerOffset() >= -1 && mpeg.headerOffset() < qMax<qint64>(1, bytes.size()));
    Check(mpeg.bitRate() >= TMPEGAudio::VariableBitRate);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FuzzTaggedLine(bytes);
    FuzzMpeg(bytes);
    return 0;
}
