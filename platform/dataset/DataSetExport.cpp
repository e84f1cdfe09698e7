#include "platform/dataset/DataSetExport.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/errors/Exception.h"
#include "platform/paths/LocalFiles.h"
#include "platform/text/Csv.h"
#include "platform/text/Win1252.h"

#include <charconv>

namespace {

// An exact decimal as a grid shows it, straight from its units: "-1234,50".
void AppendDecimal(QByteArray& out, std::int64_t units, int scale)
{
    const bool negative = units < 0;
    std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    qsizetype count = end - digits;
    if (negative)
        out.append('-');
    if (scale <= 0) {
        out.append(digits, count);
        return;
    }
    if (count <= scale) {
        out.append("0,", 2);
        out.append(QByteArray(scale - count, '0'));
        out.append(digits, count);
        return;
    }
    out.append(digits, count - scale);
    out.append(',');
    out.append(digits + count - scale, scale);
}

[[noreturn]] void WriteFailed(const QString& localPath, const QString& reason)
{
    throw Exception(QStringLiteral("Impossible d'écrire le fichier %1 : %2.\nAucun fichier n'a été enregistré sous ce nom.").arg(localPath, reason));
}

} // namespace

bool ExportCsv(const TClientDataSet& dataSet, const std::vector<TExportColumn>& columns, const QString& localPath,
               const std::function<bool(int)>& progress)
{
    LocalFiles::TAtomicFile file;
    QString reason;
    if (!file.Open(localPath, &reason))
        WriteFailed(localPath, reason);

    QByteArray buffer;
    constexpr qsizetype Flush = 1 << 20;
    buffer.reserve(Flush + 4096);
    buffer.append(Csv::ByteOrderMark.data(), qsizetype(Csv::ByteOrderMark.size()));
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            buffer.append(Csv::Separator);
        const QByteArray title = columns[c].Title.toUtf8();
        Csv::AppendField(buffer, std::string_view(title.constData(), size_t(title.size())));
    }
    buffer.append(Csv::LineEnd.data(), qsizetype(Csv::LineEnd.size()));

    const TRecordStore& store = dataSet.Store();
    const int count = dataSet.Active() ? dataSet.RecordCount() : 0;
    const int editing = dataSet.State() == TDataSetState::dsEdit ? dataSet.RecNo() - 1 : -1;
    QByteArray converted;
    char number[24];
    for (int r = 0; r < count; ++r) {
        const std::uint32_t row = dataSet.RowAt(r);
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0)
                buffer.append(Csv::Separator);
            const int f = columns[c].Field;
            const TField& field = dataSet.Fields(f);
            if (r == editing) {
                // the record being edited shows its edit buffer
                const QByteArray text = dataSet.DisplayTextAt(r, f).toUtf8();
                Csv::AppendField(buffer, std::string_view(text.constData(), size_t(text.size())));
                continue;
            }
            if (store.IsNull(row, f))
                continue;
            switch (field.DataType()) {
            case TFieldType::Integer:
                buffer.append(number, std::to_chars(number, number + sizeof number, store.Int32(row, f)).ptr - number);
                break;
            case TFieldType::Largeint:
                buffer.append(number, std::to_chars(number, number + sizeof number, store.Int64(row, f)).ptr - number);
                break;
            case TFieldType::FMTBcd:
                AppendDecimal(buffer, store.Int64(row, f), field.Size());
                break;
            case TFieldType::String:
            case TFieldType::Memo: {
                const std::string_view text = store.Text(row, f);
                if (!Csv::NeedsQuotes(text)) {
                    Win1252::AppendUtf8(text, buffer);
                } else {
                    converted.clear();
                    Win1252::AppendUtf8(text, converted);
                    Csv::AppendField(buffer, std::string_view(converted.constData(), size_t(converted.size())));
                }
                break;
            }
            default: {
                const QByteArray text = dataSet.DisplayTextAt(r, f).toUtf8();
                Csv::AppendField(buffer, std::string_view(text.constData(), size_t(text.size())));
                break;
            }
            }
        }
        buffer.append(Csv::LineEnd.data(), qsizetype(Csv::LineEnd.size()));
        if (buffer.size() >= Flush) {
            if (!file.Write(buffer, &reason))
                WriteFailed(localPath, reason);
            buffer.clear();
            if (progress && !progress(r + 1))
                return false;
        }
    }
    if (!file.Write(buffer, &reason) || !file.Commit(&reason))
        WriteFailed(localPath, reason);
    if (progress)
        progress(count);
    return true;
}
