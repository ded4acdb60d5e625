#pragma once

// The search form's values and the search requests (message 200) they make.
//
// Two choices differ from the plain request a server would be sent for each form field, because
// real servers refuse the plain one and then find nothing:
// - the sample-rate filter goes out under the protocol's keyword FREQ;
// - the file type "Any" has no request of its own (servers answer "invalid type"): it becomes
//   one request per kind, MP3 (no TYPE part) and AUDIO, VIDEO, IMAGE, TEXT, APPLICATION. Each
//   server answers each with its own end of results, and the search waits for all of them. A
//   file has one kind, so the answers do not overlap; MAX_RESULTS applies per request.

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <array>

struct SearchForm {
    enum class FileType { Mp3, Audio, Video, Image, Text, Application, Any };
    enum class Compare { Any, AtLeast, EqualTo, AtBest };

    // The picker positions: the highest value is at the top (position 0).
    static constexpr int LineSpeedPickerMax = 10;
    static constexpr int RatePickerMax = 8;

    QString searchFor;
    QString excluding;
    QString maxResults = QStringLiteral("0");
    FileType fileType = FileType::Mp3;
    Compare speedCompare = Compare::Any;
    int lineSpeedPosition = 3;
    Compare bitrateCompare = Compare::Any;
    int bitratePosition = 3;
    Compare freqCompare = Compare::Any;
    int frequencyPosition = 1;
};

// The captions of the form's choices, in enum order.
QStringList FileTypeCaptions();
QStringList CompareCaptions();

// What a picker position stands for (positions outside the range are clamped).
int LineSpeedCodeAt(int position);
QString BitrateAt(int position);
QString SampleRateAt(int position);
// The text a picker's value label shows.
QString LineSpeedLabelAt(int position);

// The requests to send to every server, one or (for "Any") six.
QByteArrayList BuildSearchQueries(const SearchForm& form);
