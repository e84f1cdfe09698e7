#include "platform/dataset/TextSearch.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/text/Win1252.h"

#include <array>
#include <charconv>

namespace {

const std::array<unsigned char, 256>& FoldTable()
{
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
    for (size_t i = 0; i < needle.size(); ++i)
        if (!(needle[i] >= '0' && needle[i] <= '9') && !(i == 0 && needle[i] == '-'))
            return false;
    return true;
}

} // namespace

std::string TTextSearch::Fold(std::string_view bytes)
{
    const auto& table = FoldTable();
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
    const unsigned char first = static_cast<unsigned char>(needle[0]);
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
        // a name is never among a badge's digits: no integer is written out for it
        if (!part.Text && !MayBeInDecimal(FNeedle))
            continue;
        // a value shared by many wallets is compared once
        if (part.Text && store.IsCoded(f)) {
            part.CodeMatches.resize(store.CodeCount(f));
            for (std::uint32_t code = 0; code < store.CodeCount(f); ++code)
                part.CodeMatches[code] = Contains(store.TextOfCode(f, code), FNeedle) ? 1 : 0;
        }
        FParts.push_back(std::move(part));
    }
}

bool TTextSearch::RowMatches(std::uint32_t row) const
{
    const TRecordStore& store = FDataSet.Store();
    for (const TPart& part : FParts) {
        if (store.IsNull(row, part.Field))
            continue;
        if (!part.Text) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, store.Int64(row, part.Field)).ptr;
            if (std::string_view(digits, size_t(end - digits)).find(FNeedle) != std::string_view::npos)
                return true;
        } else if (!part.CodeMatches.empty() || store.IsCoded(part.Field)) {
            const std::uint32_t code = store.TextCode(row, part.Field);
            if (code < part.CodeMatches.size() && part.CodeMatches[code])
                return true;
        } else if (Contains(store.Text(row, part.Field), FNeedle)) {
            return true;
        }
    }
    return false;
}

bool TTextSearch::Matches(int recIndex) const
{
    return !FNeedle.empty() && RowMatches(FDataSet.RowAt(recIndex));
}

TTextSearch::TResult TTextSearch::Find(int from, bool forwards) const
{
    TResult result;
    if (FNeedle.empty() || !FDataSet.Active())
        return result;
    const int count = FDataSet.RecordCount();
    // one pass: the matches are counted and the one wanted is ranked on the way
    int firstMatch = -1, lastMatch = -1, before = -1, after = -1;
    int matchesUpToFrom = 0, firstRank = 0;
    for (int r = 0; r < count; ++r) {
        if (!RowMatches(FDataSet.RowAt(r)))
            continue;
        ++result.Count;
        if (firstMatch < 0)
            firstMatch = r;
        lastMatch = r;
        if (r < from)
            before = r, ++matchesUpToFrom;
        else if (r == from)
            ++matchesUpToFrom;
        else if (after < 0)
            after = r, firstRank = result.Count;
    }
    if (result.Count == 0)
        return result;
    if (forwards) {
        if (after >= 0) {
            result.RecIndex = after;
            result.Ordinal = firstRank;
        } else {
            result.RecIndex = firstMatch;
            result.Ordinal = 1;
        }
    } else {
        const int rankBefore = matchesUpToFrom - (from >= 0 && from < count && Matches(from) ? 1 : 0);
        if (before >= 0) {
            result.RecIndex = before;
            result.Ordinal = rankBefore;
        } else {
            result.RecIndex = lastMatch;
            result.Ordinal = result.Count;
        }
    }
    return result;
}
