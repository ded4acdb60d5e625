#include "sharing/resultfilter.h"

namespace {

bool AnyContains(const FilterFields& row, QStringView word)
{
    return row.file.contains(word, Qt::CaseInsensitive) ||
           row.folder.contains(word, Qt::CaseInsensitive) ||
           row.user.contains(word, Qt::CaseInsensitive);
}

} // namespace

ResultFilter::ResultFilter(QStringView text, int minimumBitrate)
    : m_minimumBitrate(qMax(0, minimumBitrate))
{
    qsizetype words = 0;
    for (const QStringView token : text.tokenize(u' ', Qt::SkipEmptyParts)) {
        const QStringView word = token.trimmed();
        if (word.isEmpty() || words == MaxWords)
            continue;
        ++words;
        if (word.startsWith(u'-')) {
            // A lone "-" is still being typed: it excludes nothing yet.
            if (word.size() > 1)
                m_excluded.append(word.mid(1).toString());
        } else {
            m_included.append(word.toString());
        }
    }
}

bool ResultFilter::isEmpty() const
{
    return m_included.isEmpty() && m_excluded.isEmpty() && m_minimumBitrate == 0;
}

bool ResultFilter::accepts(const FilterFields& row) const
{
    if (row.bitrate < m_minimumBitrate)
        return false;
    for (const QString& word : m_included) {
        if (!AnyContains(row, word))
            return false;
    }
    for (const QString& word : m_excluded) {
        if (AnyContains(row, word))
            return false;
    }
    return true;
}
