#include "editor/ConditionCompleter.h"

#include "platform/widgets/ErrorGuard.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>

TConditionCompleter::TConditionCompleter(QLineEdit* edit, const QStringList& words)
    : QObject(edit), FEdit(edit), FCompleter(new QCompleter(words, this))
{
    FCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    FCompleter->setFilterMode(Qt::MatchStartsWith);
    FCompleter->setCompletionMode(QCompleter::PopupCompletion);
    FCompleter->setWidget(edit);
    connect(edit, &QLineEdit::textEdited, this, Guarded([this] { Update(); }));
    connect(FCompleter, qOverload<const QString&>(&QCompleter::activated), this, Guarded(this, &TConditionCompleter::Insert));
}

QString TConditionCompleter::WordBeforeCursor() const
{
    const QString text = FEdit->text();
    int start = FEdit->cursorPosition();
    while (start > 0 && (text[start - 1].isLetterOrNumber() || text[start - 1] == u'_' || text[start - 1] == u'.'))
        --start;
    return text.mid(start, FEdit->cursorPosition() - start);
}

void TConditionCompleter::Insert(const QString& word)
{
    const int cursor = FEdit->cursorPosition();
    const int start = cursor - int(WordBeforeCursor().size());
    FEdit->setText(FEdit->text().left(start) + word + FEdit->text().mid(cursor));
    FEdit->setCursorPosition(start + int(word.size()));
}

void TConditionCompleter::Update()
{
    const QString word = WordBeforeCursor();
    // a digit starts a number, not a name
    if (word.isEmpty() || word[0].isDigit()) {
        FCompleter->popup()->hide();
        return;
    }
    FCompleter->setCompletionPrefix(word);
    if (FCompleter->completionCount() == 0 || (FCompleter->completionCount() == 1 && FCompleter->currentCompletion().compare(word, Qt::CaseInsensitive) == 0)) {
        FCompleter->popup()->hide();
        return;
    }
    FCompleter->complete();
}
