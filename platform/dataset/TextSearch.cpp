/*
 * Searches a dataset's shown records for a folded needle across chosen text and integer fields.
 * The constructor folds the trimmed search text once and keeps one part per field that could
 * match. For a column stored as codes, it works out in advance which codes' texts hold the needle.
 * MarkMatches combines the parts over a batch of stored rows, Matches checks one record, and Find
 * walks every shown record in chunks to count the matches and pick the next or previous one with
 * its rank.
 */
#include "platform/dataset/TextSearch.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/text/Win1252.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

namespace {

const std::array<unsigned char, 256>& FoldTable()
{
    // Each byte maps to the Windows-1252 byte of its upper-cased base letter; a base that does not
    // encode to a single byte leaves the byte as it is.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const QChar c(Win1252::ToUnicode(static_cast<unsigned char>(b)));
            const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
            const QString base = (decomposed.isEmpty() ? QString(c) : decomposed.left(1)).toUpper();
            const QByteArray folded = Win1252::Encode(base);
            t[size_t(b)] = folded.size() == 1 && (folded[0] != '?' || b == '?') ? static_cast<unsigned char>(folded[0])
                                                                              : static_cast<unsigned char>(b);
        }
        return t;
    }();
    return table;
}

// Whether `needle` may lie in the decimal text of an integer: digits, a minus sign first.
bool MayBeInDecimal(std::string_view needle)
{
    // An empty needle passes; '-12' passes, '1-2' and '12a' do not.
    for (size_t i = 0; i < needle.size(); ++i)
        if (!(needle[i] >= '0' && needle[i] <= '9') && !(i == 0 && needle[i] == '-'))
            return false;
    return true;
}

} // namespace

