#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;
class QLineEdit;
class QToolButton;
class TDBGrid;

/// A bar over a grid's top right corner that finds a record whose fields contain a text,
/// without regard to case or accents, among the records shown (never the database); it is no
/// dialog: the grid stays usable beside it. Enter or F3 finds the next one, Shift+Enter or
/// Shift+F3 the previous one, going round the end; Esc closes it. It says « 3 sur 17 », or
/// « introuvable ».
class TFindBar : public QFrame {
    Q_OBJECT
public:
    TFindBar(TDBGrid* grid, const QStringList& fieldNames);

    /// Shows the bar with its text selected, ready to type.
    void Open();
    /// The next (previous) record that matches; opens the bar when it has no text yet.
    void FindNext();
    void FindPrevious();
    void Close();

    QLineEdit* Edit() const { return FEdit; }
    /// « 3 sur 17 », « introuvable », or nothing.
    QString Result() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Searches from record `from` on (excluded), forwards or backwards.
    /// The next or previous match from the current wallet; an empty text only opens the bar.
    void Step(bool forwards);
    void Search(int from, bool forwards);
    void Place();

    TDBGrid* FGrid;
    QStringList FFieldNames;
    QLineEdit* FEdit;
    QLabel* FResult;
};
