#pragma once

#include <QString>
#include <QStringList>

class QWidget;

/// The platform's plain message boxes, with French buttons.
namespace Dialogs {

/// "Confirmation" box with OK and Annuler; true for OK.
bool Confirm(QWidget* parent, const QString& text);
/// Question with Oui and Non; true for Oui. Non is the default answer.
bool AskYesNo(QWidget* parent, const QString& text);
/// Error box with OK; a technical `detail` (the engine's text) goes to the box's "Détail"
/// part, shown on request.
void Error(QWidget* parent, const QString& text, const QString& detail = {});
/// Plain information box with OK.
void Information(QWidget* parent, const QString& text);

/// The platform's dialog for the name of a file to write, starting at `suggested` (a local
/// path); an empty result when the operator cancels.
QString AskSaveFileName(QWidget* parent, const QString& title, const QString& suggested, const QString& filter);

/// While set, the boxes are not shown: their texts are recorded and the given answer is
/// returned, so that tests can drive the windows without anyone at the screen. The file name
/// asked for is `FileName` (the suggestion itself when empty).
struct TScriptedAnswers {
    bool Active = false;
    bool Answer = true;
    QStringList* Shown = nullptr;
    QString FileName = {};
};
TScriptedAnswers& Scripted();
/// In scripted mode, records `text` as shown and returns true: the caller shows nothing.
bool RecordIfScripted(const QString& text);
/// How scripted mode records a text with its detail: the text, then a "Détail" paragraph.
QString WithDetail(const QString& text, const QString& detail);

} // namespace Dialogs
