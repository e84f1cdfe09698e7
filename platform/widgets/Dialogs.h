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
/// Error box with OK.
void Error(QWidget* parent, const QString& text);
/// Plain information box with OK.
void Information(QWidget* parent, const QString& text);

/// While set, the boxes are not shown: their texts are recorded and the given answer is
/// returned, so that tests can drive the windows without anyone at the screen.
struct TScriptedAnswers {
    bool Active = false;
    bool Answer = true;
    QStringList* Shown = nullptr;
};
TScriptedAnswers& Scripted();
/// In scripted mode, records `text` as shown and returns true: the caller shows nothing.
bool RecordIfScripted(const QString& text);

} // namespace Dialogs
