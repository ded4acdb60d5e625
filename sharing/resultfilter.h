#pragma once

// The filter bar's expression over search results and browse lists: the words typed, in any
// order, each of which must appear (ignoring letter case) in the row's File, Folder or User;
// a word written "-word" must appear in none of them. A minimum bitrate hides rows below it
// (0 shows every row). The text is parsed once per change, so that testing a row only
// compares.
//
// OpenNap results say nothing about a user's free upload slots, so there is no filter for them.

#include <QList>
#include <QString>
#include <QStringMatcher>
#include <QStringView>

// What the filter reads of one row; the views point into the row, which outlives the call.
struct FilterFields {
    QStringView file;
    QStringView folder;
    QStringView user;
    int bitrate = 0;
};

class ResultFilter final {
public:
    // At most this many words count; the rest of a very long text is ignored.
    static constexpr qsizetype MaxWords = 32;

    ResultFilter() = default;
    ResultFilter(QStringView text, int minimumBitrate);

    // True when the filter lets every row through.
    bool isEmpty() const;
    bool accepts(const FilterFields& row) const;

    const QList<QString>& includedWords() const { return m_included; }
    const QList<QString>& excludedWords() const { return m_excluded; }
    int minimumBitrate() const { return m_minimumBitrate; }

    bool operator==(const ResultFilter& other) const;

private:
    QList<QString> m_included;
    QList<QString> m_excluded;
    // The words made ready for searching once, when the text is parsed.
    QList<QStringMatcher> m_includedMatchers;
    QList<QStringMatcher> m_excludedMatchers;
    int m_minimumBitrate = 0;
};
