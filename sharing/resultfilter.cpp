/*
 * Parses the filter bar text once into include and exclude word lists and builds case-insensitive
 * matchers for them. Testing a row is then only plain substring searches plus a bitrate
 * comparison.
 */
#include "sharing/resultfilter.h"

namespace {

// A word matches a row when it occurs anywhere in any of the three fields, so "beat" matches the
// file "Beatles.mp3".
bool AnyContains(const FilterFields& row, const QStringMatcher& word)
{
    return word.indexIn(row.file) >= 0 || word.indexIn(row.folder) >= 0 ||
           word.indexIn(row.user) >= 0;
}

QList<QStringMatcher> Matchers(const QList<QString>& words)
{
    QList<QStringMatcher> matchers;
    matchers.reserve(words.size());
    for (const QString& word : words)
        matchers.append(QStringMatcher(word, Qt::CaseInsensitive));
    return matchers;
}

} // namespace

ResultFilter::ResultFilter(QStringView text, int minimumBitrate)
    : m_minimumBitrate(qMax(0, minimumBitrate))
{
    qsizetype words = 0;
    for (const QStringView token : text.tokenize(u' ', Qt::SkipEmptyParts)) {
        const QStringView word = token.trimmed();
        // Words past MaxWords are skipped without being counted; a token that trims to nothing is
        // skipped as well.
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
    m_includedMatchers = Matchers(m_included);
    m_excludedMatchers = Matchers(m_excluded);
}

bool ResultFilter::operator==(const ResultFilter& other) const
{
    // The matchers are derived from the word lists, so comparing the lists is enough;
    // ResultFilterProxy::setFilter relies on this to skip a refilter.
    return m_included == other.m_included && m_excluded == other.m_excluded &&
           m_minimumBitrate == other.m_minimumBitrate;
}

bool ResultFilter::isEmpty() const
{
    return m_included.isEmpty() && m_excluded.isEmpty() && m_minimumBitrate == 0;
}

bool ResultFilter::accepts(const FilterFields& row) const
{
    // The cheap bitrate test runs first. After it, every included word must match and no excluded
    // word may.
    if (row.bitrate < m_minimumBitrate)
        return false;
    for (const QStringMatcher& word : m_includedMatchers) {
        if (!AnyContains(row, word))
            return false;
    }
    for (const QStringMatcher& word : m_excludedMatchers) {
        if (AnyContains(row, word))
            return false;
    }
    return true;
}
