#pragma once

#include <QObject>
#include <QStringList>

class QCompleter;
class QLineEdit;

/// Completes the word being typed in a line of SQL (a column name) from a list, wherever it
/// stands in the line, without regard to case; the choice replaces the word's start.
class TConditionCompleter : public QObject {
    Q_OBJECT
public:
    TConditionCompleter(QLineEdit* edit, const QStringList& words);

    QCompleter* Completer() const { return FCompleter; }
    /// The word before the cursor: letters, digits, '_' and '.'.
    QString WordBeforeCursor() const;
    /// Puts `word` in place of the word before the cursor.
    void Insert(const QString& word);

private:
    void Update();

    QLineEdit* FEdit;
    QCompleter* FCompleter;
};
