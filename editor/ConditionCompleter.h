#pragma once

#include <QObject>
#include <QStringList>

class QCompleter;
class QLineEdit;

/// Completes the word being typed at the end of a line of SQL (a column name) from a list,
/// without regard to case: the rest of the first name that starts with it is written after it,
/// selected, so that typing goes on over it and End takes it.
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
    /// The length of the text typed at the last edit, to tell typing from deleting.
    qsizetype FLength = 0;
};
