#include "editor/ConditionCompleter.h"

#include "platform/widgets/ErrorGuard.h"

#include <QCompleter>
#include <QLineEdit>

TConditionCompleter::TConditionCompleter(QLineEdit* edit, const QStringList& words)
    : QObject(edit), FEdit(edit), FCompleter(new QCompleter(words, this))
{
    FCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    FCompleter->setFilterMode(Qt::MatchStartsWith);
    // in the line itself, no list in a window of its own: typing goes on over the proposal,
    // End or → takes it
    FCompleter->setCompletionMode(QCompleter::InlineCompletion);
    connect(edit, &QLineEdit::textEdited, this, Guarded([this](const QString& text) {
        const qsizetype before = FLength;
        FLength = text.size();
        // a deletion is left as it is: completing it again would undo it
        if (text.size() > before)
            Update();
    }));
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
    FEdit->setText(FEdit->text().left(start) + word + FEdit->text().mid(cursor + int(FEdit->selectedText().size())));
    FEdit->setCursorPosition(start + int(word.size()));
    FLength = FEdit->text().size();
}

void TConditionCompleter::Update()
{
    const QString word = WordBeforeCursor();
    // a digit starts a number, not a name; a word followed by more text is not being typed
    const int cursor = FEdit->cursorPosition();
    if (word.isEmpty() || word[0].isDigit() || cursor < FEdit->text().size())
        return;
    FCompleter->setCompletionPrefix(word);
    if (FCompleter->completionCount() == 0)
        return;
    const QString proposal = FCompleter->currentCompletion();
    if (proposal.size() <= word.size())
        return;
    // what was typed stays as typed (a statement's text is compared elsewhere), the rest of
    // the name selected
    // the length typed, without the proposal: typing over it is typing, erasing it is not
    FLength = FEdit->text().size();
    FEdit->setText(FEdit->text() + proposal.mid(word.size()));
    FEdit->setSelection(int(FEdit->text().size()), -int(proposal.size() - word.size()));
}
