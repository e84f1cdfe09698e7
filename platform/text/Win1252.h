#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

/// Windows-1252, the suite's 8-bit text encoding, at the edges where bytes meet QString
/// (database connection, INI files). Every byte decodes to one character and encodes back to
/// itself, the five bytes that Windows-1252 leaves unassigned included (they map to the C1
/// controls, as Windows does). A character that Windows-1252 cannot hold encodes as '?'.
namespace Win1252 {

QString Decode(std::string_view bytes);
inline QString Decode(const QByteArray& bytes) { return Decode(std::string_view(bytes.constData(), size_t(bytes.size()))); }
QByteArray Encode(const QString& text);
/// Whether every character of `text` has a Windows-1252 byte.
bool CanEncode(const QString& text);
/// The character of one byte.
char16_t ToUnicode(unsigned char byte);
/// Appends the UTF-8 form of Windows-1252 bytes, without going through QString: exports write
/// millions of names.
void AppendUtf8(std::string_view bytes, QByteArray& out);
/// The same, written at `out`, which has room for three bytes per byte of `bytes`; returns
/// the end of what was written.
char* WriteUtf8(std::string_view bytes, char* out);

} // namespace Win1252