std::string TTextSearch::Fold(std::string_view bytes)
{
    const auto& table = FoldTable();
    // Byte for byte, so the folded text keeps the length of the input.
    std::string folded(bytes.size(), '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        folded[i] = char(table[static_cast<unsigned char>(bytes[i])]);
    return folded;
}

bool TTextSearch::Contains(std::string_view text, std::string_view needle)
{
    if (needle.empty())
        return true;
    if (text.size() < needle.size())
        return false;
    const auto& table = FoldTable();
    // Only the text goes through the table; the needle is compared as given and must already be
    // folded, as FNeedle is.
    const unsigned char first = static_cast<unsigned char>(needle[0]);
    // last is the last start where the needle still fits, and the size check above keeps the
    // subtraction from wrapping. Text 'Bénard', folded to 'BENARD', holds needle 'NAR' at i = 2.
    for (size_t i = 0, last = text.size() - needle.size(); i <= last; ++i) {
        if (table[static_cast<unsigned char>(text[i])] != first)
            continue;
        size_t j = 1;
        while (j < needle.size() && table[static_cast<unsigned char>(text[i + j])] == static_cast<unsigned char>(needle[j]))
            ++j;
        if (j == needle.size())
            return true;
    }
    return false;
}

TTextSearch::TTextSearch(const TClientDataSet& dataSet, std::vector<int> fields, const QString& text)
    : FDataSet(dataSet), FNeedle(Fold(std::string_view(Win1252::Encode(text.trimmed()).constData())))
{
    const TRecordStore& store = dataSet.Store();
    for (const int f : fields) {
        TPart part;
        part.Field = f;
        part.Text = store.Kind(f) == TRecordStore::TColumnKind::Text;
        // Only a text column can be coded.
        part.Coded = part.Text && store.IsCoded(f);
        // a name is never among a badge's digits: no integer is written out for it
        if (!part.Text && !MayBeInDecimal(FNeedle))
            continue;
        // a value shared by many wallets is compared once
        if (part.Coded) {
            // One flag per code, indexed by the code, so MarkMatches answers a coded row with a
            // lookup instead of a substring search.
            part.CodeMatches.resize(store.CodeCount(f));
            bool any = false;
            for (std::uint32_t code = 0; code < store.CodeCount(f); ++code) {
                part.CodeMatches[code] = Contains(store.TextOfCode(f, code), FNeedle) ? 1 : 0;
                any = any || part.CodeMatches[code];
            }
            // no value of the column holds the text: no wallet is looked at for it
            if (!any)
                continue;
        }
        // A field left out here is never looked at, so a search with no parts matches nothing.
        FParts.push_back(std::move(part));
    }
}

bool TTextSearch::ValueMatches(const TPart& part, std::uint32_t row) const
{
    const TRecordStore& store = FDataSet.Store();
    if (!part.Text) {
        // 24 bytes hold any 64-bit integer: at most 19 digits and a minus sign.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, store.Int64(row, part.Field)).ptr;
        // The needle must appear somewhere in the decimal text: needle '23' matches 1234 and -230.
        return std::string_view(digits, size_t(end - digits)).find(FNeedle) != std::string_view::npos;
    }
    return Contains(store.Text(row, part.Field), FNeedle);
}

void TTextSearch::MarkMatches(const std::uint32_t* rows, int n, bool* hits) const
{
    const TRecordStore& store = FDataSet.Store();
    // A row is a hit once any part matches it; later parts can only turn hits on.
    std::fill(hits, hits + n, false);
    for (const TPart& part : FParts) {
        const int f = part.Field;
        if (part.Coded) {
            // a column at a time, each wallet's code looked up in the codes that match
            const char* matches = part.CodeMatches.data();
            const std::uint32_t codes = std::uint32_t(part.CodeMatches.size());
            for (int i = 0; i < n; ++i) {
                const std::uint32_t code = store.TextCode(rows[i], f);
                // A code beyond the table counts as no match, and a null row never matches,
                // whatever code it holds.
                hits[i] = hits[i] || (code < codes && matches[code] && !store.IsNull(rows[i], f));
            }
        } else {
            for (int i = 0; i < n; ++i)
                hits[i] = hits[i] || (!store.IsNull(rows[i], f) && ValueMatches(part, rows[i]));
        }
    }
}

bool TTextSearch::RowMatches(std::uint32_t row) const
{
    bool hit = false;
    // A single row goes through the batch path, so Matches and Find decide alike.
    MarkMatches(&row, 1, &hit);
    return hit;
}

bool TTextSearch::Matches(int recIndex) const
{
    // An empty needle matches no record; recIndex is a shown position, turned into its stored row.
    return !FNeedle.empty() && RowMatches(FDataSet.RowAt(recIndex));
}

TTextSearch::TResult TTextSearch::Find(int from, bool forwards) const
{
    TResult result;
    // No needle, a closed dataset or no part gives Count 0 and RecIndex -1.
    if (FNeedle.empty() || !FDataSet.Active() || FParts.empty())
        return result;
    const int count = FDataSet.RecordCount();
    // one pass, a chunk of records at a time: the matches are counted and the one wanted is
    // ranked on the way
    int firstMatch = -1, lastMatch = -1, before = -1, after = -1;
    int matchesUpToFrom = 0, firstRank = 0;
    constexpr int Chunk = 4096;
    // Buffers sized for one chunk and reused for every chunk; the last chunk may fill fewer
    // entries.
    std::vector<std::uint32_t> rows(size_t(std::min(Chunk, count)));
    std::unique_ptr<bool[]> hits(new bool[rows.size()]);
    for (int start = 0; start < count; start += Chunk) {
        const int n = std::min(Chunk, count - start);
        for (int i = 0; i < n; ++i)
            rows[size_t(i)] = FDataSet.RowAt(start + i);
        MarkMatches(rows.data(), n, hits.get());
        const bool* const first = hits.get();
        const bool* const end = first + n;
        // Visits each hit of the chunk in shown order, r being its record index.
        for (const bool* hit = std::find(first, end, true); hit != end; hit = std::find(hit + 1, end, true)) {
            const int r = start + int(hit - first);
            ++result.Count;
            if (firstMatch < 0)
                firstMatch = r;
            lastMatch = r;
            // before ends as the last match below from, and after as the first match above it,
            // with firstRank its ordinal; from itself counts towards the rank but is neither.
            if (r < from)
                before = r, ++matchesUpToFrom;
            else if (r == from)
                ++matchesUpToFrom;
            else if (after < 0)
                after = r, firstRank = result.Count;
        }
    }
    if (result.Count == 0)
        return result;
    // Forwards with no match after from wraps round to the first match, ranked 1. With matches at
    // 2, 5 and 9 and from 5, the result is 9, ranked 3.
    if (forwards) {
        if (after >= 0) {
            result.RecIndex = after;
            result.Ordinal = firstRank;
        } else {
            result.RecIndex = firstMatch;
            result.Ordinal = 1;
        }
    } else {
        // matchesUpToFrom includes from when it matches, so one is taken off. With matches at 2, 5
        // and 9 and from 5, the count is 2, and record 2 gets rank 1.
        const int rankBefore = matchesUpToFrom - (from >= 0 && from < count && Matches(from) ? 1 : 0);
        if (before >= 0) {
            result.RecIndex = before;
            result.Ordinal = rankBefore;
        } else {
            // No match before from wraps round to the last match, whose rank is the total.
            result.RecIndex = lastMatch;
            result.Ordinal = result.Count;
        }
    }
    return result;
}
