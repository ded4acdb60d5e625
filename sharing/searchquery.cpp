/*
 * Turns a SearchForm into the text of search requests and maps picker positions to the values they
 * stand for. BaseQuery writes the name filter and the result cap, then adds a line speed, bitrate
 * or frequency clause for each compare that is not Any. WithType appends the type part and the
 * exclusion to each request, so "Any" repeats one base for each of six kinds. Picker positions are
 * clamped and counted from the top, so position 0 gives the highest value.
 */
#include "sharing/searchquery.h"

#include "config/fixedtables.h"
#include "protocol/wiretext.h"

using namespace Qt::StringLiterals;

namespace {

using FileType = SearchForm::FileType;
using Compare = SearchForm::Compare;

// The TYPE words of the kinds that have one; MP3 has none.
QByteArray TypeWord(FileType type)
{
    switch (type) {
    case FileType::Audio:
        return "AUDIO";
    case FileType::Video:
        return "VIDEO";
    case FileType::Image:
        return "IMAGE";
    case FileType::Text:
        return "TEXT";
    case FileType::Application:
        return "APPLICATION";
    // Mp3 and Any give an empty word, so WithType adds no TYPE part for them.
    case FileType::Mp3:
    case FileType::Any:
        break;
    }
    return {};
}

QByteArray CompareWord(Compare compare)
{
    switch (compare) {
    case Compare::AtLeast:
        return "AT LEAST";
    case Compare::EqualTo:
        return "EQUAL TO";
    case Compare::AtBest:
        return "AT BEST";
    case Compare::Any:
        break;
    }
    return {};
}

// The request without its TYPE part.
QByteArray BaseQuery(const SearchForm& form)
{
    // Only an empty field becomes 100; the form's default "0" is sent as it is.
    const QString maxResults = form.maxResults.isEmpty() ? u"100"_s : form.maxResults;
    // Example: searchFor "blue" with maxResults "50" gives FILENAME CONTAINS "blue" MAX_RESULTS
    // 50.
    QByteArray query = "FILENAME CONTAINS \"" + DisplayToWire(form.searchFor) + "\" MAX_RESULTS " +
                       DisplayToWire(maxResults);
    if (form.speedCompare != Compare::Any)
        query += " LINESPEED \"" + CompareWord(form.speedCompare) + "\" " +
                 QByteArray::number(LineSpeedCodeAt(form.lineSpeedPosition));
    if (form.bitrateCompare != Compare::Any)
        query += " BITRATE \"" + CompareWord(form.bitrateCompare) + "\" \"" +
                 BitrateAt(form.bitratePosition).toLatin1() + '"';
    if (form.freqCompare != Compare::Any)
        query += " FREQ \"" + CompareWord(form.freqCompare) + "\" \"" +
                 SampleRateAt(form.frequencyPosition).toLatin1() + '"';
    return query;
}

QByteArray ExclusionPart(const SearchForm& form)
{
    if (form.excluding.isEmpty())
        return {};
    return " FILENAME EXCLUDES \"" + DisplayToWire(form.excluding) + '"';
}

QByteArray WithType(const QByteArray& base, FileType type, const QByteArray& exclusion)
{
    const QByteArray word = TypeWord(type);
    // The order is base, then TYPE, then the exclusion last: Video with excluding "live" ends in
    // MAX_RESULTS 100 TYPE VIDEO FILENAME EXCLUDES "live".
    return base + (word.isEmpty() ? QByteArray() : " TYPE " + word) + exclusion;
}

} // namespace

QStringList FileTypeCaptions()
{
    return {u"MP3"_s, u"Audio"_s, u"Video"_s, u"Image"_s, u"Text"_s, u"Application"_s, u"Any"_s};
}

QStringList CompareCaptions()
{
    return {u"Any"_s, u"At least"_s, u"Equal to"_s, u"At best"_s};
}

int LineSpeedCodeAt(int position)
{
    // Example: position 3 gives 10 - 3 = 7; position 12 clamps to 10 and gives 0; position -1
    // clamps to 0 and gives 10.
    return SearchForm::LineSpeedPickerMax - qBound(0, position, SearchForm::LineSpeedPickerMax);
}

QString BitrateAt(int position)
{
    // The table is read at index 8 - position, so position 0 reads index 8 and position 8 reads
    // index 0; only indexes 0 to 8 are used.
    return SearchBitrates[SearchForm::RatePickerMax -
                          qBound(0, position, SearchForm::RatePickerMax)]
        .toString();
}

QString SampleRateAt(int position)
{
    return SearchSampleRates[SearchForm::RatePickerMax -
                             qBound(0, position, SearchForm::RatePickerMax)]
        .toString();
}

QString LineSpeedLabelAt(int position)
{
    return LineSpeedName(LineSpeedCodeAt(position));
}

QByteArrayList BuildSearchQueries(const SearchForm& form)
{
    const QByteArray base = BaseQuery(form);
    const QByteArray exclusion = ExclusionPart(form);
    // Any other type than Any makes exactly one request.
    if (form.fileType != FileType::Any)
        return {WithType(base, form.fileType, exclusion)};
    QByteArrayList queries;
    // The six kinds in enum order, without Any, so each server gets six requests and six ends.
    for (const FileType type : {FileType::Mp3, FileType::Audio, FileType::Video, FileType::Image,
                                FileType::Text, FileType::Application})
        queries.append(WithType(base, type, exclusion));
    return queries;
}
